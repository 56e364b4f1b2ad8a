/*
 * Holds the state of the payment dialog and decides which page it shows and when a payment may
 * start. A payment goes from init, which picks the opening page, through beginOperation, which
 * claims the loading state, to next with the outcome; resetState brings the type page back after a
 * delay. The opening paths and beginOperation drop a waiting reset so that it cannot disturb the
 * new payment. A cart whose card reply was lost is held back from other kinds of payment until
 * settleLostCardReply frees it.
 */
#include "features/payments/domain/payment_notifier.h"

#include "backend/domain/pos_service.h"
#include "backend/state/app_providers.h"
#include "backend/state/settings_notifier.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/payment_upload.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QApplication>

#include <stdexcept>

namespace zarv {

namespace {

const QString kAmountNotAllowed = QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна");

/// A reply value as text: a string as it is, nothing for null or absent, any other value
/// in its JSON form.
QString textOf(const nlohmann::ordered_json& reply, const char* key)
{
    // The presence check must come before the lookup: operator[] on a const JSON object has no
    // defined result for a missing key.
    if (!reply.is_object() || !reply.contains(key) || reply[key].is_null())
        return {};
    const nlohmann::ordered_json& value = reply[key];
    // Strings are taken out directly because dump() would keep their quotes; a number such as 12
    // becomes "12" through dump().
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

ZARV_HOOK_TABLE(PaymentHooks, paymentHooks)

PaymentNotifier::PaymentNotifier(ProviderScope& scope)
    : Notifier(PaymentStateModel{}),
      m_scope(scope),
      m_pages{{PaymentState::noat, 0},
              {PaymentState::type, 1},
              {PaymentState::loading, 2},
              {PaymentState::complete, 3},
              {PaymentState::error, 2}}
{
}

PaymentNotifier::~PaymentNotifier() = default;

// loading and error share page 2, so the index alone does not tell them apart. A state missing
// from m_pages falls back to page 0, the noat page.
int PaymentNotifier::pageIndexOf(PaymentState state) const
{
    const auto it = m_pages.find(state);
    return it == m_pages.end() ? 0 : it->second;
}

void PaymentNotifier::init(QWidget* element)
{
    m_element = element;
    // A reset still waiting from the last payment would otherwise fire later and move this dialog
    // to the type page.
    dropPendingReset();
    const SettingsState& settings = m_scope.read(settingsNotifierProvider).state();
    // An unset hebValue counts as false, so the dialog then opens on the type page.
    const bool hasNoat = settings.paymentConfig.hebValue.value_or(false);
    const bool invoice = state().isInvoicePayment;
    const PaymentState first = !invoice && hasNoat ? PaymentState::noat : PaymentState::type;

    // Starts from a copy of the current state, so the invoice context and entered amount set
    // before the dialog opened are kept; what belongs to the last customer or upload is cleared
    // below.
    PaymentStateModel next = state();
    next.paymentState = first;
    next.index = pageIndexOf(first);
    // With hebValue true a cart payment opens on page 0 with sendToGate false; with it false, on
    // page 1 with sendToGate true. An invoice payment gets page 1 and true either way.
    next.sendToGate = invoice ? true : !hasNoat;
    next.person = true;
    next.processor.reset();
    next.errorText.reset();
    next.customerInfo.reset();
    setState(std::move(next));
}

bool PaymentNotifier::isAnyDialogOpen()
{
    if (const auto dialogs = getIt.find<DialogService>(); dialogs && dialogs->topDialog())
        return true;
    return QApplication::activeModalWidget() != nullptr;
}

// A visible element is not enough: its route must exist and still be open.
bool PaymentNotifier::isDialogShown() const
{
    if (!m_element || !m_element->isVisible())
        return false;
    const DialogRoute* route = DialogRoute::of(m_element);
    return route && route->isOpen();
}

void PaymentNotifier::openChecked(PaymentDialogLayout layout)
{
    const CartRef cart = registeredSelectedCart();
    // Tests the cart's total, not what remains to be paid; a missing cart gets the same warning as
    // a zero total.
    if (!cart || cart->totalAmount <= 0) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(kAmountNotAllowed);
        return;
    }
    openForSelectedCart(layout);
}

bool PaymentNotifier::openForSelectedCart(PaymentDialogLayout layout)
{
    if (!m_opener) {
        logWarning(QStringLiteral("[PaymentNotifier] the payment dialog is not part of this build"));
        return false;
    }
    // Done before the opener runs, because init reads the invoice flag to choose the first page.
    // The amount is not checked here; openChecked does that.
    clearInvoicePaymentContext();
    dropPendingReset();
    m_opener(layout);
    return true;
}

bool PaymentNotifier::showCompletionWithoutDialog()
{
    if (!m_completionOpener)
        return false;
    // The state moves to complete before the opener is called, and it stays there even if the
    // opener returns false.
    next(PaymentState::complete);
    return m_completionOpener();
}

void PaymentNotifier::requestNextState(QWidget*)
{
    if (!isAnyDialogOpen()) {
        // The key press that opens the dialog ends here, so it takes another one to reach the
        // terminal.
        openChecked(PaymentDialogLayout::centred);
        return;
    }
    // Only the payment dialog itself, once it has started, takes F12 to the terminal: a key
    // that opened the dialog a moment ago, or one pressed over another dialog, finds a page
    // index left behind by the last payment.
    if (state().index != 1 || !isDialogShown())
        return;
    const CartRef cart = registeredSelectedCart();
    const double amount = cart ? cart->remainingAmount() : 0.0;
    if (!m_card) {
        logInfo(QStringLiteral("[PaymentNotifier] F12: card payments are not part of this build"));
        return;
    }
    m_card(amount);
}

void PaymentNotifier::changeToAANReceipt()
{
    if (!isAnyDialogOpen())
        openChecked(PaymentDialogLayout::fullScreen);
    // A repeated call replaces the running timer, so the delay starts again and the switch happens
    // once. The switch waits because init sets person back to true and would undo an earlier
    // change.
    delete m_personTimer;
    m_personTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, &m_timers);
    QObject::connect(m_personTimer, &ClockTimer::timeout, &m_timers, [this] {
        // The timer is still emitting timeout here, so it is deleted from the event loop instead
        // of at once.
        if (m_personTimer)
            m_personTimer->deleteLater();
        setPerson(false);
    });
    m_personTimer->start(kOrganisationReceiptDelay);
}

void PaymentNotifier::next(PaymentState paymentState)
{
    // State and page index are set in one update, so listeners do not see one without the other.
    setState(state().copyWith({.paymentState = paymentState, .index = pageIndexOf(paymentState)}));
}

void PaymentNotifier::setPerson(bool person)
{
    PaymentStateModel next = state();
    // Going back to a person's receipt drops the organisation's data; switching to an organisation
    // keeps what was entered.
    if (person)
        next.customerInfo.reset();
    next.person = person;
    setState(std::move(next));
}

void PaymentNotifier::setSendToGate(bool sendToGate)
{
    setState(state().copyWith({.sendToGate = sendToGate}));
}

void PaymentNotifier::setInvoiceEnteredAmount(double amount)
{
    setState(state().copyWith({.invoiceEnteredAmount = amount}));
}

void PaymentNotifier::setCustomerInfo(const QString& regNo, const QString& name)
{
    nlohmann::ordered_json info = {
        {"is_customer", false}, {"reg_no", regNo.toStdString()}, {"name", name.toStdString()}};
    setState(state().copyWith({.customerInfo = std::move(info)}));
}

void PaymentNotifier::resetCustomerInfo()
{
    // Leaves an object with empty fields, unlike init and setPerson(true), which remove
    // customerInfo altogether.
    nlohmann::ordered_json info = {{"is_customer", false}, {"reg_no", ""}, {"name", ""}};
    setState(state().copyWith({.customerInfo = std::move(info)}));
}

void PaymentNotifier::clearInvoicePaymentContext()
{
    setState(state().copyWith({.clearInvoiceFields = true}));
}

void PaymentNotifier::resetState(ClearInvoice clearInvoiceContext)
{
    // A reset asked for while another waits keeps the wider clearing of the two.
    m_resetClearsInvoice = (m_resetTimer && m_resetClearsInvoice) || clearInvoiceContext == ClearInvoice::yes;
    delete m_resetTimer;
    m_resetTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, &m_timers);
    QObject::connect(m_resetTimer, &ClockTimer::timeout, &m_timers, [this] { applyReset(); });
    m_resetTimer->start(kResetDelay);
}

bool PaymentNotifier::hasPendingReset() const
{
    return m_resetTimer && m_resetTimer->isActive();
}

void PaymentNotifier::applyReset()
{
    if (m_resetTimer)
        m_resetTimer->deleteLater();
    // Cleared at once, since deleteLater leaves the object alive for a while and resetState and
    // dropPendingReset take a non-null pointer for a waiting reset.
    m_resetTimer = nullptr;
    const bool clearInvoice = m_resetClearsInvoice;
    m_resetClearsInvoice = false;
    // One of the two clear flags is set each time: either the whole invoice context goes, or it
    // stays and just the entered amount is dropped, so the same invoice can be paid again.
    PaymentStateModel next = state().copyWith({.paymentState = PaymentState::type,
                                               .index = pageIndexOf(PaymentState::type),
                                               .clearInvoiceFields = clearInvoice,
                                               .clearInvoiceEnteredAmount = !clearInvoice});
    next.errorText.reset();
    setState(std::move(next));
}

void PaymentNotifier::dropPendingReset()
{
    if (!m_resetTimer)
        return;
    logInfo(QStringLiteral("[PaymentNotifier] a reset of the last payment was dropped: a new one began"));
    // Deleted directly, which also cancels the timeout; the flag is cleared so that it does not
    // widen a later reset.
    delete m_resetTimer;
    m_resetTimer = nullptr;
    m_resetClearsInvoice = false;
}

// Callers may go on only when this returns true. The loading state serves as the lock, so an
// operation must leave it at its end or the next one is refused.
bool PaymentNotifier::beginOperation(const QString& operation)
{
    if (state().paymentState == PaymentState::loading) {
        logWarning(QStringLiteral("[PaymentNotifier] %1 refused: another payment operation is running").arg(operation));
        return false;
    }
    // "card" passes this check, and so do invoice payments, which do not pay the selected cart.
    if (operation != QLatin1String("card") && !state().isInvoicePayment) {
        if (const CartRef cart = registeredSelectedCart(); cart && hasLostCardReply(*cart)) {
            // The terminal may have charged this cart already: another payment only once the
            // cashier has said what the terminal did.
            logWarning(QStringLiteral("[PaymentNotifier] %1 refused: the card answer of bill %2 was lost").arg(operation, cart->billNo));
            // Started without waiting: this payment is refused now, and the cashier has to start
            // it again once the question is answered.
            startDetached(settleLostCardReply(m_element), QStringLiteral("[PaymentNotifier] the lost card answer"));
            return false;
        }
    }
    // Must precede or accompany the move to loading: a reset firing during the operation would
    // show the type page and release the lock.
    dropPendingReset();
    next(PaymentState::loading);
    return true;
}

// Gives true when the selected cart may be paid: there is no cart, no reply was lost, or the guard
// has settled it.
QCoro::Task<bool> PaymentNotifier::settleLostCardReply(QPointer<QWidget> element)
{
    const CartRef cart = registeredSelectedCart();
    if (!cart || !hasLostCardReply(*cart))
        co_return true;
    if (m_settlingLostReply)
        co_return false; // the question is open already
    if (!m_lostReplyGuard) {
        logError(QStringLiteral("[PaymentNotifier] the card answer of bill %1 was lost and card payments are not part of this "
                                "build: the cart cannot be paid otherwise")
                     .arg(cart->billNo));
        co_return false;
    }
    m_settlingLostReply = true;
    // Lowers the flag on each way out, an exception from the guard included; otherwise the
    // question could not be asked again.
    struct Settling {
        bool& flag;
        ~Settling() { flag = false; }
    } settling{m_settlingLostReply};
    // A local copy keeps the callable alive across the await even if the member is replaced
    // meanwhile.
    const LostCardReplyGuard guard = m_lostReplyGuard;
    auto settled = guard(element);
    const bool free = co_await settled;
    co_return free;
}

// Throws on the first thing missing and never returns null. person and customerInfo are read at
// the time of the call, so the receipt choice must be made before it. The processor is returned,
// not stored in the state.
std::shared_ptr<PaymentUploadProcessor> PaymentNotifier::initializeProcessor()
{
    const CartRef cart = registeredSelectedCart();
    if (!cart)
        throw std::runtime_error("no selected cart to upload");
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    if (!info)
        throw std::runtime_error("no POS information to upload the sale with");
    const auto& create = paymentHooks().createUploadProcessor;
    if (!create)
        throw std::runtime_error("the sale upload is not part of this build");
    std::shared_ptr<PaymentUploadProcessor> processor =
        create(PaymentUploadRequest{cart, *info, state().person, state().customerInfo});
    if (!processor)
        throw std::runtime_error("the sale upload could not be prepared");
    return processor;
}

QCoro::Task<> PaymentNotifier::showEbarimtQrOnSecondDisplay(nlohmann::ordered_json reply)
{
    const Alive alive(this);
    try {
        // A missing, null or empty "qrcode" falls through to "qr_code". If both are empty, the
        // empty text is still passed on to showAfterPayment.
        QString qr = textOf(reply, "qrcode");
        if (qr.isEmpty())
            qr = textOf(reply, "qr_code");
        co_await m_scope.read(ebarimtQrDisplayProvider).showAfterPayment(qr);
        if (!alive)
            co_return;
    } catch (const std::exception& e) {
        // Errors end here in the log, so a display problem does not reach the caller as a failed
        // payment.
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] И-Баримтын QR харуулахад алдаа: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] И-Баримтын QR харуулахад алдаа: unknown"));
    }
}

const NotifierProvider<PaymentNotifier> paymentNotifierProvider(
    [](ProviderScope& scope) { return std::make_shared<PaymentNotifier>(scope); });

} // namespace zarv
