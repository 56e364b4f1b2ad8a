/*
 * Registers factories for the desktop settings screen, as a sub-screen and as a route, and for the
 * mobile profile as a home page. No screen is built here: a registry gets a function to call when
 * the screen is wanted.
 */
#include "features/settings/settings_feature.h"

#include "features/home/home_feature.h"
#include "features/settings/presentation/settings_desktop_screen.h"
#include "features/settings/presentation/settings_mobile_screens.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

// The session scope is not used or captured; each factory works with the scope it is given when it
// runs.
void registerSettings(ProviderScope& /*session*/)
{
    ScreenRegistry::registerSubScreen(Screen::settings,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new SettingsDesktopScreen(scope, std::move(back), parent);
                                      });
    ScreenRegistry::registerRouteScreen(ZarvRoutes::settingsDesktop,
                                        [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
                                            return new SettingsDesktopScreen(scope, {}, parent);
                                        });
    HomePages::registerPage(HomePage::mobileProfile, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new MobileProfileScreen(scope, parent);
    });
}

ZARV_FEATURE(settings, registerSettings)

} // namespace zarv
