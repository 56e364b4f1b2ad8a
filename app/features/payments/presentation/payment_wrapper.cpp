/*
 * Hosts the body of the payment dialog and swaps its single page as the payment model moves.
 * Construction only wires the close action and the receipt key; the first show starts the
 * notifier, hands out the close guard and subscribes, and from then on the subscription drives
 * showPage. Close requests pass through askWrapper to closeGuard, which defers to the opener's
 * guard when there is one. Customer display calls run detached with their failures swallowed, and
 * m_displayShown links the amount sent there to the promotional images requested in the
 * destructor.
 */
#include "features/payments/presentation/payment_wrapper.h"

#include "backend/domain/pos_service.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/presentation/close_action.h"
#include "features/payments/presentation/payment_noat_selection.h"
#include "features/payments/presentation/payment_pages.h"
#include "features/payments/presentation/payment_processing.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/first_show.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The guards given to the handler and the route can outlive the wrapper, so they hold a QPointer
// and come through here. A wrapper that is already gone answers false, which refuses the close.
QCoro::Task<bool> askWrapper(QPointer<PaymentWrapper> wrapper)
{
    if (!wrapper)
        co_return false;
    co_return co_await wrapper->closeGuard();
}

// Takes the function by value: the coroutine frame then owns the captured memo and amount for as
// long as the detached call is suspended.
QCoro::Task<> ignoreFailure(std::function<QCoro::Task<>()> call)
{
    try {
        co_await call();
    } catch (...) {
        // The customer display's own failures never touch the payment.
    }
}

} // namespace

PaymentWrapper::PaymentWrapper(ProviderScope& scope, std::shared_ptr<DialogHandler> handler,
                               DialogHandler::CloseGuard onClose, QWidget* parent)
    : QWidget(parent),
      m_scope(scope),
      m_payment(scope.read(paymentNotifierProvider)),
      m_handler(std::move(handler)),
      m_openerGuard(std::move(onClose)),
      m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("paymentWrapper"));
    afterFirstShow(this, [this] { afterFirstFrame(); });
    setFocusPolicy(Qt::StrongFocus);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    CloseAction::bind(this, [self = QPointer<PaymentWrapper>(this)] { return askWrapper(self); });
    bindReceiptKey(this);
}

void PaymentWrapper::bindReceiptKey(QWidget* scope)
{
    // The dialog covers the shell rather than sitting inside it, so F12 pressed in the dialog
    // is taken here: the card payment of the payment types, nothing on the other pages.
    PaymentNotifier* payment = &m_payment;
    // Captures the notifier instead of `this`, so the binding placed on the route never reaches
    // into a destroyed wrapper.
    IntentActions::of(scope).on(Intent::receipt, [payment] { payment->requestNextState(); });
}

PaymentWrapper::~PaymentWrapper()
{
    // Cancelled first, so no model change can build a page while the destructor runs.
    m_subscription.cancel();
    if (!m_displayShown)
        return;
    m_displayShown = false;
    if (const auto& show = paymentHooks().showPromotional)
        startDetached(ignoreFailure(show), QStringLiteral("[PaymentWrapper] promotional images"));
}

QCoro::Task<bool> PaymentWrapper::closeGuard()
{
    if (m_openerGuard) {
        // The copy lives in the coroutine frame, so the guard survives if the wrapper is destroyed
        // while its answer is awaited.
        const DialogHandler::CloseGuard guard = m_openerGuard;
        co_return co_await guard();
    }
    try {
        m_payment.clearInvoicePaymentContext();
    } catch (...) {
        // Clearing never stands in the way of the dialog.
    }
    // Closed as the pages' own close buttons close it, but never while a payment runs or
    // its receipt prints.
    const std::optional<PaymentState> now = m_payment.state().paymentState;
    // An empty state differs from both values and therefore allows the close, as any other state
    // does; `loading` gives false.
    co_return now != PaymentState::loading && now != PaymentState::complete;
}

// Pages receive an empty guard in the ordinary dialog, while the frame and the route are given one
// in either case.
DialogHandler::CloseGuard PaymentWrapper::guardForPages()
{
    if (!m_openerGuard)
        return {};
    return [self = QPointer<PaymentWrapper>(this)] { return askWrapper(self); };
}

void PaymentWrapper::afterFirstFrame()
{
    if (m_started)
        return;
    m_started = true;
    // Must come before listen, which delivers the current model at once and would otherwise build
    // a page from the state of the previous payment.
    m_payment.init(this);
    const DialogHandler::CloseGuard guard = [self = QPointer<PaymentWrapper>(this)] { return askWrapper(self); };
    if (m_handler)
        m_handler->change(QList<DialogAction>{}, guard);
    // Escape anywhere in the dialog, wherever the focus sits inside it.
    if (DialogRoute* route = DialogRoute::of(this)) {
        CloseAction::bind(route, guard);
        bindReceiptKey(route);
    }
    m_subscription = m_payment.listen([this](const PaymentStateModel& model) { showPage(model); },
                                      Fire::nowAndOnChange);
    showAppointmentPayment();
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
}

// For indexes 1, 2, 2 the second model replaces the page and the third only reaches
// paymentChanged, if the page implements PaymentPageUpdates.
void PaymentWrapper::showPage(const PaymentStateModel& model)
{
    if (model.index == m_index && m_page) {
        if (auto* updates = dynamic_cast<PaymentPageUpdates*>(m_page))
            updates->paymentChanged(model);
        return;
    }
    // Read before the old page is hidden, because hiding it moves the focus away.
    const bool hadFocus = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    if (m_page) {
        m_column->removeWidget(m_page);
        m_page->hide();
        // Deferred deletion, since the change may have been triggered by a handler of this very
        // page that is still on the call stack.
        m_page->deleteLater();
        m_page = nullptr;
    }
    m_index = model.index;
    const PaymentPageContext context{m_scope, this, guardForPages(), model.paymentState};
    QWidget* page = nullptr;
    switch (model.index) {
    case 0: page = new PaymentNoatSelection(m_scope, context.closeGuard, this); break;
    case 1:
        if (const PaymentPageFactory& factory = PaymentPages::typePage())
            page = factory(context, this);
        break;
    case 2: page = new PaymentProcessing(m_scope, model.paymentState, this); break;
    case 3:
        if (const PaymentPageFactory& factory = PaymentPages::completePage())
            page = factory(context, this);
        break;
    default: break;
    }
    // Also covers indexes 1 and 3 when no factory is registered. The placeholder keeps m_page set,
    // so further models with the same index return early.
    if (!page) {
        page = new QWidget(this);
        page->setObjectName(QStringLiteral("paymentEmptyPage"));
    }
    m_page = page;
    m_column->addWidget(page);
    page->show();
    if (hadFocus || !focusWidget())
        setFocus(Qt::OtherFocusReason);
}

// Sends one snapshot taken at opening; later changes of the amount are not forwarded. An invoice
// payment with a residual of 40000 shows 40000 whatever the cart holds, otherwise the selected
// cart's total counts, and a missing invoice or cart gives 0.
void PaymentWrapper::showAppointmentPayment()
{
    try {
        const PaymentHooks& hooks = paymentHooks();
        const auto pos = getIt.find<PosService>();
        const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
        if (!info || info->posActivity != QStringLiteral("APPOINTMENT"))
            return;
        if (!hooks.customerDisplayAvailable || !hooks.showAppointmentPayment || !hooks.customerDisplayAvailable())
            return;
        const PaymentStateModel& model = m_payment.state();
        const QString memo = model.targetInvoice ? model.targetInvoice->memo.trimmed() : QString();
        double amount = 0.0;
        if (model.isInvoicePayment) {
            amount = model.targetInvoice ? model.targetInvoice->amountResidual : 0.0;
        } else {
            const auto cart = getIt.find<CartBHService>();
            if (const CartRef selected = cart ? cart->selectedCart() : nullptr)
                amount = selected->totalAmount;
        }
        const auto show = hooks.showAppointmentPayment;
        startDetached(ignoreFailure([show, memo, amount] { return show(memo, amount); }),
                      QStringLiteral("[PaymentWrapper] appointment payment"));
        // Set once the call is started, not when it succeeds, so the destructor asks for the
        // promotional images even after a failed display call.
        m_displayShown = true;
    } catch (...) {
        // The customer display never stands in the way of the payment.
    }
}

} // namespace zarv
