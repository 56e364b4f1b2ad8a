#include "features/shift/shift_feature.h"

#include "core/services/service_locator.h"
#include "features/home/home_feature.h"
#include "shared/services/feature_registry.h"
#include "shared/services/screen_registry.h"

namespace zarv {

void registerShift(ProviderScope&)
{
    getIt.registerSingleton<LocalShiftReportBuilder>(std::make_shared<AppointmentShiftReportBuilder>());
    ScreenRegistry::registerSubScreen(Screen::shift, [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
        return new ShiftMainDesktopScreen(scope, std::move(back), parent);
    });
    HomePages::registerPage(HomePage::reports, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new ReportDesktopScreen(scope, parent);
    });
}

ZARV_FEATURE(shift, registerShift)

} // namespace zarv
