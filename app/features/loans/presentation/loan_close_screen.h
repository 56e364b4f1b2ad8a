#pragma once

#include "features/loans/domain/loan_book.h"
#include "features/loans/domain/loan_close.h"
#include "features/loans/domain/loan_instrument_service.h"

#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace zarv {

class ApiService;
class LoanPaymentOptions;
class PosService;
class ProviderScope;

/// Pays one loan off with its whole remaining amount: takes the money through the loan
/// instrument, sends the close, shows the e-receipt outcome and prints the receipt of the
/// close reply; then closes its dialog. The money of a close that the back-office refused is
/// kept (PendingLoanPayments) and the next press sends the close again without taking it.
class LoanCloseScreen : public QWidget {
    Q_OBJECT
public:
    /// `onPaid` runs as soon as the back-office accepted the close; `reloadList` (may be
    /// empty) reloads the loan list once the receipt is being printed.
    LoanCloseScreen(ProviderScope& scope, LoanRef loan, std::function<void()> onPaid, std::function<void()> reloadList,
                    QWidget* parent = nullptr);
    ~LoanCloseScreen() override;

    /// The chooser's callback.
    QCoro::Task<> closeLoan(LoanPaymentMethod method);

    bool busy() const { return m_busy; }
    bool printing() const { return m_printing; }
    double payableAmount() const;
    LoanPaymentOptions* options() const { return m_options; }
    /// The receipt record built from the close reply (printing view).
    const nlohmann::ordered_json& receiptData() const { return m_receipt; }
    /// The off-screen receipt while it is printed.
    QWidget* receiptLayout() const { return m_receiptLayout; }

private:
    void setBusy(bool busy);
    void handleEbarimt(const nlohmann::ordered_json& ret);
    void showPrinting(const nlohmann::ordered_json& ret);
    QCoro::Task<> printLoanReceipt(QPointer<QWidget> key);

    ProviderScope& m_scope;
    LoanRef m_loan;
    std::function<void()> m_onPaid;
    std::function<void()> m_reloadList;
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<PosService> m_pos;
    LoanInstrumentService m_instrument;
    PendingLoanPayments m_pending;
    bool m_busy = false;
    bool m_printing = false;
    nlohmann::ordered_json m_receipt;
    QStackedLayout* m_stack = nullptr;
    LoanPaymentOptions* m_options = nullptr;
    Subscription m_passWatch;
    QPointer<QWidget> m_receiptLayout;
};

} // namespace zarv
