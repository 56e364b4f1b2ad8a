// The restaurant menu's report and shift entries open the screens the shift feature
// registers, and their stand-ins while none is registered.

#include "restaurant_fixture.h"

#include "features/restaurant/presentation/menu/restaurant_main_menu.h"
#include "features/shift/shift_feature.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

class MenuReports : public RestaurantFixture {
protected:
    MenuReports() { unregisterShift(); }
    ~MenuReports() override
    {
        delete wrapper;
        KitWindow::settleEvents();
        unregisterShift();
    }
    static void unregisterShift()
    {
        HomePages::resetForTests();
        ScreenRegistry::resetForTests();
        getIt.unregister<LocalShiftReportBuilder>();
    }
    RestaurantMainMenu* openMenu()
    {
        wrapper = window.place(new RestaurantMenuWrapper(scope), QSize(1240, 760));
        return wrapper->menu();
    }

    RestaurantMenuWrapper* wrapper = nullptr;
};

TEST_F(MenuReports, TheEntriesOpenTheRegisteredShiftScreensOrTheirStandIns)
{
    setActivity(QStringLiteral("RESTAURANT"));
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        if (registered)
            registerShift(scope);
        RestaurantMainMenu* menu = openMenu();

        menu->updateScreen(RestaurantScreen::report);
        KitWindow::settleEvents();
        ASSERT_NE(menu->currentContent(), nullptr);
        auto* reports = qobject_cast<ReportDesktopScreen*>(menu->currentContent());
        EXPECT_EQ(reports != nullptr, registered);
        EXPECT_EQ(menu->currentContent()->findChild<UnbuiltScreen*>() != nullptr, !registered);
        if (reports) {
            // The full sidebar of a restaurant POS, the sales report first.
            QStringList titles;
            for (int i = 1; auto* button = reports->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_%1").arg(i)); ++i)
                titles << button->text();
            EXPECT_EQ(titles, QStringList({QStringLiteral("Борлуулалтын тайлан"), QStringLiteral("Ээлж хаалтын тайлан"),
                                           QStringLiteral("Төлбөрийн төрөл")}));
        }

        menu->updateScreen(RestaurantScreen::shift);
        KitWindow::settleEvents();
        ASSERT_NE(menu->currentContent(), nullptr);
        EXPECT_EQ(qobject_cast<ShiftMainDesktopScreen*>(menu->currentContent()) != nullptr, registered);

        wrapper->showMainMenu();
        EXPECT_EQ(menu->currentScreen(), RestaurantScreen::main);
        delete wrapper;
        wrapper = nullptr;
        KitWindow::settleEvents();
    }
}

} // namespace

} // namespace zarv::restaurant
