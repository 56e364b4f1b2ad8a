/*
 * Drives one QR payment from the first display of the code to a single outcome.
 * monitorPaymentStatus resets the state, puts the QR on the customer display or in a dialog, then
 * starts a repeating check timer and a single-shot time-out. A tick ends in finishPaid when the
 * check answers true; the time-out, a cancel, a close of the dialog and a vanished view go through
 * giveUp. These paths compete for m_outcome, and takeOutcome lets the first one through and stops
 * the timers. The longer coroutines keep the handler alive through shared_from_this, so a
 * shared_ptr must own it.
 */
#include "features/payments/presentation/qr_payment_handler.h"

#include "features/payments/domain/payment_hooks.h"
#include "features/payments/presentation/qr_payment_view.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/clock.h"

#include <qcorosignal.h>

namespace zarv {

namespace {

// An unset hook and a hook that raises both count as no display, so the QR then goes to the
// cashier's screen.
bool customerDisplayConnected()
{
    const auto& available = paymentHooks().customerDisplayAvailable;
    try {
        return available && available();
    } catch (...) {
        return false;
    }
}

void displayFailed(const char* what)
{
    logWarning(QStringLiteral("⚠️ [QrPaymentHandler] customer display: ") + QString::fromUtf8(what));
}

// The texts are taken by value because the coroutine runs detached and may outlast the caller's
// strings. Failures end in the log: a broken display must not stop the payment.
QCoro::Task<> showQrOnDisplay(QString qr, QString title)
{
    try {
        if (const auto& show = paymentHooks().showQrCode)
            co_await show(std::move(qr), std::move(title));
    } catch (const std::exception& error) {
        displayFailed(error.what());
    } catch (...) {
        displayFailed("the QR was not shown");
    }
}

QCoro::Task<> showPromotionalOnDisplay()
{
    try {
        if (const auto& show = paymentHooks().showPromotional)
            co_await show();
    } catch (const std::exception& error) {
        displayFailed(error.what());
    } catch (...) {
        displayFailed("the promotional images were not shown");
    }
}

QCoro::Task<> sendCartToDisplay(CartState cart)
{
    try {
        if (const auto& send = paymentHooks().sendCartToDisplay)
            co_await send(std::move(cart));
    } catch (const std::exception& error) {
        displayFailed(error.what());
    } catch (...) {
        displayFailed("the cart was not shown");
    }
}

} // namespace

QrPaymentHandler::QrPaymentHandler() = default;

QrPaymentHandler::~QrPaymentHandler()
{
    QObject::disconnect(m_displayWatch);
    cancelTimers();
    if (m_dialog)
        m_dialog->close();
}

bool QrPaymentHandler::isMonitoring() const
{
    return m_outcome == Outcome::none && m_statusTimer && m_timeoutTimer;
}

// The cancel dialog's view has no symbol, so this is null for it; customerDisplayLost relies on
// that to tell the two dialogs apart.
QrPaymentView* QrPaymentHandler::qrView() const
{
    return m_view && m_view->symbol() ? m_view.data() : nullptr;
}

bool QrPaymentHandler::mounted() const
{
    if (!context || !context->isVisible())
        return false;
    // A context inside a dialog also needs its route open; one outside any dialog only has to be
    // visible.
    const DialogRoute* route = DialogRoute::of(context);
    return !route || route->isOpen();
}

CartRef QrPaymentHandler::cart() const
{
    if (!getCart)
        return nullptr;
    try {
        return getCart();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("⚠️ [QrPaymentHandler] Could not read the cart: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logWarning(QStringLiteral("⚠️ [QrPaymentHandler] Could not read the cart"));
    }
    return nullptr;
}

// Unlike handleQrCodeDisplay this does not fall back to the order id; an empty result makes the QR
// view show its waiting indicator.
QString QrPaymentHandler::dialogQrText() const
{
    if (qrCode && !qrCode->isEmpty())
        return *qrCode;
    const CartRef current = cart();
    return current ? current->qrCode.value_or(QString()) : QString();
}

void QrPaymentHandler::cancelTimers()
{
    if (m_statusTimer) {
        // This can run inside the timeout signal of one of these timers, so they are deleted later
        // rather than under their own emission. The pointers are cleared at once, so isMonitoring
        // turns false immediately.
        m_statusTimer->stop();
        m_statusTimer->deleteLater();
    }
    if (m_timeoutTimer) {
        m_timeoutTimer->stop();
        m_timeoutTimer->deleteLater();
    }
    m_statusTimer.clear();
    m_timeoutTimer.clear();
}

// The gate between competing endings. If the time-out has set timedOut while a check runs, the
// tick's later attempt with paid gets false and does nothing; giveUp reads that check's result
// instead.
bool QrPaymentHandler::takeOutcome(Outcome outcome)
{
    if (m_outcome != Outcome::none)
        return false;
    m_outcome = outcome;
    cancelTimers();
    return true;
}

void QrPaymentHandler::closeDialog()
{
    QObject::disconnect(m_displayWatch);
    // Dropped before the dialog closes, so a cart change no longer refreshes a view that is going
    // away.
    m_cartSubscription = Subscription();
    if (m_dialog && m_dialog->isOpen())
        m_dialog->close();
    m_dialog.clear();
}

void QrPaymentHandler::monitorPaymentStatus(QString orderId, StatusCheck check)
{
    // Timers of an earlier payment go first, since their ticks would otherwise run against the new
    // order id and check.
    cancelTimers();
    m_outcome = Outcome::none;
    m_lastResult.reset();
    m_orderId = std::move(orderId);
    m_check = std::move(check);
    handleQrCodeDisplay(m_orderId);

    m_timeoutTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_timeoutTimer, &ClockTimer::timeout, this, [this] {
        startDetached(giveUp(GiveUp::timedOut), QStringLiteral("[QrPaymentHandler] time-out"));
    });
    // With a limit of 300000 ms and ticks every 2000 ms, a payment gets about 150 ticks at most,
    // fewer when slow checks make ticks skip.
    m_timeoutTimer->start(kTimeout);
    m_statusTimer = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_statusTimer, &ClockTimer::timeout, this, &QrPaymentHandler::onTick);
    m_statusTimer->start(kStatusInterval);
}

void QrPaymentHandler::handleQrCodeDisplay(const QString& orderId)
{
    if (customerDisplayConnected()) {
        QString text;
        if (qrCode && !qrCode->isEmpty()) {
            text = *qrCode;
        } else {
            std::optional<QString> fromCart;
            try {
                const CartRef current = getCart ? getCart() : nullptr;
                if (current)
                    fromCart = current->qrCode;
            } catch (const std::exception& error) {
                logWarning(QStringLiteral("⚠️ [QrPaymentHandler] Could not access QR code from cart, using orderId: ")
                           + QString::fromUtf8(error.what()));
            }
            // No QR value at all stands for the order id; an empty QR text is not replaced.
            text = fromCart ? *fromCart : orderId;
        }
        // A cart whose QR is present but empty ends up here with an empty text: the error is
        // logged and the cashier's dialog opens, where the QR can still appear once the cart has
        // one.
        if (!text.isEmpty()) {
            // Kept so that customerDisplayLost can show the same code on the cashier's screen,
            // even when it was the order id.
            m_displayedQr = text;
            watchCustomerDisplay();
            startDetached(showQrOnDisplay(text, providerName), QStringLiteral("[QrPaymentHandler] customer display QR"));
            showCancelDialog();
            return;
        }
        logError(QStringLiteral("❌ [QrPaymentHandler] QR code is empty, cannot display on secondary display"));
    }
    showQrCodeDialog();
}

void QrPaymentHandler::watchCustomerDisplay()
{
    // Drops the previous watch, so that repeated calls leave one connection at most.
    QObject::disconnect(m_displayWatch);
    const auto& watch = paymentHooks().onCustomerDisplayLost;
    if (!watch)
        return;
    QPointer<QrPaymentHandler> self(this);
    try {
        m_displayWatch = watch(this, [self] {
            if (self)
                self->customerDisplayLost();
        });
    } catch (const std::exception& error) {
        displayFailed(error.what());
    }
}

void QrPaymentHandler::customerDisplayLost()
{
    QObject::disconnect(m_displayWatch);
    // Only a QR that the customer was reading on the display moves: a payment that ended, or
    // one already showing its QR here, stays as it is.
    if (m_outcome != Outcome::none || !m_dialog || qrView())
        return;
    logWarning(QStringLiteral("⚠️ [QrPaymentHandler] the customer display went away; order %1 shows its QR to the cashier")
                   .arg(m_orderId));
    // The dialog can draw only qrCode or the cart's QR. When both are empty, the text last sent to
    // the display is stored in qrCode, or the new dialog would only wait.
    if (dialogQrText().isEmpty())
        qrCode = m_displayedQr;
    // Only the dialog is exchanged: the outcome stays none and the timers keep running, so the
    // payment goes on without a restart.
    closeDialog();
    showQrCodeDialog();
}

void QrPaymentHandler::follow()
{
    const auto carts = getIt.find<CartBHService>();
    if (!carts)
        return;
    // The listener holds a weak pointer, so the subscription does not keep the handler alive. A
    // refresh reads the source again, which lets a QR that reaches the cart late replace the
    // waiting indicator.
    QPointer<QrPaymentHandler> self(this);
    m_cartSubscription = carts->cartBH().listen([self](const OpenCarts&) {
        if (self && self->m_view)
            self->m_view->refresh();
    });
}

void QrPaymentHandler::showQrCodeDialog()
{
    showDialog(false);
}

void QrPaymentHandler::showCancelDialog()
{
    showDialog(true);
}

void QrPaymentHandler::showDialog(bool customerDisplay)
{
    const auto dialogs = getIt.find<DialogService>();
    // Without a shown view or a dialog service nothing opens. Monitoring still starts, and if the
    // view is still not shown at the first tick, that tick gives the order up as torn down.
    if (!mounted() || !dialogs)
        return;
    QPointer<QrPaymentHandler> self(this);
    QrPaymentView::Settings settings;
    settings.logoPath = logoPath;
    settings.providerName = providerName;
    settings.customerDisplay = customerDisplay;
    if (!customerDisplay)
        settings.qrSource = [self] { return self ? self->dialogQrText() : QString(); };
    settings.onCancel = [self] {
        if (self)
            self->cancel();
    };
    auto* view = new QrPaymentView(std::move(settings));
    auto handler = std::make_shared<DialogHandler>();
    // Asked when the dialog is about to close; the close waits until closeRequest has finished the
    // give-up. If the handler is already gone, the dialog may close at once.
    handler->change(std::nullopt, [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await self->closeRequest();
    });
    m_view = view;
    // The cashier's QR dialog has no title; the cancel dialog is titled with the provider.
    DialogOptions options;
    options.dismissible = false;
    options.handler = handler;
    options.withTitle = customerDisplay;
    m_dialog = dialogs->showCustomDialogBox(view, customerDisplay ? providerName : QString(), options);
    if (!customerDisplay)
        follow();
}

void QrPaymentHandler::onTick()
{
    if (m_outcome != Outcome::none)
        return;
    // Tested before the running check, so a vanished view is noticed even while a slow check is in
    // flight; giveUp then waits for that check.
    if (!mounted()) {
        startDetached(giveUp(GiveUp::tornDown), QStringLiteral("[QrPaymentHandler] teardown"));
        return;
    }
    if (m_checkRunning) {
        logInfo(QStringLiteral("💰 [QrPaymentHandler] the last status check still runs; this tick is skipped"));
        return;
    }
    startDetached(tick(), QStringLiteral("[QrPaymentHandler] status check"));
}

// Runs the owner's check once and turns a raised error into no result with m_lastAnswered false. A
// check that returns none counts as answered, so giveUp can tell "not paid yet" from "service not
// reached".
QCoro::Task<std::optional<bool>> QrPaymentHandler::runCheck()
{
    const Alive alive(this);
    m_checkRunning = true;
    ++m_checks;
    std::optional<bool> result;
    bool answered = true;
    try {
        if (m_check)
            result = co_await m_check(m_orderId, std::nullopt);
    } catch (const std::exception& error) {
        answered = false;
        logWarning(QStringLiteral("⚠️ [QrPaymentHandler] status check failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        answered = false;
        logWarning(QStringLiteral("⚠️ [QrPaymentHandler] status check failed"));
    }
    // The object may have gone during the await, so no member is touched before this test.
    if (!alive)
        co_return result;
    m_lastAnswered = answered;
    m_checkRunning = false;
    m_lastResult = result;
    // Sent after the result is stored, because giveUp resumes on this signal and reads
    // m_lastResult and m_lastAnswered.
    Q_EMIT checkFinished();
    co_return result;
}

QCoro::Task<> QrPaymentHandler::tick()
{
    const auto keep = shared_from_this();
    const std::optional<bool> result = co_await runCheck();
    // Paid, timed out, cancelled or torn down while the check ran: that outcome stands.
    if (m_outcome != Outcome::none || !m_statusTimer || !m_timeoutTimer)
        co_return;
    if (result == true && takeOutcome(Outcome::paid))
        co_await finishPaid();
}

QCoro::Task<> QrPaymentHandler::giveUp(GiveUp reason)
{
    const auto keep = shared_from_this();
    const Outcome outcome = reason == GiveUp::timedOut ? Outcome::timedOut
                            : reason == GiveUp::tornDown ? Outcome::tornDown
                                                         : Outcome::cancelled;
    // Taken before the first await, so that no tick or second cancel can start another ending
    // while the last check runs. The timers stop here too.
    if (!takeOutcome(outcome))
        co_return;
    // A cancel closes the dialog before the last check, so the cashier does not wait for the
    // service; time-out and teardown close it afterwards.
    if (reason == GiveUp::cancelled)
        closeDialog();

    // The customer may have paid a moment ago: the check in flight, then one last check.
    bool paid = false;
    if (m_checkRunning) {
        co_await qCoro(this, &QrPaymentHandler::checkFinished);
        paid = m_lastResult == true;
    }
    // If the check in flight already said paid, no further one is made; otherwise one fresh check
    // decides.
    if (!paid)
        paid = (co_await runCheck()) == true;
    if (paid) {
        logInfo(QStringLiteral("💰 [QrPaymentHandler] order %1 was paid before it was given up").arg(m_orderId));
        // Set directly, because takeOutcome would refuse: the outcome already holds the reason for
        // giving up.
        m_outcome = Outcome::paid;
        co_await finishPaid();
        co_return;
    }

    switch (reason) {
    case GiveUp::timedOut:
    case GiveUp::tornDown:
        closeDialog();
        if (!m_lastAnswered && keepOrder) {
            // The customer may have paid: nobody knows, so nothing is cancelled blind.
            logWarning(QStringLiteral("💰 [QrPaymentHandler] order %1 given up without an answer; kept to be checked again")
                           .arg(m_orderId));
            keepOrder(m_orderId);
        } else if (cancelOrder) {
            try {
                co_await cancelOrder(m_orderId);
            } catch (const std::exception& error) {
                logError(QStringLiteral("❌ [QrPaymentHandler] cancelling order %1 failed: %2")
                             .arg(m_orderId, QString::fromUtf8(error.what())));
            }
        }
        if (reason == GiveUp::timedOut && mounted() && onPaymentFailed)
            onPaymentFailed();
        if (reason == GiveUp::timedOut)
            startDetached(resetSecondaryDisplay(), QStringLiteral("[QrPaymentHandler] customer display reset"));
        break;
    case GiveUp::cancelled:
        if (onCancel)
            onCancel();
        startDetached(resetSecondaryDisplay(), QStringLiteral("[QrPaymentHandler] customer display reset"));
        break;
    case GiveUp::closeRequest:
        if (onCancel)
            onCancel();
        // Awaited, unlike in the other cases, so the display is reset before closeRequest lets the
        // dialog close.
        co_await resetSecondaryDisplay();
        break;
    }
    Q_EMIT finished();
}

QCoro::Task<bool> QrPaymentHandler::closeRequest()
{
    const auto keep = shared_from_this();
    // The frame closes the dialog itself once this answers.
    m_cartSubscription = Subscription();
    // Clearing the pointer keeps closeDialog in finishPaid from closing a dialog that is already
    // closing. If an outcome was taken earlier, giveUp returns at once and the dialog still
    // closes.
    m_dialog.clear();
    co_await giveUp(GiveUp::closeRequest);
    co_return true;
}

void QrPaymentHandler::cancel()
{
    startDetached(giveUp(GiveUp::cancelled), QStringLiteral("[QrPaymentHandler] cancel"));
}

// Expects the outcome to be paid already. The promotional images are awaited before the owner is
// told, and finished comes last.
QCoro::Task<> QrPaymentHandler::finishPaid()
{
    const auto keep = shared_from_this();
    closeDialog();
    if (customerDisplayConnected())
        co_await showPromotionalOnDisplay();
    if (!mounted())
        logWarning(QStringLiteral("💰 [QrPaymentHandler] order %1 paid after its view went away; the sale is recorded")
                       .arg(m_orderId));
    if (onPaymentSuccess)
        onPaymentSuccess();
    Q_EMIT finished();
}

QCoro::Task<> QrPaymentHandler::resetSecondaryDisplay()
{
    const auto keep = shared_from_this();
    if (!customerDisplayConnected())
        co_return;
    const CartRef current = cart();
    // No cart, an unreadable cart and a cart without items all bring back the promotional images;
    // otherwise the customer sees the cart's lines again.
    if (!current || current->itemCount() == 0.0) {
        co_await showPromotionalOnDisplay();
        co_return;
    }
    co_await sendCartToDisplay(*current);
}

} // namespace zarv
