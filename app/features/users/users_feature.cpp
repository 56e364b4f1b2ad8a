/*
 * Makes the user screens reachable from other features: the seller and waiter registers through
 * ScreenRegistry, the compact seller list through templateForms(). What is stored are factories,
 * so a new widget is built at each call.
 */
#include "features/users/users_feature.h"

#include "features/sale/sale_feature.h"
#include "features/users/presentation/seller_list_screen.h"
#include "features/users/presentation/user_register_screen.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

void registerUsers(ProviderScope& session)
{
    ScreenRegistry::registerSubScreen(Screen::sellers,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          // The scope is the one given when the screen is opened,
                                          // not the session captured at registration.
                                          return new SellerDesktopScreen(scope, std::move(back), parent);
                                      });
    ScreenRegistry::registerSubScreen(Screen::waiters,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new WaiterDesktopScreen(scope, std::move(back), parent);
                                      });
    // The session's scope lives as long as the process.
    templateForms().sellerList = [scope = &session](std::shared_ptr<DialogHandler> handler) -> QWidget* {
        // Runs long after registerUsers has returned, so it relies on the captured scope still
        // existing.
        return new SellerListScreen(*scope, std::move(handler));
    };
}

ZARV_FEATURE(users, registerUsers)

} // namespace zarv
