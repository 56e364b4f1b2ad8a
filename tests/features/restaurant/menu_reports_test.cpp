// The restaurant menu's report and shift entries open the screens the shift feature
// registers, and their stand-ins while none is registered; the menu's other entries, its
// log-out link and the restaurant commands open the screens the other features register.

#include "restaurant_fixture.h"

#include "features/others/others_feature.h"
#include "features/others/presentation/info_desktop_screen.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "features/restaurant/presentation/menu/restaurant_main_menu.h"
#include "features/restaurant/presentation/menu/restaurant_register_desktop_screen.h"
#include "features/sale/sale_feature.h"
#include "features/settings/settings_feature.h"
#include "features/shift/shift_feature.h"
#include "kit/dialogs/dialog_route.h"
#include "support/screenshot.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

// The registries the features fill are static and outlive a test, so they are cleared both before
// and after each one. A test therefore starts with no shift screens and adds them itself through
// registerShift.
class MenuReports : public RestaurantFixture {
protected:
    MenuReports() { unregisterShift(); }
    // The wrapper goes first, while the window and the scope of the base fixture still exist, and
    // the events are settled so that deferred deletions run before the registries are emptied.
    // When a test has already deleted the wrapper and nulled the pointer, the delete does nothing.
    ~MenuReports() override
    {
        delete wrapper;
        KitWindow::settleEvents();
        unregisterShift();
    }
    // Also runs from the constructor, before the test has registered anything, so it must stay
    // harmless on empty registries.
    static void unregisterShift()
    {
        HomePages::resetForTests();
        ScreenRegistry::resetForTests();
        OthersDesktopScreen::resetSubScreensForTests();
        getIt.unregister<LocalShiftReportBuilder>();
    }
    // Keeps the wrapper in the member so that the destructor can delete it. The returned menu is
    // reached through that wrapper, so fetch it again after the wrapper is replaced.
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
    // The unregistered pass has to come first: nothing inside the loop takes the registration
    // back, so the reverse order would run both passes with the shift screens present.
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
            // Button names are numbered from 1 and the loop ends at the first number that is not
            // found. With the three expected titles it asks for 1 to 4 and stops at 4; a gap in
            // the numbering would hide the buttons after it.
            for (int i = 1; auto* button = reports->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_%1").arg(i)); ++i)
                titles << button->text();
            EXPECT_EQ(titles, QStringList({QStringLiteral("Борлуулалтын тайлан"), QStringLiteral("Ээлж хаалтын тайлан"),
                                           QStringLiteral("Төлбөрийн төрөл")}));
        }

        menu->updateScreen(RestaurantScreen::shift);
        KitWindow::settleEvents();
        ASSERT_NE(menu->currentContent(), nullptr);
        EXPECT_EQ(qobject_cast<ShiftMainDesktopScreen*>(menu->currentContent()) != nullptr, registered);

        // Going back through the wrapper must also reset the menu's own idea of its current
        // screen, which the next line checks.
        wrapper->showMainMenu();
        EXPECT_EQ(menu->currentScreen(), RestaurantScreen::main);
        // openMenu overwrites the pointer in the next pass, so the old wrapper is deleted here.
        // Nulling it keeps the destructor from deleting it again after the last pass.
        delete wrapper;
        wrapper = nullptr;
        KitWindow::settleEvents();
    }
}

// Builds an event in the shape the restaurant service takes. The ret value names the target of a
// menu command and stays a default Value for log_out, which has none.
ValueMap command(const char* name, Value ret = Value())
{
    ValueMap map;
    map.insert(QStringLiteral("template"), Value("restaurant"));
    map.insert(QStringLiteral("command"), Value(name));
    map.insert(QStringLiteral("ret"), ret);
    return map;
}

TEST_F(MenuReports, TheLogOutLinkTheInformationEntryTheRegisterAndTheCommandsOpenRealScreens)
{
    setActivity(QStringLiteral("RESTAURANT"));
    registerShift(scope);
    registerOthers(scope);
    registerSettings(scope);
    RestaurantMainMenu* menu = openMenu();
    // Gives the whole top dialog as a plain widget, or null when none is open, so callers assert
    // on it before searching inside.
    const auto topContent = [this]() -> QWidget* {
        DialogRoute* top = window.dialogs.topDialog();
        return top ? static_cast<QWidget*>(top) : nullptr;
    };
    // Closes all open dialogs, not just the top one, and settles the events so that the next
    // topContent call cannot find a dialog left by the previous step.
    const auto closeTop = [this] {
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        KitWindow::settleEvents();
    };

    // "Байгууллагын мэдээлэл": the company information screen, not a stand-in.
    menu->updateScreen(RestaurantScreen::info);
    KitWindow::settleEvents();
    ASSERT_NE(menu->currentContent(), nullptr);
    EXPECT_NE(qobject_cast<InfoDesktopScreen*>(menu->currentContent()), nullptr);
    EXPECT_EQ(menu->currentContent()->findChild<UnbuiltScreen*>(), nullptr);
    saveScreenshot(*wrapper, QStringLiteral("restaurant_menu_info"));

    // "Бүртгэл": the sale feature's catalogue pages, each in its frame.
    menu->updateScreen(RestaurantScreen::register_);
    KitWindow::settleEvents();
    auto* register_ = qobject_cast<RestaurantRegisterDesktopScreen*>(menu->currentContent());
    ASSERT_NE(register_, nullptr);
    EXPECT_EQ(register_->findChild<UnbuiltScreen*>(), nullptr);
    // The categories page is shown without a tap. The entry buttons count from 0, so index 1 below
    // is the services page and index 2 the products page.
    EXPECT_NE(qobject_cast<QirCategoryPage*>(register_->currentPage()), nullptr);
    saveScreenshot(*wrapper, QStringLiteral("restaurant_register_categories"));
    tap(register_->entryButtons()[1]);
    EXPECT_NE(qobject_cast<QirServicePage*>(register_->currentPage()), nullptr);
    tap(register_->entryButtons()[2]);
    EXPECT_NE(qobject_cast<QirProductPage*>(register_->currentPage()), nullptr);
    saveScreenshot(*wrapper, QStringLiteral("restaurant_register_products"));

    // The log-out link: the sign-out dialog.
    wrapper->showMainMenu();
    KitWindow::settleEvents();
    tap(menu->findChild<QPushButton*>(QStringLiteral("restaurantMenuLogOut")));
    ASSERT_NE(topContent(), nullptr);
    EXPECT_NE(topContent()->findChild<DefaultSystemLogout*>(), nullptr);
    saveScreenshot(window.window, QStringLiteral("restaurant_menu_logout"));
    closeTop();

    // The commands of the restaurant template.
    struct Case {
        const char* what;
        ValueMap event;
        std::function<bool(QWidget*)> shows;
    };
    const Case cases[] = {
        {"log_out", command("log_out"), [](QWidget* w) { return w->findChild<DefaultSystemLogout*>() != nullptr; }},
        {"help", command("menu", Value("help")), [](QWidget* w) { return w->findChild<InfoDesktopScreen*>() != nullptr; }},
        {"report", command("menu", Value("report")), [](QWidget* w) { return w->findChild<ReportDesktopScreen*>() != nullptr; }},
        {"settings", command("menu", Value("settings")), [](QWidget* w) { return w->findChild<UnbuiltScreen*>() == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event goes straight to the service, with no menu entry tapped, and the dialog is
        // looked for only after the events have settled.
        restaurant->onEvent(c.event);
        KitWindow::settleEvents();
        QWidget* shown = topContent();
        // Must be an assertion that stops the test, since the predicate and findChild below
        // dereference the widget.
        ASSERT_NE(shown, nullptr) << "a dialog opens";
        EXPECT_TRUE(c.shows(shown));
        EXPECT_EQ(shown->findChild<UnbuiltScreen*>(), nullptr);
        saveScreenshot(window.window, QStringLiteral("restaurant_command_") + QString::fromLatin1(c.what));
        closeTop();
    }
}

} // namespace

} // namespace zarv::restaurant
