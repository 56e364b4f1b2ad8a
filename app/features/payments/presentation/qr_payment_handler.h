#pragma once

#include "features/cart/cart_feature.h"
#include "features/payments/presentation/qr_payment_view.h"
#include "foundation/notifiers/subscription.h"
#include "kit/dialogs/dialog_route.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ClockTimer;

/// The customer-facing half of one QR payment: shows the payment QR on the customer display
/// (with a small cancel dialog for the cashier) or in a QR dialog on the cashier's screen,
/// asks its owner's status check every 2 s (the first 2 s after the start), gives up after
/// 300 s and reports exactly one outcome through the callbacks. It knows nothing of carts,
/// invoices or payment services beyond what its owner sets before monitorPaymentStatus.
///
/// One outcome, once: the first of paid, time-out, cancel and teardown takes the outcome
/// before anything is awaited; a check result that arrives afterwards is dropped, and a tick
/// is skipped while the last check still runs, so at most one check is in flight.
///
/// A QR given up must not take money unnoticed: the time-out, the cancel and the teardown
/// (the owner's view went away) first wait for a check in flight and run one last check. When
/// the service answers paid, the payment completes as paid (onPaymentSuccess, even when the
/// owner's view is gone: the owner records the sale without its dialog). Otherwise the time-out
/// and the teardown cancel the order through `cancelOrder`; the cancel step leaves that to
/// `onCancel`, which reports the service's answer to the cashier. When that last check got no
/// answer (it raised: the service was not reached), the order is not cancelled blind: the
/// time-out and the teardown hand it to `keepOrder` instead, and the cancel step's owner reads
/// lastCheckAnswered().
///
/// Make it with std::make_shared: running steps keep it alive until they end. Every timer is
/// on the process clock. UI thread only; nothing raises to the owner.
class QrPaymentHandler : public QObject, public std::enable_shared_from_this<QrPaymentHandler> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStatusInterval{2000};
    static constexpr std::chrono::milliseconds kTimeout{300'000};

    /// The owner's status check of `orderId`: true paid, false failed at the service, none not
    /// decided yet. May raise (taken as none).
    using StatusCheck = std::function<QCoro::Task<std::optional<bool>>(QString orderId, std::optional<double> amount)>;
    /// Cancels the order at the service. May raise (logged).
    using OrderCancel = std::function<QCoro::Task<>(QString orderId)>;

    /// How the monitoring ended.
    enum class Outcome { none, paid, timedOut, cancelled, tornDown };

    QrPaymentHandler();
    ~QrPaymentHandler() override;

    /// The owner's view (the payment dialog's element): "mounted" while it is shown.
    QPointer<QWidget> context;
    /// The cart whose QR and lines are read; may raise (then taken as no cart).
    std::function<CartRef()> getCart;
    /// Once, when the payment is confirmed (also without the owner's view).
    std::function<void()> onPaymentSuccess;
    /// Once, when 300 s pass without payment, after the order was cancelled at the service.
    std::function<void()> onPaymentFailed;
    /// Once, when the cashier cancels or closes the QR dialog and the last check is not paid;
    /// the owner cancels the order at the service.
    std::function<void()> onCancel;
    /// Cancels the order on a time-out and on the teardown; unset: nothing is cancelled.
    OrderCancel cancelOrder;
    /// Keeps an order given up whose last check got no answer, to be checked again later;
    /// unset: such an order is cancelled as any other.
    std::function<void(QString orderId)> keepOrder;
    /// The provider logo ("assets/images/qpay.jpg", …) and name ("Qpay", "Pass", "DiGi-Pay").
    QString logoPath;
    QString providerName;
    /// The QR text; none or empty: the cart's `qrCode`.
    std::optional<QString> qrCode;

    /// Drops timers of an earlier payment, shows the QR and starts the status checks and the
    /// 300 s give-up. Returns at once.
    void monitorPaymentStatus(QString orderId, StatusCheck check);
    /// Shows the QR on the customer display with the cancel dialog, else the QR dialog. When
    /// the customer window goes away while its QR is shown, the cancel dialog gives way to
    /// the cashier's QR dialog with the same QR, so that the customer can still scan it.
    void handleQrCodeDisplay(const QString& orderId);

    /// The cashier's "Цуцлах".
    void cancel();

    bool isMonitoring() const;
    Outcome outcome() const { return m_outcome; }
    const QString& orderId() const { return m_orderId; }
    /// The QR or cancel dialog while it is open.
    DialogRoute* dialog() const { return m_dialog; }
    /// The QR view of the cashier's QR dialog (null for the cancel dialog).
    QrPaymentView* qrView() const;
    /// How many checks were started (diagnostics and tests).
    int checksStarted() const { return m_checks; }
    /// Whether a status check is in flight.
    bool isChecking() const { return m_checkRunning; }
    /// Whether the last status check got an answer from the service (true before the first).
    bool lastCheckAnswered() const { return m_lastAnswered; }
    /// Whether the owner's view is shown.
    bool mounted() const;
    /// The QR the cashier's QR dialog draws: `qrCode`, else the cart's; "" when none.
    QString dialogQrText() const;

Q_SIGNALS:
    /// A status check ended (its result is in lastCheckResult()).
    void checkFinished();
    /// The monitoring ended with outcome() and every step of it ran.
    void finished();

private:
    enum class GiveUp { timedOut, cancelled, closeRequest, tornDown };

    void onTick();
    QCoro::Task<> tick();
    QCoro::Task<std::optional<bool>> runCheck();
    QCoro::Task<> giveUp(GiveUp reason);
    QCoro::Task<> finishPaid();
    QCoro::Task<> resetSecondaryDisplay();
    QCoro::Task<bool> closeRequest();
    bool takeOutcome(Outcome outcome);
    void cancelTimers();
    void closeDialog();
    void showQrCodeDialog();
    void showCancelDialog();
    void showDialog(bool customerDisplay);
    CartRef cart() const;
    void follow();
    void watchCustomerDisplay();
    void customerDisplayLost();

    QString m_orderId;
    StatusCheck m_check;
    QPointer<ClockTimer> m_statusTimer;
    QPointer<ClockTimer> m_timeoutTimer;
    QPointer<DialogRoute> m_dialog;
    QPointer<QrPaymentView> m_view;
    Outcome m_outcome = Outcome::none;
    bool m_checkRunning = false;
    std::optional<bool> m_lastResult;
    bool m_lastAnswered = true;
    int m_checks = 0;
    Subscription m_cartSubscription;
    /// The QR sent to the customer display, and the watch of its window.
    QString m_displayedQr;
    QMetaObject::Connection m_displayWatch;
};

} // namespace zarv
