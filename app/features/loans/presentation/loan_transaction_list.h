#pragma once

#include "features/loans/domain/loan_close.h"
#include "features/loans/domain/loan_list_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zarv {

class LoanPaymentDetailScreen;
class ProviderScope;

/// The loans of the terminal's stock location: filters (open, paid, returned) with counts, a
/// search, the loans grouped by day, and on a wide screen the selected loan's detail beside
/// the list (on a mobile-class screen a tapped loan opens its detail in a dialog). Loads
/// when it is first shown and on every refresh, return or payment. Above the list it shows
/// the money taken for loan closes that the back-office has not accepted yet, each with its
/// retry, read from the store (so also after a restart).
class LoanTransactionList : public QWidget {
    Q_OBJECT
public:
    /// `back` (may be empty) shows the host's own view again.
    LoanTransactionList(ProviderScope& scope, std::function<void()> back, bool mobile = false, QWidget* parent = nullptr,
                        std::unique_ptr<LoanListNotifier> notifier = nullptr);
    ~LoanTransactionList() override;

    LoanListNotifier& notifier() const { return *m_notifier; }
    QCoro::Task<> fetchLoanList();
    /// The close-by-customer action.
    void openCustomerClose();
    QCoro::Task<> openMobileDetail(LoanRef loan);
    /// Sends the kept payment `key` again as it was.
    QCoro::Task<> retryKeptPayment(QString key);

    /// The kept payments shown, described, and their retry buttons (tests).
    QStringList keptTexts() const;
    QList<QPushButton*> keptRetryButtons() const;

    QLabel* countLabel() const { return m_count; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* chip(LoanFilter filter) const;
    /// The detail screen in the right pane, when one is shown.
    LoanPaymentDetailScreen* detailScreen() const;
    /// The texts of the list area: group headers and tiles, top to bottom (tests).
    QStringList listTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const LoanListState& state);
    void renderList(const LoanListState& state);
    void renderDetail(const LoanListState& state);
    void renderKept();

    ProviderScope& m_scope;
    std::function<void()> m_back;
    bool m_mobile;
    std::unique_ptr<LoanListNotifier> m_notifier;
    Subscription m_watch;
    bool m_loadedOnce = false;
    LoanRef m_shownDetail;
    bool m_detailShownLoading = false;
    std::optional<QString> m_shownDetailError;

    QLabel* m_count = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_listHolder = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_detailPane = nullptr;
    QVBoxLayout* m_detailColumn = nullptr;
    QPointer<LoanPaymentDetailScreen> m_detail;
    PendingLoanPayments m_pending;
    bool m_retrying = false;
    QWidget* m_keptPanel = nullptr;
    QVBoxLayout* m_keptColumn = nullptr;
};

} // namespace zarv
