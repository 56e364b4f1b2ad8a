// The payment settings: banks and their devices, the Pass and IPPOS sections, the other-card
// switch and the payment settings page with its own navigator, over the real store.

#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "features/settings/domain/payment_config_desktop_state.h"
#include "features/settings/presentation/card_payment_config_screen.h"
#include "features/settings/presentation/payment_config_desktop_screen.h"
#include "features/settings/presentation/payment_types_screen.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include "settings_fixture.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace zarv::test {

namespace {

// The name is read as UTF-8 because the tests pass Cyrillic text. The number is plain digits and
// later serves as the box key.
BankListModel storedBankOf(const char* name, const char* number, bool selected, bool device = false)
{
    BankListModel b;
    b.name = QString::fromUtf8(name);
    b.mbBankNo = QString::fromLatin1(number);
    b.isSelected = selected;
    b.IsDeviceConnected = device;
    return b;
}

} // namespace

// Puts bank records into the real bank box, opens the card settings page over them and compares
// three views after each action: the page's widgets, the stored records and the payment
// configuration. The page's actions are coroutines, so the tests run them to their end with
// runTask and call settle before looking at the widgets.
class PaymentSettingsTest : public SettingsFixture {
protected:
    // Records are keyed by bank number, so each one needs a number, and a repeated number would
    // replace the earlier record.
    void storeBanks(const QList<BankListModel>& banks)
    {
        for (const BankListModel& b : banks)
            ASSERT_TRUE(service().bankListBox()->put(BoxKey(*b.mbBankNo), b).ok());
    }
    // Reads the box and not the page, so it shows what was really saved. An unknown number gives a
    // default-constructed model instead of a failure.
    BankListModel stored(const char* number)
    {
        return service().bankListBox()->get(BoxKey(QString::fromLatin1(number))).value_or(BankListModel{});
    }
    CardPaymentConfigScreen* openCard()
    {
        // Assigning a new state destroys the previous one, which an earlier page was given by
        // reference. A test that calls this twice must delete the first page before the second
        // call.
        state = std::make_unique<PaymentConfigDesktopState>(sharedService());
        auto* page = new CardPaymentConfigScreen(scope, *state, false, &kit.window);
        page->resize(900, 700);
        page->show();
        settle();
        return page;
    }
    // Looks a tile up by bank number, because its position changes with the selection. It gives
    // null for a bank outside the main tiles, and callers use the result at once, so they ask only
    // for 05 and 15.
    BankTile* tileOf(CardPaymentConfigScreen* page, const char* number)
    {
        for (BankTile* tile : page->mainBankTiles())
            if (tile->bank().mbBankNo == QString::fromLatin1(number))
                return tile;
        return nullptr;
    }
    PaymentConfigModel config() { return payments->paymentConfig(); }

    // Owned by the fixture, so it outlives a page that the test deletes in its own body.
    std::unique_ptr<PaymentConfigDesktopState> state;
};

TEST_F(PaymentSettingsTest, MainBanksComeSelectedFirstAndTheirSectionsFollowSelectionAndDevice)
{
    // Four banks, of which only 05 and 15 become main tiles. 34 and 30 belong to the other banks,
    // so two tiles are expected below.
    storeBanks({storedBankOf("Хаан банк", "05", true, true), storedBankOf("Голомт банк", "15", true, false), storedBankOf("Төрийн банк", "34", true),
                storedBankOf("Капитрон", "30", false)});
    CardPaymentConfigScreen* page = openCard();
    ASSERT_EQ(page->mainBankTiles().size(), 2);
    EXPECT_TRUE(page->isPassSectionShown()) << "bank 05 selected";
    EXPECT_FALSE(page->isIpposSectionShown()) << "bank 15 selected but its device is not connected";
    // The flag and the widget are checked separately: the first is the page's decision, the second
    // whether it reached the screen.
    EXPECT_TRUE(page->passSection()->isVisible());
    EXPECT_FALSE(page->ipposSection()->isVisible());
    saveScreenshot(*page, QStringLiteral("card_payment_config"));

    // Deselecting 05 clears its device flag and hides the Pass section.
    runTask(page->toggleBank(tileOf(page, "05")->bank()));
    settle();
    EXPECT_FALSE(stored("05").isSelected);
    EXPECT_FALSE(stored("05").IsDeviceConnected);
    EXPECT_FALSE(page->isPassSectionShown());
    EXPECT_FALSE(page->passSection()->isVisible());
    EXPECT_EQ(page->mainBankTiles().first()->bank().mbBankNo, QStringLiteral("15")) << "selected banks first";
    // Its checkbox cannot be ticked while the bank is not selected.
    runTask(page->setDeviceConnected(tileOf(page, "05")->bank(), true));
    EXPECT_FALSE(stored("05").IsDeviceConnected);

    // Connecting the device of 15 shows the IPPOS section.
    runTask(page->setDeviceConnected(tileOf(page, "15")->bank(), true));
    settle();
    EXPECT_TRUE(stored("15").IsDeviceConnected);
    EXPECT_TRUE(page->isIpposSectionShown());
    EXPECT_TRUE(page->ipposSection()->isVisible());
    // The bank list readers hear of the change.
    const QList<BankListModel> read = scope.read(bankListProvider).state();
    // All four banks are counted, so the provider covers the main and the other banks alike.
    ASSERT_EQ(read.size(), 4);
    delete page;
}

TEST_F(PaymentSettingsTest, AChosenOtherBankOpensTheListWhereItIsChosenOrLetGo)
{
    storeBanks({storedBankOf("Төрийн банк", "34", true), storedBankOf("Капитрон", "30", false)});
    CardPaymentConfigScreen* page = openCard();
    // Searches the row at each call, so later checks see the current cards and not the ones from
    // before a change. Only selected banks have a card here: 34 does and 30 does not, hence one.
    const auto chips = [&] { return page->otherBanksRow()->findChildren<QWidget*>(QStringLiteral("otherBankCard")); };
    ASSERT_EQ(chips().size(), 1);
    QWidget* chip = chips().first();
    EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(chip, Qt::LeftButton);
    settle();
    auto* button = qobject_cast<QAbstractButton*>(chip);
    EXPECT_EQ(button ? button->text() : QString(), QStringLiteral("Төрийн банк"));
    ASSERT_NE(topDialog(), nullptr) << "the chosen bank looks pressable: a tap opens the other banks";
    const auto* title = topDialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Бусад банкууд"));
    const QList<BankTile*> tiles = topDialog()->findChildren<BankTile*>();
    // The dialog lists both other banks, chosen or not, while the row on the page shows only the
    // chosen one.
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles.first()->bank().mbBankNo, QStringLiteral("34")) << "the chosen bank first";
    // Let go there, it leaves the row behind.
    QTest::mouseClick(tiles.first(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(stored("34").isSelected);
    EXPECT_TRUE(chips().isEmpty());
    delete page;
}

TEST_F(PaymentSettingsTest, ABankRecordThatCannotBeStoredKeepsItsStoredFlagsAndSaysSo)
{
    storeBanks({storedBankOf("Хаан банк", "05", true, true)});
    CardPaymentConfigScreen* page = openCard();
    // Copied while the box is still open, so the toggle has a valid record to work on after the
    // close.
    BankListModel b = page->mainBankTiles().first()->bank();
    // With the box closed, the write inside toggleBank fails, which stands for a record that
    // cannot be stored.
    service().bankListBox()->close();
    runTask(page->toggleBank(b));
    settle();
    EXPECT_TRUE(toasts().contains(CardPaymentConfigScreen::bankErrorMessage())) << toasts().join('|').toStdString();
    EXPECT_TRUE(page->isPassSectionShown()) << "the section follows what is stored";
    delete page;
}

TEST_F(PaymentSettingsTest, TheOtherCardSwitchIsOffUntilStoredAndStoresTheNewValue)
{
    CardPaymentConfigScreen* page = openCard();
    EXPECT_TRUE(page->mainBankTiles().isEmpty());
    // No flag has been stored yet, and the switch shows that as off.
    EXPECT_FALSE(page->otherCardSwitch()->value());
    runTask(page->setOtherCardEnabled(true));
    // The outer value() unwraps the read and the inner optional tells "never stored" from a stored
    // value. After switching off, the flag must therefore be a stored false and not absent.
    EXPECT_EQ(readStoredFlag(service().configBox(), SettingsKey::otherCardEnabled).value(), std::optional<bool>(true));
    EXPECT_TRUE(page->otherCardSwitch()->value());
    runTask(page->setOtherCardEnabled(false));
    EXPECT_EQ(readStoredFlag(service().configBox(), SettingsKey::otherCardEnabled).value(), std::optional<bool>(false));
    delete page;
}

TEST_F(PaymentSettingsTest, ThePassChoiceStoresTheModeAndItsMpmTypeOnTheLatestRecord)
{
    storeBanks({storedBankOf("Хаан банк", "05", true, true)});
    // Stored before the page opens, as a field the Pass choice has no business with. Each case
    // below checks that it is still there.
    TerminalModel terminal;
    terminal.terminal_id = QStringLiteral("T-1");
    runTask(scope.read(settingsNotifierProvider).setTerminal(terminal));
    CardPaymentConfigScreen* page = openCard();
    dropToasts();

    // option is what the dialog returns; passValue and mpmType are what the configuration must
    // hold afterwards, and toasts is how many times the saved message appears.
    struct Case {
        std::optional<QString> option;
        std::optional<QString> passValue;
        std::optional<qint64> mpmType;
        int toasts;
    };
    // The rows build on each other. MPM_2 stores type 2, MPM_1 replaces it with 1, and CPM clears
    // the type. The last row passes no option, so it must find CPM still stored from the row
    // before and show no toast.
    const Case cases[] = {
        {QStringLiteral("MPM_2"), QStringLiteral("MPM_2"), 2, 2},
        {QStringLiteral("MPM_1"), QStringLiteral("MPM_1"), 1, 2},
        {QStringLiteral("CPM"), QStringLiteral("CPM"), std::nullopt, 2},
        {std::nullopt, QStringLiteral("CPM"), std::nullopt, 0}, // nothing marked: nothing stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.value_or(QStringLiteral("<none>")).toStdString());
        dropToasts();
        runTask(page->applyPassOption(c.option));
        settle();
        EXPECT_EQ(config().passValue, c.passValue);
        EXPECT_EQ(config().passMpmType, c.mpmType);
        // An applied option shows the saved message twice, for CPM as well, and an absent option
        // not at all. The toasts are dropped before each row so the counts do not add up.
        EXPECT_EQ(toasts().count(SettingsNotifier::savedMessage()), c.toasts);
        EXPECT_EQ(config().terminal.value_or(TerminalModel{}).terminal_id, QStringLiteral("T-1")) << "other fields kept";
    }

    // The Pass switch stores usePass and shows the gear only while it is on.
    EXPECT_FALSE(page->passGear()->isVisible());
    // Changed through the notifier and not by a click, so the switch and the gear must follow the
    // stored value by themselves.
    runTask(scope.read(settingsNotifierProvider).setPass(true));
    settle();
    EXPECT_TRUE(page->passSwitch()->value());
    EXPECT_TRUE(page->passGear()->isVisible());
    page->openPassDialog();
    settle();
    ASSERT_NE(topDialog(), nullptr);
    saveScreenshot(kit.window, QStringLiteral("card_payment_pass_dialog"));
    delete page;
}

TEST_F(PaymentSettingsTest, IpposConnectStoresTheTerminalNumberAndPort)
{
    storeBanks({storedBankOf("Голомт банк", "15", true, true)});
    CardPaymentConfigScreen* page = openCard();
    ASSERT_TRUE(page->isIpposSectionShown());
    // Both fields are still empty, so the page reports the missing input and stores no terminal.
    runTask(page->connectIppos());
    EXPECT_TRUE(toasts().contains(CardPaymentConfigScreen::ipposMissingMessage()));
    EXPECT_FALSE(config().ipposTerminal.has_value());
    // The spaces are deliberate: " 12345 " must be stored as "12345".
    page->ipposTerminalField()->setText(QStringLiteral(" 12345 "));
    page->ipposPortField()->setText(QStringLiteral("8500"));
    runTask(page->connectIppos());
    ASSERT_TRUE(config().ipposTerminal.has_value());
    EXPECT_EQ(config().ipposTerminal->terminal_id, QStringLiteral("12345"));
    // The port is kept in the trc field of the terminal model, next to the terminal number.
    EXPECT_EQ(config().ipposTerminal->trc, QStringLiteral("8500"));
    delete page;

    // A new page reads them back.
    CardPaymentConfigScreen* again = openCard();
    EXPECT_EQ(again->ipposTerminalField()->text(), QStringLiteral("12345"));
    EXPECT_EQ(again->ipposPortField()->text(), QStringLiteral("8500"));
    delete again;
}

TEST_F(PaymentSettingsTest, ThePaymentPageOpensOnTheMainPageAndItsOwnNavigatorLeadsToTheOtherMethods)
{
    storeBanks({storedBankOf("Хаан банк", "05", true, true), storedBankOf("Голомт банк", "15", true, true)});
    auto* page = new PaymentConfigDesktopScreen(scope, &kit.window);
    page->resize(kit.window.size());
    page->show();
    settle();
    PaymentConfigMainScreen* main = page->mainScreen();
    // An ASSERT, because the checks after it use the pointer.
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main->header(), nullptr);
    EXPECT_NE(main->cardSettings(), nullptr);
    saveScreenshot(*page, QStringLiteral("payment_config_main"));

    // The route goes onto the page's own navigator, on top of the main page, so the depth becomes
    // 2.
    page->navigator()->pushNamed(QStringLiteral("/payment_types"));
    settle();
    ASSERT_EQ(page->navigator()->depth(), 2);
    auto* types = page->navigator()->top()->findChild<PaymentTypesScreen*>();
    ASSERT_NE(types, nullptr);
    // No QPay configuration was stored in this test, so the entry reads as not connected and has
    // no check mark.
    EXPECT_EQ(types->entryLabel()->text(), PaymentTypesScreen::notConnectedLabel());
    EXPECT_EQ(types->checkMark(), nullptr);
    // Moves the page transition forward to 700 instead of waiting for it, so the screenshot does
    // not catch the page halfway in.
    page->navigator()->top()->transition()->setCurrentTime(700);
    settle();
    saveScreenshot(*page, QStringLiteral("payment_types"));
    auto* frame = types->findChild<SettingsSubScreenWrapper*>();
    ASSERT_NE(frame, nullptr);
    // The back button in the frame pops the inner navigator, which brings the depth from 2 back to
    // 1.
    frame->backButton()->click();
    settle();
    EXPECT_EQ(page->navigator()->depth(), 1);
    // Each listed route name must lead to a page. The pushed pages stay on the navigator and go
    // when the payment page is deleted.
    for (const QString& route : PaymentConfigDesktopScreen::routeNames())
        EXPECT_NE(page->navigator()->pushNamed(route), nullptr) << route.toStdString();
    delete page;
}

TEST_F(PaymentSettingsTest, TheMainPageHasNoHeaderOnAMobileWindow)
{
    // A separate window 400 wide instead of the fixture's own. It is declared before the page, and
    // the page is deleted before it goes out of scope.
    KitWindow phone{QSize(400, 800)};
    auto* page = new PaymentConfigDesktopScreen(scope, &phone.window);
    page->resize(phone.window.size());
    page->show();
    settle();
    ASSERT_NE(page->mainScreen(), nullptr);
    // On the narrow window the header is not created at all, so the pointer is null and not merely
    // hidden.
    EXPECT_EQ(page->mainScreen()->header(), nullptr);
    delete page;
}

TEST_F(PaymentSettingsTest, AConnectedQPayShowsTheEditLabelAndCheckMark)
{
    InfoModel info;
    info.qpayConfigured = true;
    // Stored before the screen is built, since its label and check mark are read straight after
    // construction.
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    PaymentTypesScreen page;
    EXPECT_EQ(page.entryLabel()->text(), PaymentTypesScreen::connectedLabel());
    EXPECT_NE(page.checkMark(), nullptr);
}

} // namespace zarv::test
