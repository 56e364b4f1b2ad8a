/*
 * Makes the purchase screen available to the rest of the program: the factory put into the screen
 * registry builds a new PurchaseDesktopScreen at each call, and the closing macro names
 * registerPurchases as the feature's entry point.
 */
#include "features/purchases/purchases_feature.h"

#include "features/purchases/presentation/purchase_desktop_screen.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

void registerPurchases(ProviderScope&)
{
    ScreenRegistry::registerSubScreen(Screen::purchase,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new PurchaseDesktopScreen(scope, std::move(back), parent);
                                      });
}

ZARV_FEATURE(purchases, registerPurchases)

} // namespace zarv
