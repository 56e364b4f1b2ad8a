#pragma once

#include "features/loans/domain/loan_book.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class ProviderScope;

/// One loan as the back-office's invoice detail shows it: status chip, remaining balance,
/// information, sold lines, promotion lines and amounts, with the pay and return actions that
/// its status and this screen's own paid-here and returned-here flags allow. A return is a
/// manager's action: requestRefund asks a manager's authorisation itself before it confirms.
class LoanPaymentDetailScreen : public QWidget {
    Q_OBJECT
public:
    /// Asks a manager's approval with a title; true when given.
    using ManagerApproval = std::function<QCoro::Task<bool>(QString title)>;
    /// Replaces the manager check (tests); none restores showManagerAuthDialog.
    static void setManagerApproval(ManagerApproval approval);

    LoanPaymentDetailScreen(ProviderScope& scope, LoanRef loan, std::optional<QString> returnCode, std::optional<QString> billNo,
                            std::function<void()> onReturned, std::function<void()> onPaid, bool mobile = false,
                            QWidget* parent = nullptr);
    ~LoanPaymentDetailScreen() override;

    bool isCancelledOrReturned() const;
    bool isFullyPaid() const;
    bool canReturn() const;
    bool canPay() const;
    /// The chip's text; empty without a chip.
    QString chipText() const;

    /// The pay button: opens the close screen in "Зээл төлөх", or says why not.
    void loanPaid();
    /// The return button's checks, the manager's authorisation and the confirmation.
    QCoro::Task<> requestRefund();
    /// The return itself (after the confirmation).
    QCoro::Task<> validate(QString returnCode);
    /// The first stored sale of "transaction" with `returnCode`.
    static std::optional<TransactionSyncHiveModel> getTransactionByReturnCode(const QString& returnCode);

    /// The close screen's on-paid callback.
    void markPaid();

    bool busy() const { return m_busy; }
    bool returnedHere() const { return m_returnedHere; }
    bool paidHere() const { return m_paidHere; }
    QPushButton* payButton() const { return m_payButton; }
    QPushButton* returnButton() const { return m_returnButton; }
    /// The return receipt while it waits to be printed.
    QWidget* returnReceipt() const { return m_returnReceipt; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kContentWidth = 560;
    static constexpr int kBodyMargin = 11;

    void rebuild();
    /// The content's width for the pane's.
    void fitContent();
    void setBusy(bool busy);
    QCoro::Task<> returnPrint(TransactionSyncHiveModel sale);

    ProviderScope& m_scope;
    LoanRef m_loan;
    std::optional<QString> m_returnCode;
    std::optional<QString> m_billNo;
    std::function<void()> m_onReturned;
    std::function<void()> m_onPaid;
    bool m_mobile;
    bool m_busy = false;
    bool m_refundRequest = false;
    bool m_paidHere = false;
    bool m_returnedHere = false;

    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_dimmer = nullptr;
    QPushButton* m_payButton = nullptr;
    QPushButton* m_returnButton = nullptr;
    QPointer<QWidget> m_returnReceipt;
};

} // namespace zarv
