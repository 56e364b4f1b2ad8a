// The customer-display test page over the real customer-display facade with one screen
// attached, and the e-receipt QR switch over the real store.

#include "backend/customer_display/zarvpos_secondary_display.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "features/settings/presentation/secondary_display_test_screen.h"
#include "kit/controls/default_check_button.h"

#include "settings_fixture.h"
#include "support/display_support.h"
#include "support/run_task.h"

#include <QPushButton>

namespace zarv::test {

// The members are built in the order they are declared, so screens and windows must stand before
// display, whose adapters are made from both. The fixture keeps its own handles to the two doubles
// for as long as the test runs.
class DisplayTestPageTest : public SettingsFixture {
protected:
    DisplayTestPageTest()
        : screens(std::make_shared<FakeScreens>(1)),
          windows(std::make_shared<ChildProcessWindows>(QStringLiteral("/nonexistent/customer-display"))),
          display(ZarvposSecondaryDisplay::desktopAdapters(windows, screens))
    {
    }
    // Disposing is asynchronous, so the task is run to its end here, while the members and the
    // base's window still exist.
    ~DisplayTestPageTest() override { runTask(display.dispose()); }

    SecondaryDisplayTestScreen* openPage()
    {
        // The window owns the page as its parent, but the page is given a pointer to display,
        // which dies before the base's window. That is why the tests delete the page themselves at
        // the end.
        auto* page = new SecondaryDisplayTestScreen(&display, &kit.window);
        page->resize(600, 1100);
        page->show();
        return page;
    }

    std::shared_ptr<FakeScreens> screens;
    std::shared_ptr<ChildProcessWindows> windows;
    ZarvposSecondaryDisplay display;
};

TEST_F(DisplayTestPageTest, WithOneScreenTheStartFailsAndOnlyTheRestartStaysEnabled)
{
    SecondaryDisplayTestScreen* page = openPage();
    // Nothing here calls initialize: the page starts the display by itself, and the test polls the
    // status text until that attempt has ended.
    ASSERT_TRUE(eventually([&] { return page->statusText() == QStringLiteral("❌ Эхлүүлэх амжилтгүй"); })) << page->statusText().toStdString();
    EXPECT_FALSE(page->isInitialized());
    EXPECT_FALSE(page->isAvailable());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Хоёрдогч дэлгэц эхлүүлэхэд алдаа гарлаа"))) << toasts().join('|').toStdString();
    EXPECT_EQ(page->statusCard()->property("tone").toString(), QStringLiteral("red"));
    ASSERT_EQ(page->buttons().size(), 6);
    // Each button's state is compared with whether it is the restart button, so one loop expects
    // true once and false for the other five.
    for (QPushButton* button : page->buttons())
        EXPECT_EQ(button->isEnabled(), button == page->restartButton()) << button->text().toStdString();
    EXPECT_TRUE(page->displays().isEmpty()) << "the list waits for the refresh button";
    EXPECT_FALSE(page->currentState().has_value());
    EXPECT_EQ(page->listenerCount(), 0);
    settle();
    saveScreenshot(*page, QStringLiteral("secondary_display_test"));

    // The refresh button reads the screens the display reports.
    runTask(page->refreshDisplays());
    // One entry, because the fixture built FakeScreens with 1.
    ASSERT_EQ(page->displays().size(), 1);
    EXPECT_TRUE(page->displays().first().isPrimary);

    // A restart comes to the same end.
    dropToasts();
    runTask(page->initialize());
    EXPECT_EQ(page->statusText(), QStringLiteral("❌ Эхлүүлэх амжилтгүй"));
    delete page;

    // Leaving the page leaves the customer display as it was: it is not disposed.
    EXPECT_NO_THROW(runTask(display.getDisplays()));
}

TEST_F(DisplayTestPageTest, TheEReceiptQrSwitchStoresItsValue)
{
    SecondaryDisplayTestScreen* page = openPage();
    ASSERT_TRUE(eventually([&] { return page->statusText() == QStringLiteral("❌ Эхлүүлэх амжилтгүй"); }));
    EXPECT_FALSE(page->ebarimtSwitch()->value()) << "absent counts as off";
    runTask(page->setEbarimtQrOnSecondDisplay(true));
    // The value is read back from the configuration box and not just from the switch, so a switch
    // that moved without storing would fail here.
    EXPECT_EQ(readStoredFlag(service().configBox(), SettingsKey::ebarimtQrOnSecondDisplay).value(), std::optional<bool>(true));
    EXPECT_TRUE(page->ebarimtSwitch()->value());
    runTask(page->setEbarimtQrOnSecondDisplay(false));
    // Switching off stores an explicit false. An absent record would read as an empty optional and
    // fail this comparison, although the switch shows both as off.
    EXPECT_EQ(readStoredFlag(service().configBox(), SettingsKey::ebarimtQrOnSecondDisplay).value(), std::optional<bool>(false));
    EXPECT_FALSE(page->ebarimtSwitch()->value());
    delete page;
}

TEST_F(DisplayTestPageTest, TheSampleCartHasItsThreeLines)
{
    // The cart comes from a static function, so this test opens no page and starts no display.
    const CartData cart = SecondaryDisplayTestScreen::sampleCart();
    ASSERT_EQ(cart.items.size(), 3);
    EXPECT_EQ(cart.total, 53000);
    EXPECT_EQ(cart.discount, 2000);
    EXPECT_EQ(cart.tax, 5300);
    EXPECT_EQ(cart.items[2].name, QStringLiteral("Барааны нэр 3"));
    EXPECT_EQ(cart.items[2].total, 15000);
}

} // namespace zarv::test
