/*
 * Connects the shift feature to the app: one builder goes into the service locator and two
 * factories into the screen and home-page registries.
 */
#include "features/shift/shift_feature.h"

#include "features/home/home_feature.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

void registerShift(ProviderScope&)
{
    getIt.registerSingleton<LocalShiftReportBuilder>(std::make_shared<AppointmentShiftReportBuilder>());
    // The factories capture nothing, so they keep no state between calls and build a new screen
    // each time.
    ScreenRegistry::registerSubScreen(Screen::shift, [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
        return new ShiftMainDesktopScreen(scope, std::move(back), parent);
    });
    HomePages::registerPage(HomePage::reports, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new ReportDesktopScreen(scope, parent);
    });
}

ZARV_FEATURE(shift, registerShift)

} // namespace zarv
