#include "features/cart/cart_feature.h"

#include "backend/storage/storage_service.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/feature_registry.h"

#include <memory>

namespace zarv {

void registerCart(ProviderScope& session)
{
    // A paid order whose table a stop left taken is dropped before any table is shown.
    if (const auto storage = getIt.find<StorageService>())
        dropPaidHeldOrders(*storage);
    auto service = std::make_shared<CartBHService>(session);
    getIt.registerSingleton<CartBHService>(service);
    // The hooks outlive nothing: they reach the service while the locator holds it.
    const std::weak_ptr<CartBHService> cart = service;

    HomeHooks& home = homeHooks();
    home.addCart = [cart] {
        if (const auto service = cart.lock())
            service->addCart();
    };
    home.selectedCartTotal = [cart]() -> std::optional<double> {
        const auto service = cart.lock();
        const CartRef selected = service ? service->selectedCart() : nullptr;
        return selected ? std::optional<double>(selected->totalAmount) : std::nullopt;
    };
    home.selectedBillNo = [cart]() -> std::optional<QString> {
        const auto service = cart.lock();
        const CartRef selected = service ? service->selectedCart() : nullptr;
        return selected ? std::optional<QString>(selected->billNo) : std::nullopt;
    };
    // The discount calculation of the session's carts, built on the first change.
    cartHooks().triggerDiscountCalculation = [cart, &session] {
        if (cart.lock())
            session.read(cartDiscountProvider).triggerDiscountCalculation();
    };
    sessionExitHooks().clearCarts = [cart] {
        if (const auto service = cart.lock())
            service->clearCarts();
    };
    signInHooks().invalidateAllStockProviders = [cart] {
        if (const auto service = cart.lock())
            service->cartBH().invalidateAllStockProviders();
    };
}

ZARV_FEATURE(cart, registerCart)

} // namespace zarv
