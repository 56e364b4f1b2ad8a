#pragma once

#include "features/payments/domain/payment_state.h"
#include "foundation/notifiers/subscription.h"
#include "kit/dialogs/dialog_handler.h"

#include <QWidget>

#include <qcorotask.h>

#include <memory>

class QVBoxLayout;

namespace zarv {

class PaymentNotifier;
class ProviderScope;

/// The content of the payment dialog: one page per page index of the payment model (the
/// e-receipt question, the payment types, the processing page, the completion; an empty
/// body for any other index), built anew when the index changes and kept while it stays.
///
/// After its first frame it starts the payment flow (PaymentNotifier::init) and gives the
/// dialog frame its close guard; no page is built before that, so a page left behind by an
/// earlier payment never shows again. Escape anywhere in the dialog runs the close guard;
/// F12 in the dialog goes to the payment flow (requestNextState). In the APPOINTMENT
/// activity it shows the amount to pay on the customer display while it is open and brings
/// back the promotional images when it goes.
class PaymentWrapper : public QWidget {
    Q_OBJECT
public:
    /// `onClose`: the opener's own close guard (true: the dialog may close); empty for the
    /// ordinary payment dialog.
    PaymentWrapper(ProviderScope& scope, std::shared_ptr<DialogHandler> handler,
                   DialogHandler::CloseGuard onClose = {}, QWidget* parent = nullptr);
    ~PaymentWrapper() override;

    /// The close guard of the dialog: the opener's answer when it gave a guard; otherwise the
    /// invoice fields are cleared and the answer is true unless a payment runs or its receipt
    /// prints (state `loading` or `complete`): Escape closes an ordinary payment dialog as its
    /// pages' close buttons do.
    QCoro::Task<bool> closeGuard();

    /// The index of the page shown; -1 before the first frame.
    int shownIndex() const { return m_index; }
    QWidget* page() const { return m_page; }

private:
    void afterFirstFrame();
    void showPage(const PaymentStateModel& model);
    void showAppointmentPayment();
    void bindReceiptKey(QWidget* scope);
    DialogHandler::CloseGuard guardForPages();

    ProviderScope& m_scope;
    PaymentNotifier& m_payment;
    std::shared_ptr<DialogHandler> m_handler;
    DialogHandler::CloseGuard m_openerGuard;
    QVBoxLayout* m_column;
    QWidget* m_page = nullptr;
    int m_index = -1;
    bool m_started = false;
    bool m_displayShown = false;
    Subscription m_subscription; // last: stops listening before the widgets go
};

} // namespace zarv
