/*
 * Chooses what the customer display shows and hands it over as tasks of the display facade.
 * initialize() has to come first: it opens the window, shows the splash and starts a single-shot
 * timer that moves on to the promotional images. The show and update operations check the
 * service's state and then run the facade's task through guarded(), which turns an exception into
 * false. sendDataToSecondDisplay sits on top of them and picks one from the contents of the cart.
 */
#include "features/customer_display/domain/secondary_display_service.h"

#include "backend/customer_display/zarvpos_secondary_display.h"
#include "backend/domain/pos_service.h"
#include "features/customer_display/domain/cart_data_converter.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include <exception>
#include <utility>

namespace zarv {

SecondaryDisplayService::SecondaryDisplayService(ZarvposSecondaryDisplay* display)
    : m_display(display ? *display : ZarvposSecondaryDisplay::instance())
{
}

SecondaryDisplayService::~SecondaryDisplayService()
{
    // The timer's handler captures this, so a pending timer is stopped before the service goes.
    // The QPointer reads null once a fired timer has been deleted.
    if (m_promotionStep) {
        m_promotionStep->stop();
        m_promotionStep->deleteLater();
    }
}

QStringList SecondaryDisplayService::appointmentImages()
{
    QStringList images;
    for (int i = 1; i <= 5; ++i)
        images.append(QStringLiteral("assets/images/tezo%1.png").arg(i));
    return images;
}

QStringList SecondaryDisplayService::defaultPromotionImages()
{
    try {
        if (const auto pos = getIt.find<PosService>()) {
            const std::optional<InfoModel> info = pos->posInfo();
            if (info && info->posActivity == QLatin1String("APPOINTMENT"))
                return appointmentImages();
        }
    } catch (...) {
        // No POS information: the shop's image.
    }
    return {QStringLiteral("assets/images/promo.png")};
}

QCoro::Task<bool> SecondaryDisplayService::guarded(QCoro::Task<> operation)
{
    // The task is taken by value, so it lives in this coroutine's frame until it ends, and
    // awaiting it inside the try is what catches its exception.
    try {
        co_await operation;
        co_return true;
    } catch (...) {
        // The display's errors (its "not initialized" state included) stay with the display.
        co_return false;
    }
}

QCoro::Task<> SecondaryDisplayService::initialize()
{
    // A second start while one is on its way would open a second window or drop the first;
    // a connected display needs none, and a till that found no second screen is not asked
    // again. A window that went away (its process ended) is started again here.
    if (m_initializing || isConnected() || (m_isInitialized && !m_hadWindow))
        co_return;
    // Set before the first co_await, so that a second call made while this one is suspended meets
    // the flag and returns.
    m_initializing = true;
    logInfo(QStringLiteral("[SecondaryDisplayService] Initializing plugin..."));
    const Alive alive(m_lifetime);
    std::exception_ptr error;
    bool available = false;
    try {
        QCoro::Task<bool> starting = m_display.initialize();
        available = co_await starting;
    } catch (...) {
        // Kept rather than handled here, so that the lifetime check and the reset of
        // m_initializing below run after a failure as well.
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    m_initializing = false;
    // Set after a failed or fruitless start too: with m_hadWindow still false, this makes later
    // calls return at the top until dispose() clears it.
    m_isInitialized = true;
    if (error) {
        logError(QStringLiteral("[SecondaryDisplayService] ❌ Error initializing: ") + detail::exceptionText(error));
        co_return;
    }
    if (!available) {
        // std::exchange returns the old flag while setting it, so repeated starts without a screen
        // warn once; the flag is cleared when a window opens.
        if (!std::exchange(m_warnedUnavailable, true))
            logWarning(QStringLiteral("[SecondaryDisplayService] ⚠️ No secondary display available"));
        co_return;
    }
    m_warnedUnavailable = false;
    m_hadWindow = true;
    logInfo(QStringLiteral("[SecondaryDisplayService] ✅ Initialized successfully"));
    QCoro::Task<> splash = showSplash();
    co_await splash;
    if (!alive)
        co_return;
    if (m_promotionStep)
        m_promotionStep->deleteLater();
    m_promotionStep = Clock::instance().createTimer(ClockTimer::Mode::SingleShot);
    ClockTimer* step = m_promotionStep;
    // The timer is also the connection's context, so the handler goes with it. The captured step
    // is deleted rather than m_promotionStep, which may point to a newer timer by then.
    QObject::connect(step, &ClockTimer::timeout, step, [this, step] {
        step->deleteLater();
        if (m_isInitialized)
            startDetached(showPromotional(), QStringLiteral("[SecondaryDisplayService] promotional images"));
    });
    // The 3000 ms count from the end of the splash operation, not from the call of initialize().
    step->start(kSplashToPromotional);
}

// Each operation starts the facade's task as a named local before awaiting it (no temporary
// in the awaited expression), and only while initialised.
QCoro::Task<> SecondaryDisplayService::showSplash()
{
    if (!m_isInitialized)
        co_return;
    QCoro::Task<> showing = m_display.showSplash(QStringLiteral("Customer Display"));
    co_await guarded(std::move(showing));
}

QCoro::Task<> SecondaryDisplayService::showPromotional(std::optional<QStringList> images)
{
    if (!m_isInitialized)
        co_return;
    // Only an absent argument takes the defaults; an empty list is passed on as it is.
    const QStringList shown = images ? *images : defaultPromotionImages();
    QCoro::Task<> showing = m_display.showPromotional(shown, kPromotionInterval);
    co_await guarded(std::move(showing));
}

QCoro::Task<> SecondaryDisplayService::updateCart(CartData cartData)
{
    if (!m_isInitialized)
        co_return;
    QCoro::Task<> updating = m_display.updateCart(cartData);
    co_await guarded(std::move(updating));
}

QCoro::Task<bool> SecondaryDisplayService::showQRCode(QString qrData, QString title)
{
    // Without a window nobody would see it: the caller shows the QR itself.
    if (!isConnected())
        co_return false;
    QCoro::Task<> showing = m_display.showQR(qrData, title);
    // An error of the facade arrives here as false, so the caller gets the same answer as without
    // a window.
    const bool shown = co_await guarded(std::move(showing));
    co_return shown;
}

QCoro::Task<> SecondaryDisplayService::showAppointmentPayment(QString paymentNumber, double amount)
{
    if (!m_isInitialized)
        co_return;
    QCoro::Task<> showing = m_display.showPayment(paymentNumber, amount);
    co_await guarded(std::move(showing));
}

QCoro::Task<> SecondaryDisplayService::sendDataToSecondDisplay(CartState cart)
{
    if (!m_isInitialized)
        co_return;
    // The quantities are summed rather than the lines counted: a cart with no lines gives 0, and
    // so would lines of 2 and -2, and both lead to the promotional images.
    double quantities = 0.0;
    for (const CartItemModel& line : cart.items)
        quantities += line.quantity;
    if (quantities == 0.0) {
        QCoro::Task<> showing = showPromotional();
        co_await showing;
        co_return;
    }
    // Tested before the lines are converted, so a cart with a QR does not send its lines, whatever
    // showQRCode answers.
    if (cart.qrCode && !cart.qrCode->isEmpty()) {
        QCoro::Task<bool> showing = showQRCode(*cart.qrCode, QStringLiteral("Scan to Pay"));
        co_await showing;
        co_return;
    }
    const CartData data = CartDataConverter::fromCartProvider(cart);
    QCoro::Task<> updating = updateCart(data);
    co_await updating;
}

QMetaObject::Connection SecondaryDisplayService::onWindowLost(QObject* context, std::function<void()> lost)
{
    try {
        // The facade reports the window's coming as well as its going; only connected == false is
        // passed on. If the facade throws, the caller gets a default connection, which tests as
        // false.
        return m_display.onDisplayChanged(context, [lost = std::move(lost)](bool connected) {
            if (!connected && lost)
                lost();
        });
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[SecondaryDisplayService] the customer window is not watched: ") +
                   QString::fromUtf8(error.what()));
    }
    return {};
}

bool SecondaryDisplayService::isConnected() const
{
    return m_isInitialized && m_display.isAvailable();
}

void SecondaryDisplayService::dispose()
{
    // Cleared first, so that operations started while the window closes in its detached task
    // return at once.
    m_isInitialized = false;
    if (m_promotionStep) {
        m_promotionStep->stop();
        m_promotionStep->deleteLater();
    }
    startDetached(m_display.dispose(), QStringLiteral("[SecondaryDisplayService] closing the customer display"));
}

} // namespace zarv
