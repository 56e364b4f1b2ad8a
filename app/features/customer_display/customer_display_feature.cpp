/*
 * Connects the customer display service to the home, sign-in, receipt, cart and payment hooks, so
 * those features drive the display without holding the service. The service locator owns it; each
 * hook keeps a weak reference, locks it per call and does nothing, or reports false, once the
 * service is gone. A locked reference is passed by value into a small coroutine that keeps the
 * service alive until its work ends. Application state changes also reopen or close the display.
 */
#include "features/customer_display/customer_display_feature.h"

#include "backend/customer_display/customer_display_hooks.h"
#include "backend/customer_display/secondary_display_splash_screen.h"
#include "backend/state/app_providers.h"
#include "features/authentication/authentication_feature.h"
#include "features/cart/cart_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/zarv_router.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace zarv {

namespace {

using ServiceRef = std::shared_ptr<SecondaryDisplayService>;

// Each operation holds the service for as long as it runs.
QCoro::Task<> initializeDisplay(ServiceRef service)
{
    QCoro::Task<> starting = service->initialize();
    co_await starting;
}

QCoro::Task<> showPromotionalOn(ServiceRef service, std::optional<QStringList> images)
{
    // Without a list, as in the home, payment and receipt hooks, the service receives nullopt
    // rather than an empty list.
    QCoro::Task<> showing = service->showPromotional(std::move(images));
    co_await showing;
}

QCoro::Task<> initializeThenShow(ServiceRef service, QStringList images)
{
    // The images are sent only after initialize has finished, so this also serves a display that
    // has not been started yet.
    QCoro::Task<> starting = service->initialize();
    co_await starting;
    QCoro::Task<> showing = service->showPromotional(std::move(images));
    co_await showing;
}

QCoro::Task<bool> showQrOn(ServiceRef service, QString qr, QString caption)
{
    QCoro::Task<bool> showing = service->showQRCode(std::move(qr), std::move(caption));
    const bool shown = co_await showing;
    co_return shown;
}

QCoro::Task<> showAppointmentPaymentOn(ServiceRef service, QString memo, double amount)
{
    QCoro::Task<> showing = service->showAppointmentPayment(std::move(memo), amount);
    co_await showing;
}

QCoro::Task<> sendCartTo(ServiceRef service, CartState cart)
{
    // The cart is a copy held by this coroutine, so later in-place edits of the shared cart do not
    // alter what is being sent.
    QCoro::Task<> sending = service->sendDataToSecondDisplay(std::move(cart));
    co_await sending;
}

/// The cart that a change shows: the one given, else the selected cart.
CartRef shownCart(const CartRef& changed)
{
    if (changed)
        return changed;
    // Without a registered cart service the result is null, which notifyToTemplate treats like an
    // empty cart.
    const auto carts = getIt.find<CartBHService>();
    return carts ? carts->selectedCart() : nullptr;
}

/// Opens the display again when the application returns to the active state (after it was
/// active and left it), unless it is connected; closes it when the application quits.
void followApplicationState(const std::weak_ptr<SecondaryDisplayService>& weak)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication there are no state changes to follow, and the quit handler is not
    // installed either.
    if (!application)
        return;
    // Both flags are shared pointers because they must outlive this function and keep their values
    // from one signal to the next.
    auto wasActive = std::make_shared<bool>(application->applicationState() == Qt::ApplicationActive);
    auto leftActive = std::make_shared<bool>(false);
    QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                     [weak, wasActive, leftActive](Qt::ApplicationState state) {
                         // Going from active to inactive sets leftActive to true, and a further
                         // inactive state leaves it so. An application that starts inactive has
                         // wasActive false, so its first activation does not count as a return.
                         if (state != Qt::ApplicationActive) {
                             *leftActive = *wasActive;
                             return;
                         }
                         // This must be read before the flags are reset below, or no activation
                         // would count as a return.
                         const bool returning = *leftActive;
                         *wasActive = true;
                         *leftActive = false;
                         const ServiceRef service = weak.lock();
                         // The display is opened here only on a real return and only when it is
                         // not connected, so switching windows does not restart a working display.
                         if (returning && service && !service->isConnected())
                             startDetached(initializeDisplay(service), QStringLiteral("[CustomerDisplay] reopening"));
                     });
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak] {
        // The handler holds no strong reference, so a service that has already been released is
        // skipped at quit.
        if (const ServiceRef service = weak.lock())
            service->dispose();
    });
}

} // namespace

void registerCustomerDisplay(ProviderScope& /*session*/)
{
    installCustomerDisplay(std::make_shared<SecondaryDisplayService>());
}

void installCustomerDisplay(std::shared_ptr<SecondaryDisplayService> service)
{
    // The locator must hold the service before this function returns: the hooks below keep only
    // weak references, and the caller may hand over its sole reference.
    getIt.registerSingleton<SecondaryDisplayService>(service);
    // The hooks reach the service while the locator holds it.
    const std::weak_ptr<SecondaryDisplayService> weak = service;

    HomeHooks& home = homeHooks();
    home.initializeSecondaryDisplay = [weak]() -> QCoro::Task<> {
        // The lock is kept in the coroutine's frame, so the service cannot vanish during the
        // await. With an expired reference the task completes without doing anything.
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> starting = initializeDisplay(held);
            co_await starting;
        }
    };
    home.showPromotional = [weak]() -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> showing = showPromotionalOn(held, std::nullopt);
            co_await showing;
        }
    };

    // This hook is a plain function: the work runs detached, so the sign-in flow does not wait for
    // the display to open.
    signInHooks().showPromotionalImages = [weak](const QStringList& images) {
        if (const ServiceRef held = weak.lock())
            startDetached(initializeThenShow(held, images), QStringLiteral("[CustomerDisplay] appointment images"));
    };

    EbarimtQrDisplaySink& sink = ebarimtQrDisplaySink();
    sink.isOpen = [weak] {
        // The sink counts as open only while the service exists and is connected; an initialized
        // service without a connection reports false.
        const ServiceRef held = weak.lock();
        return held && held->isConnected();
    };
    sink.showQr = [weak](QString qr, QString caption) -> QCoro::Task<bool> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<bool> showing = showQrOn(held, std::move(qr), std::move(caption));
            const bool shown = co_await showing;
            co_return shown;
        }
        // False tells the caller that the QR was not shown, here because there is no service to
        // show it.
        co_return false;
    };
    sink.showPromotional = [weak]() -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> showing = showPromotionalOn(held, std::nullopt);
            co_await showing;
        }
    };

    cartHooks().notifyToTemplate = [weak](const CartRef& cart) {
        const ServiceRef held = weak.lock();
        // While the display is not connected a cart change is dropped, not queued, and does not
        // open the display.
        if (!held || !held->isConnected())
            return;
        const CartRef shown = shownCart(cart);
        // The test is on the sum of quantities, so a cart whose lines all have quantity 0 shows
        // the promotional images, just like a cart without lines.
        if (!shown || shown->itemCount() == 0.0)
            startDetached(showPromotionalOn(held, std::nullopt), QStringLiteral("[CustomerDisplay] promotional images"));
        else
            startDetached(sendCartTo(held, *shown), QStringLiteral("[CustomerDisplay] cart"));
    };

    PaymentHooks& payment = paymentHooks();
    payment.customerDisplayAvailable = [weak] {
        const ServiceRef held = weak.lock();
        if (!held)
            return false;
        // The connection is tested first, so a restart below happens only for a display that was
        // initialized and is no longer connected. A display that was never initialized just gives
        // false.
        if (held->isConnected())
            return true;
        // A display that was started and whose window has gone: this payment shows its QR to
        // the cashier, and the window starts again for the next one.
        if (held->isInitialized())
            startDetached(initializeDisplay(held), QStringLiteral("[CustomerDisplay] restart for the payment"));
        // False is returned even when a restart has just begun, because the restart runs detached
        // and has not been awaited.
        return false;
    };
    payment.showAppointmentPayment = [weak](QString memo, double amount) -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> showing = showAppointmentPaymentOn(held, std::move(memo), amount);
            co_await showing;
        }
    };
    payment.showPromotional = [weak]() -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> showing = showPromotionalOn(held, std::nullopt);
            co_await showing;
        }
    };

    payment.showQrCode = [weak](QString qr, QString title) -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            // The result of showQRCode is awaited but not passed on, so the payment flow gets no
            // sign here of a QR that was not shown; the receipt sink above does return it.
            QCoro::Task<bool> showing = showQrOn(held, std::move(qr), std::move(title));
            co_await showing;
        }
    };
    payment.onCustomerDisplayLost = [weak](QObject* context, std::function<void()> lost) -> QMetaObject::Connection {
        const ServiceRef held = weak.lock();
        // Without a service the caller gets an empty connection, which tests false, and the
        // callback is never called.
        return held ? held->onWindowLost(context, std::move(lost)) : QMetaObject::Connection();
    };
    payment.sendCartToDisplay = [weak](CartState cart) -> QCoro::Task<> {
        if (const ServiceRef held = weak.lock()) {
            QCoro::Task<> sending = sendCartTo(held, std::move(cart));
            co_await sending;
        }
    };

    customerDisplayHooks().closeCustomerDisplay = [weak] {
        // Closing disposes the service but leaves it registered, so the weak references in the
        // other hooks still lock afterwards.
        if (const ServiceRef held = weak.lock())
            held->dispose();
    };

    // The router's customer-window route: the stand-alone splash.
    ScreenRegistry::registerRouteScreen(ZarvRoutes::secondaryDisplay,
                                        [](ProviderScope&, const QVariant&, QWidget* parent) -> QWidget* {
                                            // The route builds its own splash widget owned by the
                                            // given parent and does not touch the service.
                                            return new SecondaryDisplaySplashScreen(
                                                QStringLiteral("ZarvPOS Customer Display"),
                                                QStringLiteral("Үйлчлүүлэгчийн дэлгэц"), parent);
                                        });

    followApplicationState(weak);
}

ZARV_FEATURE(customer_display, registerCustomerDisplay)

} // namespace zarv
