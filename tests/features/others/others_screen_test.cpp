// The Others tab, its sign-out dialog and the information page, as a cashier sees them:
// real widgets offscreen over a real store.
#include "others_fixture.h"

#include "backend/state/user_notifier.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "features/home/home_feature.h"
#include "features/inventory/presentation/inventory_main_desktop_screen.h"
#include "features/inventory/presentation/inventory_screens.h"
#include "features/sale/sale_feature.h"
#include "features/others/others_feature.h"
#include "features/others/presentation/default_system_logout.h"
#include "features/others/presentation/info_desktop_screen.h"
#include "features/others/presentation/menu_change_screen.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_settings_button.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "utilities/app_version.h"

#include "support/screenshot.h"

#include <QPushButton>
#include <QToolButton>

namespace zarv::test {
namespace {

// Keeps the order of the buttons, so a comparison with an expected list fails on a swapped pair as
// well as on a missing or extra button.
QStringList labelsOf(const QList<DefaultSettingsButton*>& buttons)
{
    QStringList labels;
    for (DefaultSettingsButton* button : buttons)
        labels << button->text();
    return labels;
}

// Clicks the centre of the widget with a real mouse event, then lets the fixture settle so that
// the caller can check the result at once.
void tapWidget(QWidget* widget)
{
    // A fatal assertion leaves just this helper. On a null widget the failure is recorded and
    // nothing is clicked, but the calling test goes on with its next line.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    OthersFixture::settle();
}

/// Where the opaque pixels of two pictures differ by more than a trace of antialiasing.
int differingPixels(const QImage& a, const QImage& b)
{
    // Pictures of unequal size count as wholly different, so a size mismatch cannot pass for a
    // match: 28 by 28 against 24 by 24 gives 784.
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    // Compares the alpha channel and ignores colour, which suits one-colour icons on a transparent
    // ground. An alpha gap of 8 is still equal, a gap of 9 counts as one differing pixel.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 8)
                ++differing;
    return differing;
}

// The sub-screen builders and the manager approval are static on OthersDesktopScreen and outlive a
// test. The fixture therefore clears the builders on both sides of a test and the approval after
// it.
class OthersScreenTest : public OthersFixture {
protected:
    OthersScreenTest()
    {
        OthersDesktopScreen::resetSubScreensForTests();
        // The menu's pictures come from the shipped asset folder.
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
    }
    // Tests register lambdas that capture their local variables by reference. Dropping these here
    // keeps a later test from calling one whose variables no longer exist.
    ~OthersScreenTest() override
    {
        AppPaths::setAssetDir(QString());
        OthersDesktopScreen::resetSubScreensForTests();
        OthersDesktopScreen::setManagerApproval({});
    }

    /// The Others tab as the desktop shell builds it, filling the window.
    OthersDesktopScreen* openOthers(bool active = true)
    {
        // The window is the parent, yet callers hold the result in a unique_ptr. That is sound
        // because a destroyed child takes itself off its parent's list, so the window does not
        // delete it a second time; the caller must let go before the window goes.
        auto* screen = new OthersDesktopScreen(scope, active, OthersDesktopScreen::Reach::stateKey, &shell.window);
        screen->resize(shell.window.size());
        screen->show();
        settle();
        return screen;
    }
    // Returns null both when the tap opened no dialog and when the top dialog holds something
    // else. Callers assert on the result before using it. The dialog owns the control, so the
    // pointer is good just while that dialog lives.
    DefaultSystemLogout* openLogoutDialog(OthersDesktopScreen* others)
    {
        tapWidget(others->logOutLink());
        DialogRoute* top = shell.dialogs.topDialog();
        if (!top)
            return nullptr;
        return top->findChild<DefaultSystemLogout*>();
    }
};

// Each case stores the terminal's settings, sets the cashier and opens a fresh screen. Across the
// table, the ERP link removes the purchase button, switched-off loans remove the loan list, and
// APPOINTMENT puts one list button in place of account, sellers and customers. There the company
// information appears for a manager alone, whatever the case of the letters.
TEST_F(OthersScreenTest, TheButtonsFollowTheActivityLoansAndErpLink)
{
    const QString info = QStringLiteral("Байгууллагын мэдээлэл");
    const QString account = QStringLiteral("Бүртгэл");
    const QString sellers = QStringLiteral("Хэрэглэгчийн бүртгэл");
    const QString customers = QStringLiteral("Харилцагчийн бүртгэл");
    const QString failed = QStringLiteral("Амжилтгүй гүйлгээний жагсаалт");
    const QString loans = QStringLiteral("Зээлийн жагсаалт");
    const QString shift = QStringLiteral("Ээлж хаалт");
    const QString purchase = QStringLiteral("Худалдан авалт");
    const QString settings = QStringLiteral("Холболтын тохиргоо");
    struct Case {
        const char* name;
        QString activity = QStringLiteral("SALE");
        bool loans = false;
        bool erp = false;
        // An empty level means that nobody is signed in, which is different from a cashier with a
        // low level.
        std::optional<QString> level = QStringLiteral("cashier");
        QStringList labels;
        // Two buttons share a row and an odd last one takes its own, so the count is half the
        // labels rounded up: 9 labels give 5 rows, 8 give 4, 5 give 3.
        int rows;
    };
    const Case cases[] = {
        {"sale, loans on, no ERP link", QStringLiteral("SALE"), true, false, QStringLiteral("cashier"),
         {info, account, sellers, customers, failed, loans, shift, purchase, settings}, 5},
        {"sale, ERP link on", QStringLiteral("SALE"), true, true, QStringLiteral("cashier"),
         {info, account, sellers, customers, failed, loans, shift, settings}, 4},
        {"sale, no loans", QStringLiteral("SALE"), false, false, QStringLiteral("cashier"),
         {info, account, sellers, customers, failed, shift, purchase, settings}, 4},
        {"appointment cashier", QStringLiteral("APPOINTMENT"), true, false, QStringLiteral("cashier"),
         {QStringLiteral("Жагсаалт"), failed, loans, shift, purchase, settings}, 3},
        {"appointment manager in capitals", QStringLiteral("APPOINTMENT"), false, true, QStringLiteral("MaNaGeR"),
         {info, QStringLiteral("Жагсаалт"), failed, shift, settings}, 3},
        {"appointment without a cashier", QStringLiteral("APPOINTMENT"), false, false, std::nullopt,
         {QStringLiteral("Жагсаалт"), failed, shift, purchase, settings}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storePosInfo(c.activity, c.loans, c.erp);
        if (c.level)
            signIn(cashier(QStringLiteral("Болд"), *c.level));
        else
            users->setUser(std::nullopt);
        // Owned by the loop body, so the screen of one case is destroyed before the next case
        // changes the store and the cashier.
        std::unique_ptr<OthersDesktopScreen> others(openOthers());
        EXPECT_EQ(labelsOf(others->shownButtons()), c.labels);
        EXPECT_EQ(others->gridRows(), c.rows);
        for (DefaultSettingsButton* button : others->shownButtons())
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        // One picture is enough, and this case is the one that shows all nine buttons.
        if (QString(c.name) == QLatin1String("sale, loans on, no ERP link"))
            saveScreenshot(*others, QStringLiteral("others_menu"));
    }
}

// A button draws its picture in one of three child widgets, told apart by object name. The test
// demands the expected child and the absence of the two others, so a fallback to a glyph fails
// even though something is still drawn.
TEST_F(OthersScreenTest, EveryButtonShowsItsShippedPictureAndTheConnectionSettingsItsGear)
{
    storePosInfo(QStringLiteral("SALE"), true, false);
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    enum class Kind { vector, image, glyph };
    struct Case {
        QString label;
        Kind kind;
        // Stays 0 for the glyph cases, whose size is not compared.
        int side = 0;
    };
    const Case cases[] = {
        {QStringLiteral("Байгууллагын мэдээлэл"), Kind::vector, 28},
        {QStringLiteral("Бүртгэл"), Kind::vector, 28},
        {QStringLiteral("Хэрэглэгчийн бүртгэл"), Kind::vector, 28},
        {QStringLiteral("Харилцагчийн бүртгэл"), Kind::glyph},
        {QStringLiteral("Амжилтгүй гүйлгээний жагсаалт"), Kind::image, 24},
        {QStringLiteral("Зээлийн жагсаалт"), Kind::vector, 28},
        {QStringLiteral("Ээлж хаалт"), Kind::image, 28},
        {QStringLiteral("Худалдан авалт"), Kind::image, 24},
        {QStringLiteral("Холболтын тохиргоо"), Kind::glyph},
    };
    const QList<DefaultSettingsButton*> buttons = others->shownButtons();
    // Must be fatal: the loop below indexes the table by button position and would read past its
    // end if the menu had grown.
    ASSERT_EQ(buttons.size(), std::size(cases));
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label.toStdString());
        DefaultSettingsButton* button = buttons[i];
        EXPECT_EQ(button->text(), c.label);
        auto* vector = button->findChild<SvgPicture*>(QStringLiteral("settingsPicture"));
        auto* image = button->findChild<QLabel*>(QStringLiteral("settingsImage"));
        auto* glyph = button->findChild<QLabel*>(QStringLiteral("settingsIcon"));
        EXPECT_EQ(vector != nullptr, c.kind == Kind::vector);
        EXPECT_EQ(image != nullptr, c.kind == Kind::image);
        EXPECT_EQ(glyph != nullptr, c.kind == Kind::glyph) << "a shipped picture, not the stand-in glyph";
        if (vector) {
            EXPECT_TRUE(vector->isValid());
            EXPECT_TRUE(vector->isVisible());
            // Only the height is checked for vector pictures, while the images below must match in
            // both directions.
            EXPECT_EQ(vector->height(), c.side);
        }
        if (image) {
            EXPECT_FALSE(image->pixmap().isNull());
            // The device independent size divides out the screen's pixel ratio. A 24 point picture
            // at ratio 2 has 48 pixels a side and still passes.
            EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), QSize(c.side, c.side));
        }
    }

    // The connection settings show a gear, not the lightning flash they once had.
    const QImage shown = buttons.last()->findChild<QLabel*>(QStringLiteral("settingsIcon"))->pixmap().toImage();
    // Both reference icons are drawn at the size of the shown one, since differingPixels treats
    // unequal sizes as a complete mismatch.
    const QSize side = shown.size();
    const QImage gear = kitIcon(KitIcon::settings, MaterialColors::black).pixmap(side).toImage();
    const QImage bolt = kitIcon(KitIcon::bolt, MaterialColors::black).pixmap(side).toImage();
    EXPECT_EQ(differingPixels(shown, gear), 0);
    // Proves that the comparison can tell icons apart. Without it, blank pictures on both sides
    // would satisfy the gear check with zero differences.
    EXPECT_GT(differingPixels(shown, bolt), 50);
}

// Registers the feature into emptied registries and opens its routes by name through a real
// navigator, so the screens found on top come from registerOthers and not from an earlier test.
TEST_F(OthersScreenTest, TheFeatureMakesTheSettingsAndMenuChangeRoutesLeadToTheirScreens)
{
    storePosInfo(QStringLiteral("SALE"));
    // This is shared state that outlives the test. The copy is taken before registerOthers runs
    // and assigned back at the end.
    const OrgInfoActions orgInfo = signInOrgInfoActions();
    ScreenRegistry::resetForTests();
    HomePages::resetForTests();
    registerOthers(scope);
    {
        // The inner block destroys the navigator before the registries are emptied and the saved
        // actions return.
        RootNavigator navigator(scope, &shell.window);
        navigator.resize(shell.window.size());
        navigator.show();
        navigator.openNamed(QStringLiteral("settings"));
        auto* settings = qobject_cast<OthersDesktopScreen*>(navigator.top());
        ASSERT_NE(settings, nullptr) << navigator.top()->metaObject()->className();
        // The page opened by route is not the selected tab of the shell, so it starts inactive but
        // must still show its menu.
        EXPECT_FALSE(settings->isActive());
        EXPECT_NE(OthersDesktopScreen::stateKey(), settings) << "neither the shell nor the function keys reach it";
        EXPECT_EQ(settings->currentScreen(), Screen::main);
        EXPECT_TRUE(settings->shownButtons().first()->isVisible());

        navigator.openNamed(QStringLiteral("/menu_change"));
        auto* menu = qobject_cast<MenuChangeScreen*>(navigator.top());
        ASSERT_NE(menu, nullptr) << navigator.top()->metaObject()->className();
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->menuSlots(), (QStringList{"Home", "Profile", "", "", "Exit"}));
        EXPECT_TRUE(navigator.pop());
        // Compares addresses: popping uncovers the same settings page that was there before, not a
        // newly built one.
        EXPECT_EQ(navigator.top(), settings);
    }
    ScreenRegistry::resetForTests();
    HomePages::resetForTests();
    signInOrgInfoActions() = orgInfo;
}

// Uses one open screen throughout, so it checks that setCurrentUser refreshes both the header and
// the menu without a rebuild by the caller.
TEST_F(OthersScreenTest, TheHeaderShowsTheCompanyAndFollowsTheCashier)
{
    storePosInfo(QStringLiteral("APPOINTMENT"), false, false, QStringLiteral("Номин трейд"));
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    // The name was stored in mixed case; the header turns it into capitals.
    EXPECT_EQ(others->companyLine(), QStringLiteral("НОМИН ТРЕЙД"));
    EXPECT_EQ(others->cashierLine(), QStringLiteral("Хэрэглэгч"));
    // With loans and the ERP link off, these are the list, failed transactions, shift, purchase
    // and settings buttons.
    EXPECT_EQ(others->shownButtons().size(), 5);

    // A manager gains the company information as the first button. Signing out again must take it
    // away and bring the count back to 5.
    others->setCurrentUser(cashier(QStringLiteral("Сараа"), QStringLiteral("manager")));
    EXPECT_EQ(others->cashierLine(), QStringLiteral("Сараа"));
    EXPECT_EQ(others->shownButtons().first()->text(), QStringLiteral("Байгууллагын мэдээлэл"));
    EXPECT_TRUE(others->shownButtons().first()->isVisible());

    others->setCurrentUser(std::nullopt);
    EXPECT_EQ(others->cashierLine(), QStringLiteral("Хэрэглэгч"));
    EXPECT_EQ(others->shownButtons().size(), 5);
    ASSERT_NE(others->versionLabel(), nullptr);
    const AppVersion built = AppVersion::built();
    EXPECT_EQ(others->versionLabel()->text(), QStringLiteral("Хувилбар ") + built.release + QLatin1Char('.') + built.buildNumber);
}

TEST_F(OthersScreenTest, EveryButtonLeadsToItsScreenAndBackToTheMenu)
{
    storePosInfo(QStringLiteral("SALE"), true, false);
    signIn();
    int builtSellers = 0;
    // The builder receives the way back as a callback. The page is itself a push button, so one
    // tap on its centre runs that callback.
    OthersDesktopScreen::registerSubScreen(Screen::sellers, [&](ProviderScope&, std::function<void()> back, QWidget* parent) {
        ++builtSellers;
        auto* page = new QPushButton(QStringLiteral("sellers page"), parent);
        page->setObjectName(QStringLiteral("sellersPage"));
        QObject::connect(page, &QPushButton::clicked, page, [back] { back(); });
        return page;
    });
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    // Listed in the order of the buttons, because the loop pairs both by index.
    const Screen expected[] = {Screen::info,  Screen::inventory, Screen::sellers,  Screen::customers, Screen::transactionReturn,
                               Screen::loan,  Screen::shift,     Screen::purchase, Screen::settings};
    // The list is taken once and tapped across all the visits, so the menu's buttons have to
    // survive while a sub-screen is shown.
    const QList<DefaultSettingsButton*> buttons = others->shownButtons();
    ASSERT_EQ(buttons.size(), 9);
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i]->text().toStdString());
        tapWidget(buttons[i]);
        EXPECT_EQ(others->currentScreen(), expected[i]);
        ASSERT_NE(others->content(), nullptr);
        EXPECT_TRUE(others->content()->isVisible());
        if (expected[i] == Screen::info) {
            auto* info = qobject_cast<InfoDesktopScreen*>(others->content());
            ASSERT_NE(info, nullptr);
            tapWidget(info->backButton());
        } else if (expected[i] == Screen::sellers) {
            ASSERT_EQ(others->content()->objectName(), QStringLiteral("sellersPage"));
            tapWidget(others->content());
        } else {
            // The seven entries other than info and sellers have no screen registered in this
            // test, so the content wraps an UnbuiltScreen.
            EXPECT_NE(others->content()->findChild<UnbuiltScreen*>(), nullptr) << "a later screen shows its stand-in";
            tapWidget(others->content()->findChild<QToolButton*>(QStringLiteral("othersBackButton")));
        }
        EXPECT_EQ(others->currentScreen(), Screen::main);
        EXPECT_TRUE(others->shownButtons().first()->isVisible()) << "the menu is back";
    }
    // Exactly one build shows that the page is made when its button is tapped, not ahead of time
    // as well.
    EXPECT_EQ(builtSellers, 1);
}

// Covers two rules: which instance stateKey() hands out, and that the menu returns on a change
// from inactive to active, not on each call of setActive.
TEST_F(OthersScreenTest, TheStateKeyReachesTheShellsScreenAndSelectingTheTabShowsTheMenu)
{
    storePosInfo(QStringLiteral("SALE"));
    std::unique_ptr<OthersDesktopScreen> page(
        new OthersDesktopScreen(scope, false, OthersDesktopScreen::Reach::none, &shell.window));
    EXPECT_EQ(OthersDesktopScreen::stateKey(), nullptr) << "the settings route's page is not reachable";
    // Opened inactive with Reach::stateKey while the unreachable page is still alive, so the next
    // check shows that the key picks this one.
    std::unique_ptr<OthersDesktopScreen> others(openOthers(false));
    EXPECT_EQ(OthersDesktopScreen::stateKey(), others.get());

    // Sets a sub-screen while the tab is not selected. Selecting the tab then overrides it with
    // the menu.
    OthersDesktopScreen::stateKey()->updateScreen(Screen::shift); // F7
    others->setActive(true);
    EXPECT_EQ(others->currentScreen(), Screen::main) << "selecting the tab shows the menu";
    others->showPrintConfigPage(); // F10 while the tab is selected
    EXPECT_EQ(others->currentScreen(), Screen::settings);
    // The tab is already active here, so this is no transition and the settings must stay.
    others->setActive(true);
    EXPECT_EQ(others->currentScreen(), Screen::settings) << "a rebuild without a tab change keeps the screen";
    // Leaving the tab keeps the screen as it is; the return to the menu happens on the next
    // selection.
    others->setActive(false);
    EXPECT_EQ(others->currentScreen(), Screen::settings);
    others->setActive(true);
    EXPECT_EQ(others->currentScreen(), Screen::main);
    // Destroying the reachable screen clears the key. It must not fall back to the other page,
    // which still exists.
    others.reset();
    EXPECT_EQ(OthersDesktopScreen::stateKey(), nullptr);
}

TEST_F(OthersScreenTest, CompanyInformationForANonManagerNeedsTheManagerGate)
{
    storePosInfo(QStringLiteral("APPOINTMENT"));
    signIn(cashier(QStringLiteral("Сараа"), QStringLiteral("manager")));
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    // The pointer is used again after the cashier has changed, so the screen has to keep the
    // button object alive even when the menu no longer offers it.
    DefaultSettingsButton* info = others->shownButtons().first();
    ASSERT_EQ(info->text(), QStringLiteral("Байгууллагын мэдээлэл"));

    // The cashier changes while the button is on screen; its action checks again.
    others->setCurrentUser(cashier());
    struct Case {
        const char* name;
        bool gate;
        bool approves = false;
        Screen shown;
    };
    const Case cases[] = {{"no gate", false, false, Screen::main},
                          {"refused", true, false, Screen::main},
                          {"approved", true, true, Screen::info}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts each case on the menu first, so that the screen seen afterwards is the result of
        // this case's click.
        others->updateScreen(Screen::main);
        int asked = 0;
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // The approval may therefore be replaced only after the running call has finished, which
        // is why settle() comes before the next case. The counter is captured by reference and
        // belongs to this pass of the loop.
        if (c.gate)
            OthersDesktopScreen::setManagerApproval([&asked, approves = c.approves]() -> QCoro::Task<bool> {
                ++asked;
                co_return approves;
            });
        else
            OthersDesktopScreen::setManagerApproval({});
        // Calls the slot directly, because a mouse click needs a button that is on screen, and a
        // non-manager's menu does not offer this one.
        QMetaObject::invokeMethod(info, "click");
        settle();
        // One click asks the gate once. Without a gate nothing is asked and the menu stays, so a
        // missing approval counts as a refusal.
        EXPECT_EQ(asked, c.gate ? 1 : 0);
        EXPECT_EQ(others->currentScreen(), c.shown);
    }
}

TEST_F(OthersScreenTest, TheLogoutDialogStartsOnCashierChangeAndLogsOutAtOnce)
{
    storePosInfo(QStringLiteral("SALE"));
    signIn();
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    DefaultSystemLogout* control = openLogoutDialog(others.get());
    ASSERT_NE(control, nullptr);
    // Changing the cashier is preselected although the disconnect is the first option in the list,
    // so confirming straight away keeps the terminal paired.
    EXPECT_EQ(control->selected().label, QStringLiteral("Худалдагч солих"));
    ASSERT_TRUE(control->selection()->chosen());
    EXPECT_EQ(control->selection()->chosen()->key, QStringLiteral("logout"));
    ASSERT_EQ(control->selection()->visibleOptions().size(), 2);
    EXPECT_EQ(control->selection()->visibleOptions().first().label, QStringLiteral("Пос холболт салгах"));
    // The dialog fades in; a picture taken earlier would show it half transparent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.dialogs.topDialog()->isFading(); }, 3000));
    saveScreenshot(shell.window, QStringLiteral("others_logout_dialog"));

    tapWidget(control->logOutButton());
    EXPECT_TRUE(shell.dialogs.openDialogs().isEmpty());
    // The cashier is held in two places, the user notifier and the session's provider. Both are
    // checked, since clearing one alone would leave parts of the program signed in.
    EXPECT_FALSE(users->currentUser());
    EXPECT_EQ(userStateClears, 1);
    EXPECT_EQ(cartClears, 1);
    // The terminal's information is still stored, so the root goes to the initialized state and
    // not to pairing.
    EXPECT_TRUE(rootReaches(BaseRootStateEnums::initialized));
    EXPECT_FALSE(m_service->infoBox()->isEmpty()) << "a change of cashier is no reset";
    EXPECT_FALSE(scope.read(currentUserProvider).state()) << "the session's cashier state is cleared";
    EXPECT_EQ(others->cashierLine(), QStringLiteral("Хэрэглэгч")) << "the header follows the cashier";
}

TEST_F(OthersScreenTest, ClosingTheDialogChangesNothingAndTheNextOneStartsOnCashierChange)
{
    storePosInfo(QStringLiteral("SALE"));
    signIn();
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    DefaultSystemLogout* control = openLogoutDialog(others.get());
    ASSERT_NE(control, nullptr);
    // The first row is the disconnect. Selecting it must have no effect until the log-out button
    // confirms it.
    tapWidget(control->selection()->rows().first());
    EXPECT_EQ(control->selected().key, QStringLiteral("reset"));
    tapWidget(control->closeButton());
    EXPECT_TRUE(shell.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(users->currentUser());
    EXPECT_FALSE(m_service->infoBox()->isEmpty());

    // The earlier control went with its closed dialog, so the pointer is fetched anew. The
    // abandoned choice must not carry over to this dialog.
    control = openLogoutDialog(others.get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selected().key, QStringLiteral("logout"));
}

// Goes through the dialog itself, so it covers the wiring from the selected option to the reset;
// the refusals and the details of the wipe are tested in SessionExitTest.
TEST_F(OthersScreenTest, ChoosingTheDisconnectStartsTheReset)
{
    storePosInfo(QStringLiteral("SALE"));
    signIn();
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    DefaultSystemLogout* control = openLogoutDialog(others.get());
    ASSERT_NE(control, nullptr);
    tapWidget(control->selection()->rows().first());
    tapWidget(control->logOutButton());
    // The tap gives back no task to wait on, so the test polls for the effects, for up to three
    // seconds each.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_service->infoBox()->isEmpty(); }, 3000));
    EXPECT_TRUE(rootReaches(BaseRootStateEnums::unInitialized));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toastTexts().contains(QStringLiteral("Посын холболт саллаа")); }, 3000));
}

TEST_F(OthersScreenTest, TheInformationPageShowsTheCompanyAndPosTables)
{
    storePosInfo(QStringLiteral("SALE"), true);
    // A callback that does nothing is still a callback, and that is enough for the back button to
    // show. The next test passes an empty one and expects the button hidden.
    std::unique_ptr<InfoDesktopScreen> page(new InfoDesktopScreen([] {}, &shell.window));
    page->resize(shell.window.size());
    page->show();
    settle();
    EXPECT_FALSE(page->isMobileLayout());
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_EQ(page->backButton()->toolTip(), QStringLiteral("Буцах"));
    EXPECT_EQ(page->contentTitle()->text(), QStringLiteral("Байгууллагын мэдээлэл"));

    // Kept in a local because the row builders below take a pointer to it.
    const std::optional<InfoModel> info = pos->posInfo();
    ASSERT_TRUE(info);
    using Row = InfoDesktopDetailScreen::Row;
    // Joins label and value into one string, so a failed comparison names the row that is wrong.
    const auto pairs = [](const QList<Row>& rows) {
        QStringList out;
        for (const Row& row : rows)
            out << row.label + QStringLiteral(" = ") + row.value;
        return out;
    };
    EXPECT_EQ(pairs(InfoDesktopDetailScreen::companyRows(&*info)),
              (QStringList{QStringLiteral("Системийн бүртгэлийн дугаар = B01"), QStringLiteral("Байгууллагын нэр = Номин Трейд ХХК"),
                           QStringLiteral("Регистрийн дугаар = 5123456"), QStringLiteral("НӨАТ төлөгч эсэх = Тийм"),
                           QStringLiteral("НХАТ төлөгч эсэх = Үгүй"), QStringLiteral("НӨАТУС холбогдсон эсэх = Тийм")}));
    EXPECT_EQ(pairs(InfoDesktopDetailScreen::posRows(&*info)),
              (QStringList{QStringLiteral("Борлуулалтын цэгийн дугаар = POS-0042"), QStringLiteral("Дэлгүүрийн нэр = Төв салбар"),
                           QStringLiteral("Барааны байршил = Агуулах 1"), QStringLiteral("Зээлээр борлуулалт хийх эсэх = Тийм")}));
    // Without any information the rows are still built: text values are empty and the yes or no
    // values read as no.
    for (const Row& row : InfoDesktopDetailScreen::posRows(nullptr))
        EXPECT_TRUE(row.value.isEmpty() || row.value == QStringLiteral("Үгүй")) << row.label.toStdString();

    // What the screen shows is what the rows say.
    QStringList shownValues;
    // The cast is unchecked, so each label with this object name has to be an ElidedTextLabel. The
    // full text is read because text() may hold a shortened form.
    for (QLabel* value : page->findChildren<QLabel*>(QStringLiteral("infoRowValue")))
        shownValues << static_cast<ElidedTextLabel*>(value)->fullText();
    EXPECT_TRUE(shownValues.contains(QStringLiteral("Номин Трейд ХХК")));
    // Six company rows and four terminal rows.
    EXPECT_EQ(shownValues.size(), 10);
    saveScreenshot(*page, QStringLiteral("others_info_page"));

    // The pane's title between the back arrow and its balance: every word whole on its line
    // at the till's widths (a word wider than the label is cut at both ends, without "…").
    for (const int width : {1024, 1200, 1280}) {
        SCOPED_TRACE(width);
        page->resize(width, 720);
        settle();
        const QFontMetrics metrics(page->title()->font());
        // Lines break between words, so the title may wrap but a single word cannot. Each word's
        // width is therefore measured against the label separately.
        for (const QString& word : page->title()->text().split(QLatin1Char(' ')))
            EXPECT_LE(metrics.horizontalAdvance(word), page->title()->contentsRect().width()) << word.toStdString();
    }
}

TEST_F(OthersScreenTest, TheInformationPageWithoutBackActionOrOnAMobileWindow)
{
    // The phrase has 27 characters with its trailing space, so eight copies make 216, far more
    // than two lines of a cell hold.
    storePosInfo(QStringLiteral("SALE"), false, false, QStringLiteral("Маш урт нэртэй байгууллага ") .repeated(8));
    std::unique_ptr<InfoDesktopScreen> page(new InfoDesktopScreen({}, &shell.window));
    page->resize(shell.window.size());
    page->show();
    settle();
    EXPECT_FALSE(page->backButton()->isVisible()) << "opened as the help dialog";
    for (QLabel* value : page->findChildren<QLabel*>(QStringLiteral("infoRowValue"))) {
        auto* cell = static_cast<ElidedTextLabel*>(value);
        if (cell->fullText().startsWith(QStringLiteral("Маш урт"))) {
            // fullText() keeps the whole name while text() is what is drawn, so the ellipsis shows
            // up in the latter alone.
            EXPECT_TRUE(cell->text().endsWith(QStringLiteral("…"))) << "a long name is cut after two lines";
        }
    }

    QWidget phone;
    phone.resize(390, 800);
    // Declared after its parent and so destroyed before it. In the opposite order the phone widget
    // would delete the page and the unique_ptr would delete it again.
    std::unique_ptr<InfoDesktopScreen> mobile(new InfoDesktopScreen({}, &phone));
    mobile->resize(phone.size());
    phone.show();
    settle();
    EXPECT_TRUE(mobile->isMobileLayout());
    ASSERT_EQ(mobile->mobileButtons().size(), 2);
    EXPECT_EQ(mobile->mobileButtons()[0]->text(), QStringLiteral("Байгууллагын мэдээлэл"));
    EXPECT_EQ(mobile->mobileButtons()[1]->text(), QStringLiteral("Санал хүсэлт"));
    EXPECT_TRUE(mobile->mobileButtons()[1]->isVisible());
}


TEST_F(OthersScreenTest, WithTheInventoryRegisteredTheAccountButtonShowsTheRegistrationScreen)
{
    storePosInfo(QStringLiteral("SALE"));
    signIn();
    // With the registry emptied first, the inventory's screens are the only ones in it when the
    // button is tapped.
    ScreenRegistry::resetForTests();
    registerInventoryScreens(scope);
    std::unique_ptr<OthersDesktopScreen> others(openOthers());
    DefaultSettingsButton* account = nullptr;
    // Searches by label because a button's position depends on the activity and the cashier.
    for (DefaultSettingsButton* button : others->shownButtons())
        if (button->text() == QStringLiteral("Бүртгэл"))
            account = button;
    ASSERT_NE(account, nullptr);
    tapWidget(account);
    EXPECT_EQ(others->currentScreen(), Screen::inventory);
    auto* screen = qobject_cast<InventoryMainDesktopScreen*>(others->content());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->entries().size(), 5);
    EXPECT_EQ(screen->listTitle()->text(), QStringLiteral("Барааны жагсаалт"));
    saveScreenshot(shell.window, QStringLiteral("others_inventory_main"));
    QToolButton* back = nullptr;
    for (QToolButton* button : screen->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("Буцах"))
            back = button;
    ASSERT_NE(back, nullptr);
    tapWidget(back);
    EXPECT_EQ(others->currentScreen(), Screen::main);
    ScreenRegistry::resetForTests();
    // The template forms are shared state like the registry, so both are put back to empty for the
    // tests that follow.
    templateForms() = TemplateForms{};
}

} // namespace
} // namespace zarv::test
