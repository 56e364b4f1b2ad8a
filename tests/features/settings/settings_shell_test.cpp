// The settings shell and the terminal-link page: the desktop menu with its pages, automation
// identifiers and two ways back, the feature's place in the Others tab and the router, the
// mobile profile and settings menu, and the D135 page with its terminal form.
#include "backend/settings/storage_settings.h"
#include "features/home/home_feature.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "features/settings/presentation/payment_config_desktop_screen.h"
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/qir_link_config.h"
#include "features/settings/presentation/settings_desktop_screen.h"
#include "features/settings/presentation/settings_mobile_screens.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/settings_feature.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_input_field.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"

#include "settings_fixture.h"
#include "support/tooltips.h"

#include <QLineEdit>

namespace zarv::test {
namespace {

// Adds the settings feature to freshly emptied page registries and puts a plain page at the bottom
// of the navigator. Tests either embed a page in the window through placed() or open it as a
// route, and tell the two apart by the navigator's depth.
class SettingsShellTest : public SettingsFixture {
protected:
    SettingsShellTest()
    {
        // The registries are static and outlive a test, so entries left by an earlier one are
        // cleared before the feature registers. Resetting after registerSettings would wipe the
        // pages under test.
        ScreenRegistry::resetForTests();
        HomePages::resetForTests();
        OthersDesktopScreen::resetSubScreensForTests();
        registerSettings(scope);
        // The base page lies under whatever a test opens, so a back tap has a page to return to.
        // The push is started without waiting for its result.
        startDetached(navigator->push(new QWidget, std::nullopt), QStringLiteral("base page"));
        settle();
    }
    ~SettingsShellTest() override
    {
        // Clearing again on the way out keeps this fixture's pages from showing up in tests that
        // use the same registries without resetting them.
        ScreenRegistry::resetForTests();
        HomePages::resetForTests();
    }
    void storePaymentConfig(const PaymentConfigModel& config)
    {
        // The record is put straight into the box, past the notifier, so the notifier has to be
        // told to load it again on the next line.
        ASSERT_TRUE(service().paymentConfigBox()->put(BoxKey(QStringLiteral("payment_config")), config).ok());
        scope.read(settingsNotifierProvider).loadPaymentConfig();
    }
    template<typename W>
    W* placed(W* widget, QSize size = QSize(1280, 800))
    {
        // Setting a parent hides a Qt widget, so show() must come after it. The window then owns
        // the widget, but a test may delete it earlier, which also takes it off the window's list
        // of children.
        widget->setParent(&kit.window);
        widget->resize(size);
        widget->show();
        settle();
        return widget;
    }
};

TEST_F(SettingsShellTest, EveryMenuEntryReadsWholeInANarrowMenu)
{
    // The menu is a quarter of the window: about 256 px at 1024 x 768.
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        const QString shot = QStringLiteral("settings_menu_%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(shot.toStdString());
        // The shell is freed at the end of each pass, so the second size starts with a new one and
        // not with a resized one.
        std::unique_ptr<SettingsDesktopScreen> shell(placed(new SettingsDesktopScreen(scope, [] {}), size));
        EXPECT_TRUE(eventually([&] { return checksDone(shell.get()); }));
        // The chosen entry is bold, and so wider: the payment entry is looked at both ways.
        shell->select(1);
        settle();
        saveScreenshot(*shell, shot + QStringLiteral("_payment"));
        shell->select(0);
        settle();
        for (QPushButton* button : shell->menuEntries()) {
            auto* entry = qobject_cast<SettingsMenuEntry*>(button);
            ASSERT_NE(entry, nullptr);
            SCOPED_TRACE(entry->text().toStdString());
            // Drawn whole (on two lines where one is too short), and inside the entry.
            EXPECT_EQ(entry->shownText(), entry->text());
            // Measures the text as it would be wrapped into the text area. The rectangle may grow
            // taller than that area when a second line is needed, so its height is held against
            // the whole entry, while its right edge must stay within the text area.
            const QRect drawn = entry->fontMetrics().boundingRect(entry->textArea(), int(Qt::TextWordWrap | Qt::AlignVCenter),
                                                                  entry->shownText());
            EXPECT_TRUE(entry->rect().contains(drawn)) << drawn.width() << "x" << drawn.height();
            EXPECT_LE(drawn.right(), entry->textArea().right());
            // Just the payment entry is measured in its chosen state too. The selection then goes
            // back to the first entry, so the entries after it are measured under the same
            // conditions as those before.
            if (entry == shell->menuEntries()[1]) {
                shell->select(1);
                settle();
                EXPECT_EQ(entry->shownText(), entry->text()) << "chosen";
                shell->select(0);
                settle();
            }
        }
        EXPECT_EQ(idTooltips(shell.get()), QStringList());
        saveScreenshot(*shell, shot);
    }
}

TEST_F(SettingsShellTest, TheDesktopMenuHasThreeEntriesWithTheirIdsAndOpensOnThePrinters)
{
    auto* shell = placed(new SettingsDesktopScreen(scope, [] {}));
    EXPECT_TRUE(eventually([&] { return checksDone(shell); }));
    ASSERT_EQ(shell->menuEntries().size(), 3);
    QStringList labels;
    for (QPushButton* entry : shell->menuEntries())
        labels << entry->text();
    EXPECT_EQ(labels, (QStringList{"Хэвлэгчийн тохиргоо", "Төлбөрийн хэлбэрийн тохиргоо", "Бусад"}));
    // The identifiers count from 1 and the list from 0, so the entry at index 2 ends in 3.
    EXPECT_EQ(shell->menuEntries()[2]->objectName(), QStringLiteral("settings_button_sidebar_item_3"));
    EXPECT_EQ(shell->backButton()->objectName(), QStringLiteral("settings_button_back_button"));
    EXPECT_EQ(shell->backButton()->toolTip(), QStringLiteral("Буцах"));
    EXPECT_EQ(shell->searchField()->objectName(), QStringLiteral("settings_input_search"));
    EXPECT_EQ(shell->searchField()->hintText(), QStringLiteral("Хайлт"));
    auto* title = shell->findChild<QLabel*>(QStringLiteral("settings_text_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Тохиргоо"));
    // Nothing has been selected yet: the first entry, the printers, is what the shell opens with.
    // The page, the position and the entry's "selected" property must agree on it.
    EXPECT_EQ(shell->selectedPosition(), 0);
    EXPECT_NE(qobject_cast<PrinterDesktopScreen*>(shell->page()), nullptr);
    EXPECT_TRUE(shell->menuEntries()[0]->property("selected").toBool());
    saveScreenshot(*shell, QStringLiteral("settings_shell_desktop"));

    tap(shell->menuEntries()[1]);
    EXPECT_EQ(shell->selectedPosition(), 1);
    EXPECT_NE(qobject_cast<PaymentConfigDesktopScreen*>(shell->page()), nullptr);
    EXPECT_FALSE(shell->menuEntries()[0]->property("selected").toBool());
    // Going back to the first entry must bring a printer page again, whatever became of the one
    // shown before.
    tap(shell->menuEntries()[0]);
    EXPECT_NE(qobject_cast<PrinterDesktopScreen*>(shell->page()), nullptr) << "built anew";

    // The search narrows the menu by label: "Бус" begins "Бусад", so the third entry stays, while
    // "Хэвлэгчийн тохиргоо" does not contain it and is hidden.
    typeText(shell->searchField()->lineEdit(), QStringLiteral("Бус"));
    EXPECT_FALSE(shell->menuEntries()[0]->isVisible());
    EXPECT_TRUE(shell->menuEntries()[2]->isVisible());
    delete shell;
}

TEST_F(SettingsShellTest, BackCallsTheCallbackWhenGivenAndOtherwiseClosesTheRoute)
{
    int backs = 0;
    auto* embedded = placed(new SettingsDesktopScreen(scope, [&backs] { ++backs; }));
    // The embedded shell is a child of the window and not a route, so the depth taken here does
    // not count it. The same number serves below as the depth to return to once the routed shell
    // has closed.
    const int depth = navigator->depth();
    tap(embedded->backButton());
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(navigator->depth(), depth) << "no route closed";
    delete embedded;

    // Opened by its route name, the shell gets no callback from this test, so its back button has
    // to close the route itself.
    navigator->openNamed(ZarvRouter::nameOf(ZarvRoutes::settingsDesktop));
    settle();
    auto* routed = qobject_cast<SettingsDesktopScreen*>(navigator->top());
    ASSERT_NE(routed, nullptr);
    tap(routed->backButton());
    settle();
    EXPECT_EQ(navigator->depth(), depth);
    EXPECT_EQ(qobject_cast<SettingsDesktopScreen*>(navigator->top()), nullptr);
}

TEST_F(SettingsShellTest, TheOthersTabAndTheRestaurantMenuTakeTheShellFromTheRegistry)
{
    // The entry comes from registerSettings in the fixture. The Others tab finds the shell through
    // this registry, so without it there would be no settings page for the tab to show.
    ASSERT_NE(ScreenRegistry::subScreen(Screen::settings), nullptr);
    auto* others = placed(new OthersDesktopScreen(scope, true, OthersDesktopScreen::Reach::none));
    others->showPrintConfigPage(); // "Холболтын тохиргоо"
    settle();
    auto* shell = qobject_cast<SettingsDesktopScreen*>(others->content());
    ASSERT_NE(shell, nullptr);
    // The search stops at direct children, so a placeholder nested deeper inside one of the
    // shell's own pages would not count here.
    EXPECT_EQ(others->content()->findChild<UnbuiltScreen*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    // Inside the tab the back button leads to the tab's own main screen; the shell is embedded
    // here and is not a route of its own.
    tap(shell->backButton());
    EXPECT_EQ(others->currentScreen(), Screen::main);
    delete others;
}

TEST_F(SettingsShellTest, TheMobileProfileShowsTheDeveloperRowOnlyWhileOnAndLeadsToTheMenu)
{
    ASSERT_TRUE(HomePages::hasPage(HomePage::mobileProfile));
    // The registry hands out pages by key, so the cast is what proves that the mobile profile
    // screen was registered under this one.
    auto* profile = qobject_cast<MobileProfileScreen*>(
        placed(HomePages::create(HomePage::mobileProfile, scope, HomePageContext{}, nullptr), QSize(420, 800)));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->devModeRow(), nullptr);
    ASSERT_NE(profile->versionLabel(), nullptr);
    EXPECT_TRUE(profile->versionLabel()->text().startsWith(QStringLiteral("Хувилбар "))) << profile->versionLabel()->text().toStdString();
    EXPECT_NE(profile->signOutRow(), nullptr);

    runTask(enableDevMode());
    EXPECT_EQ(profile->devModeRow(), nullptr) << "the screen does not watch the flag";
    // The row is decided while the screen is being built, so a change of the flag shows after a
    // rebuild and not before.
    profile->rebuild();
    ASSERT_NE(profile->devModeRow(), nullptr);
    settle();
    saveScreenshot(*profile, QStringLiteral("settings_mobile_profile"));
    tap(profile->devModeRow());
    // Tapping the row switches the mode off and takes the row away, but not before the tap
    // returns, so the test waits for it to go.
    ASSERT_TRUE(eventually([&] { return profile->devModeRow() == nullptr; }));
    // A read that fails counts as on through valueOr(true), so this line fails on a read error as
    // well as on a flag left set.
    EXPECT_FALSE(inDevMode().valueOr(true));

    tap(profile->settingsRow());
    settle();
    // The settings row pushes the menu as a route, so it is looked for on top of the navigator and
    // not inside the profile.
    auto* menu = qobject_cast<SettingsMobileMenuScreen*>(navigator->top());
    ASSERT_NE(menu, nullptr);
    QStringList ids;
    for (QPushButton* entry : menu->entries())
        ids << entry->objectName();
    EXPECT_EQ(ids, (QStringList{"settings_button_payment_config", "settings_button_printer_config",
                                "settings_button_other_config", "settings_button_display_test"}));
    navigator->resize(420, 800);
    saveScreenshot(*menu, QStringLiteral("settings_mobile_menu"));
    // Index 1 is the printer entry in the order checked above. On mobile it opens the same printer
    // screen as the desktop menu.
    tap(menu->entries()[1]);
    settle();
    EXPECT_NE(qobject_cast<PrinterDesktopScreen*>(navigator->top()), nullptr);
    delete profile;
}

TEST_F(SettingsShellTest, TheSubScreenFrameShowsItsBackButtonOnlyWhenAskedAndItClosesOnePage)
{
    SettingsSubScreenWrapper plain(QStringLiteral("Хэвлэгч"), new QLabel(QStringLiteral("body")), BackButton::hidden);
    EXPECT_EQ(plain.backButton(), nullptr);
    EXPECT_EQ(plain.titleLabel()->text(), QStringLiteral("Хэвлэгч"));

    // Depths are compared with this starting value, so the test does not depend on how many pages
    // the fixture has pushed. Two pushes give depth + 2, and one back tap must leave depth + 1
    // with the first page on top; a button that closed everything would fall below that.
    const int depth = navigator->depth();
    auto* first = new SettingsSubScreenWrapper(QStringLiteral("A"), new QLabel, BackButton::shown);
    auto* second = new SettingsSubScreenWrapper(QStringLiteral("B"), new QLabel, BackButton::shown);
    startDetached(ZarvRouter::push(first), QStringLiteral("first"));
    startDetached(ZarvRouter::push(second), QStringLiteral("second"));
    settle();
    ASSERT_EQ(navigator->depth(), depth + 2);
    tap(second->backButton());
    settle();
    EXPECT_EQ(navigator->depth(), depth + 1);
    EXPECT_EQ(navigator->top(), first);
}

TEST_F(SettingsShellTest, TheTerminalLinkPageReadsTheConfigurationAndTheFormStoresTheTerminal)
{
    auto* link = placed(new QirLinkConfig(scope), QSize(900, 700));
    ASSERT_TRUE(eventually([&] { return checksDone(link); }));
    EXPECT_EQ(link->bluetoothRow()->title(), QStringLiteral("D135 Connection"));
    EXPECT_EQ(link->bluetoothRow()->subtitle(), QStringLiteral("Bluetooth"));
    // With no terminal stored the subtitle ends after the word and its space. A stored terminal
    // adds ": - " and its id, as in "QIR terminal : - T1", and an empty id leaves that last part
    // blank.
    EXPECT_EQ(link->terminalRow()->subtitle(), QStringLiteral("QIR terminal "));
    EXPECT_EQ(link->bluetoothRow()->badgeText(), ConfigStatusBar::notConnectedText());
    EXPECT_EQ(link->terminalRow()->badgeText(), ConfigStatusBar::notConnectedText());

    PaymentConfigModel config;
    config.terminal = TerminalModel{QStringLiteral("T1"), std::nullopt};
    config.bluetoothDevice = QStringLiteral("AA:BB:CC");
    storePaymentConfig(config);
    // The old row may be gone after the tap, so this pointer is compared by address and must not
    // be followed.
    const ConfigStatusBar* before = link->bluetoothRow();
    tap(link->checkButton()); // "Холболт шалгах"
    EXPECT_NE(link->bluetoothRow(), before) << "drawn anew, with a fresh check";
    ASSERT_TRUE(eventually([&] { return checksDone(link); }));
    EXPECT_EQ(link->terminalRow()->subtitle(), QStringLiteral("QIR terminal : - T1"));
    EXPECT_EQ(link->bluetoothRow()->badgeText(), ConfigStatusBar::connectedText());
    EXPECT_EQ(link->terminalRow()->badgeText(), ConfigStatusBar::connectedText());
    saveScreenshot(*link, QStringLiteral("settings_terminal_link"));

    // The second round takes the opposite case: a device name without a Bluetooth address, and a
    // terminal whose id is empty. The name alone is enough for the subtitle, whereas a terminal
    // record with an empty id still counts as not connected.
    config.deviceName = QStringLiteral("D135-Kassa");
    config.bluetoothDevice.reset();
    config.terminal = TerminalModel{QString(), std::nullopt};
    storePaymentConfig(config);
    link->redraw();
    ASSERT_TRUE(eventually([&] { return checksDone(link); }));
    EXPECT_EQ(link->bluetoothRow()->subtitle(), QStringLiteral("D135-Kassa"));
    EXPECT_EQ(link->terminalRow()->subtitle(), QStringLiteral("QIR terminal : - "));
    EXPECT_EQ(link->terminalRow()->badgeText(), ConfigStatusBar::notConnectedText());

    tap(link->terminalEntry());
    TerminalInitWidget* form = nullptr;
    ASSERT_TRUE(eventually([&] {
        // The dialog opens some time after the tap, so each poll asks for the top dialog anew and
        // leaves form null until the widget is there.
        form = topDialog() ? topDialog()->findChild<TerminalInitWidget*>() : nullptr;
        return form != nullptr;
    }));
    DialogWindow::settle(topDialog());
    EXPECT_EQ(form->terminalIdField()->text(), QString()) << "empty at every opening";
    QPushButton* saveButton = nullptr;
    // The save button belongs to the dialog around the form, so it is searched for by its label in
    // the whole dialog.
    for (QPushButton* button : topDialog()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Хадгалах"))
            saveButton = button;
    ASSERT_NE(saveButton, nullptr);
    tap(saveButton);
    // The refusal is expected as soon as the tap returns, without waiting. An empty id must
    // neither close the dialog nor reach the store.
    EXPECT_EQ(toasts().last(), TerminalInitWidget::emptyIdMessage());
    EXPECT_NE(topDialog(), nullptr) << "refused: the form stays";

    // The blanks around the id are there on purpose: " T9 " must be stored as "T9".
    typeText(form->terminalIdField()->lineEdit(), QStringLiteral(" T9 "));
    typeText(form->trcField()->lineEdit(), QStringLiteral("R2"));
    tap(saveButton);
    // The dialog closes after a successful save, so waiting for that ensures the record can be
    // read. The form and the save button go with the dialog and must not be used below.
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    // Read through the payment service and not from the form. The device name set earlier must
    // survive, which shows that the form changes the terminal inside the existing configuration
    // and does not write a new one.
    const PaymentConfigModel stored = payments->paymentConfig();
    ASSERT_TRUE(stored.terminal);
    EXPECT_EQ(stored.terminal->terminal_id, std::optional<QString>(QStringLiteral("T9")));
    EXPECT_EQ(stored.terminal->trc, std::optional<QString>(QStringLiteral("R2")));
    EXPECT_EQ(stored.deviceName, std::optional<QString>(QStringLiteral("D135-Kassa"))) << "the rest kept";
    // The page redraws by itself after the save; the test does not call redraw(). The row is
    // tested for null first, because a page without rows would pass checksDone.
    ASSERT_TRUE(eventually([&] { return link->terminalRow() && checksDone(link); }));
    EXPECT_EQ(link->terminalRow()->subtitle(), QStringLiteral("QIR terminal : - T9"));
    EXPECT_EQ(link->terminalRow()->badgeText(), ConfigStatusBar::connectedText());
    delete link;
}

} // namespace
} // namespace zarv::test
