#pragma once

#include "features/loans/domain/loan_book.h"
#include "features/loans/domain/loan_close.h"
#include "features/loans/domain/loan_instrument_service.h"

#include <QList>
#include <QMap>
#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class ApiService;
class LoanPaymentOptions;
class ProviderScope;

/// Pays off several open loans of one customer in one payment: the cashier picks the
/// customer (all of its loans selected), keeps or changes the selection and pays the sum of
/// their remaining amounts; the back-office closes them with one request. Prints nothing.
/// The money of a refused close is kept by its invoices and amount; a close of any of those
/// invoices sends that kept close again instead of taking money.
class LoanCloseCustomerScreen : public QWidget {
    Q_OBJECT
public:
    LoanCloseCustomerScreen(ProviderScope& scope, QList<LoanRef> loans, std::function<void()> onClosed, QWidget* parent = nullptr);

    /// Customer id → that customer's loans (trimmed ids; blank ones left out), in list order.
    QList<std::pair<QString, QList<LoanRef>>> loansByCustomer() const;
    QList<LoanRef> customerLoans() const;
    QList<LoanRef> selectedLoans() const;
    double selectedAmount() const;
    bool allSelected() const;

    /// What picking `customerId` in the picker does.
    void pickCustomer(const QString& customerId);
    void toggleSelectAll();
    void toggleLoan(const QString& pk);
    QCoro::Task<> closeSelected(LoanPaymentMethod method);
    QCoro::Task<> openCustomerPicker();

    bool busy() const { return m_busy; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    LoanPaymentOptions* options() const { return m_options; }

private:
    void rebuild();
    void setBusy(bool busy);

    ProviderScope& m_scope;
    QList<LoanRef> m_loans;
    std::function<void()> m_onClosed;
    std::shared_ptr<ApiService> m_api;
    LoanInstrumentService m_instrument;
    PendingLoanPayments m_pending;
    std::optional<QString> m_customerId;
    std::optional<QString> m_customerName;
    bool m_busy = false;
    QSet<QString> m_selected;

    QPushButton* m_customerTile = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_amount = nullptr;
    QWidget* m_section = nullptr;
    QVBoxLayout* m_sectionColumn = nullptr;
    QPushButton* m_selectAll = nullptr;
    LoanPaymentOptions* m_options = nullptr;
    Subscription m_passWatch;
};

} // namespace zarv
