/*
 * Drives the root shell from stored data to the visible screen and on to the closing of the
 * window. BaseRootNotifier reads the boxes, re-registers services, may choose an API target by
 * pinging, and publishes a state; BaseRoot shows the screen registered for that state. The fixture
 * supplies the notifier's services as counted probes whose answers are plain members, so a test
 * sets the members first and then runs a load. Router and navigator tests check how names become
 * routes and pages, and the last tests cover the delayed exit and the choice of language. Screen
 * registry, current client and deployment settings are process-wide, so tests set or reset them
 * explicitly.
 */
#include "backend/settings/deployment_settings.h"
#include "backend/state/base_root_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/system/info_model.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/controls/qir_loading.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/navigation/zarv_router.h"
#include "kit/theme/theme_plugin.h"
#include "shell/root/base_root.h"
#include "shell/root/zarv_pos_v2.h"
#include "support/focus_watch.h"
#include "support/storage_fixture.h"
#include "utilities/clock.h"

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace zarv {
namespace {

using test::FocusReasonWatch;
using test::runTask;

using test::StorageFixture;

/// The root shell over a real store in a temporary folder; pings are counted probes.
class BaseRootTest : public StorageFixture {
protected:
    // The order matters to services(), which looks the storage service up in the locator: the
    // store is opened first, then registered there.
    void SetUp() override
    {
        initService();
        registerService();
    }

    // Writes what makes the till count as paired: an info record under key 0 and three
    // configuration values. The config values alone are not enough, as the "pos_info emptied" row
    // shows by clearing just the info box. A failed ASSERT in here ends the helper, not the test
    // that called it.
    void pair()
    {
        ASSERT_TRUE(service().infoBox()->put(BoxKey(qint64(0)), InfoModel{}).ok());
        auto config = service().configBox();
        ASSERT_TRUE(config->put(BoxKey(QStringLiteral("AUTH_USER")), Value("pos_b01_t1")).ok());
        ASSERT_TRUE(config->put(BoxKey(QStringLiteral("AUTH_PASS")), Value("secret")).ok());
        ASSERT_TRUE(config->put(BoxKey(QStringLiteral("BRC_CODE")), Value("B01")).ok());
    }
    // A default user record is enough, since the tests ask whether the key is there and not who it
    // is.
    void signIn() { ASSERT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("currentUser")), UserModel{}).ok()); }
    bool cashierStored() { return service().userBox()->contains(BoxKey(QStringLiteral("currentUser"))); }
    // Reads the app box for "app" and the config box for every other name, so a misspelt box name
    // is answered from the config box.
    std::optional<Value> stored(const QString& box, const QString& key)
    {
        auto b = box == QLatin1String("app") ? service().appBox() : service().configBox();
        return b->get(BoxKey(key));
    }

    // The hooks capture the fixture and read its members when they run, not when this is called. A
    // test can thus change an answer between two loads, but a notifier built from these services
    // must not be used after the fixture is gone.
    BaseRootNotifier::Services services()
    {
        BaseRootNotifier::Services s;
        s.storage = getIt.find<StorageService>();
        s.reRegisterServices = [this]() -> QCoro::Task<> {
            // Counted before the throw, so a failed re-registration counts as well; the table
            // expects 1 in its failing row too.
            ++reRegistrations;
            if (failReRegistration)
                throw std::runtime_error("payment service failed to start");
            co_return;
        };
        s.currentConnection = [this] { return connection; };
        // Returns the answer without suspending. The counter lets a test tell "not asked" from
        // "asked and failed".
        s.ping = [this]() -> QCoro::Task<bool> { ++pings; co_return pingWorks; };
        s.tunnelPing = [this]() -> QCoro::Task<bool> { ++tunnelPings; co_return tunnelWorks; };
        s.hasPosInfo = [] { return false; };
        return s;
    }

    int reRegistrations = 0;
    bool failReRegistration = false;
    ConnectionKind connection = ConnectionKind::ethernet;
    bool pingWorks = true;
    bool tunnelWorks = true;
    int pings = 0;
    int tunnelPings = 0;
};

TEST_F(BaseRootTest, LoadStateDecidesTheRootScreenFromTheStore)
{
    // The inputs come first, then the expected results. cashierLeft says whether the stored
    // cashier survives the load, and hasError whether the state carries the re-registration's
    // message.
    struct Case {
        const char* name;
        bool paired;
        bool emptyPosInfo;
        bool cashier;
        bool clearSession;
        bool failReRegistration;
        BaseRootStateEnums expected;
        bool cashierLeft;
        bool hasError;
    };
    // Rows three and four differ only in clearSession: with it the stored cashier is removed and
    // the sign-in state follows, without it the cashier stays and the state is authenticated. In
    // the last row the till is paired, yet the failed re-registration takes it back to
    // unInitialized.
    const Case cases[] = {
        {"fresh installation", false, false, false, true, false, BaseRootStateEnums::unInitialized, false, false},
        {"paired, nobody signed in", true, false, false, true, false, BaseRootStateEnums::initialized, false, false},
        {"cashier of the previous run is signed out", true, false, true, true, false, BaseRootStateEnums::initialized, false, false},
        {"sign-in keeps its cashier", true, false, true, false, false, BaseRootStateEnums::authenticated, true, false},
        {"pos_info emptied", true, true, false, true, false, BaseRootStateEnums::unInitialized, false, false},
        {"re-registration fails", true, false, false, true, true, BaseRootStateEnums::unInitialized, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one store, so each has to start from an emptied one; otherwise the
        // pairing of an earlier row would decide a later one.
        runTask(service().harakiri());
        if (c.paired)
            pair();
        // Cleared after pair(), which leaves the credentials in the config box and takes away the
        // info record alone.
        if (c.emptyPosInfo) {
            ASSERT_TRUE(service().infoBox()->clear().ok());
        }
        if (c.cashier)
            signIn();
        failReRegistration = c.failReRegistration;
        reRegistrations = 0;

        BaseRootNotifier notifier(services());
        EXPECT_EQ(notifier.state().state, BaseRootStateEnums::loading);
        std::vector<BaseRootState> seen;
        // Collects every state published during the load. The subscription object has to stay in
        // scope until loadState() has finished.
        Subscription sub = notifier.listen([&](const BaseRootState& s) { seen.push_back(s); });
        runTask(notifier.loadState(c.clearSession));

        EXPECT_EQ(notifier.state().state, c.expected);
        EXPECT_FALSE(notifier.state().isLoading);
        EXPECT_EQ(notifier.state().errorMessage.has_value(), c.hasError);
        if (c.hasError) {
            EXPECT_EQ(*notifier.state().errorMessage, QStringLiteral("payment service failed to start"));
        }
        EXPECT_EQ(cashierStored(), c.cashierLeft);
        // One re-registration in each row, the unpaired and the failing one included: it does not
        // depend on what the store holds.
        EXPECT_EQ(reRegistrations, 1);
        ASSERT_FALSE(seen.empty());
        // The shown screen stays while the services are re-registered.
        EXPECT_TRUE(seen.front().isLoading);
        // The first published state changes isLoading but keeps the old screen state, so the shell
        // does not swap its screen yet.
        EXPECT_EQ(seen.front().state, BaseRootStateEnums::loading);
    }
}

TEST_F(BaseRootTest, LoadChoosesTheApiTargetAndClientPair)
{
    // The two client pairs differ from each other and from `untouched`, so the client found after
    // the load shows which branch ran, or that none did.
    DeploymentSettings deployment = DeploymentSettings::current();
    deployment.mainClient = {QStringLiteral("main-id"), QStringLiteral("main-secret")};
    deployment.developmentClient = {QStringLiteral("dev-id"), QStringLiteral("dev-secret")};
    DeploymentSettings::setCurrent(deployment);
    const OAuthClient untouched{QStringLiteral("before-id"), QStringLiteral("before-secret")};

    struct Case {
        const char* name;
        std::optional<QString> environment; // "api_type" stored, none: absent
        ConnectionKind connection;
        bool pingWorks;
        bool tunnelWorks;
        std::optional<QString> target; // "api_target" afterwards
        int pings;
        int tunnelPings;
        OAuthClient client;
    };
    // On ethernet the backend is not pinged, even though pingWorks is false there. On mobile the
    // backend is asked first and the tunnel only after a failure: with the backend down and the
    // tunnel up the counts are 1 and 1 and the target is "tunnel"; with the backend up they are 1
    // and 0. When both fail the target falls back to "zarvApi".
    const Case cases[] = {
        {"wired production pings nothing", std::nullopt, ConnectionKind::ethernet, false, true, QStringLiteral("zarvApi"), 0, 0,
         deployment.mainClient},
        {"mobile, backend down, tunnel up", QStringLiteral("PRODUCTION"), ConnectionKind::mobile, false, true,
         QStringLiteral("tunnel"), 1, 1, deployment.mainClient},
        {"mobile, both down", QStringLiteral("TESTING"), ConnectionKind::mobile, false, false, QStringLiteral("zarvApi"), 1, 1,
         deployment.mainClient},
        {"mobile, backend up", QStringLiteral("PRODUCTION"), ConnectionKind::mobile, true, true, QStringLiteral("zarvApi"), 1, 0,
         deployment.mainClient},
        {"development takes its pair", QStringLiteral("DEVELOPMENT"), ConnectionKind::wifi, false, true, QStringLiteral("zarvApi"),
         0, 0, deployment.developmentClient},
        {"staging touches nothing", QStringLiteral("STAGING"), ConnectionKind::mobile, false, true, std::nullopt, 0, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The staging row expects no stored target, although the development row before it had one
        // written; it holds only if the store is emptied between rows.
        runTask(service().harakiri());
        // The first row stores no environment at all and still expects the main client, so an
        // absent value is treated like production.
        if (c.environment) {
            ASSERT_TRUE(service().appBox()->put(BoxKey(QStringLiteral("api_type")), Value(*c.environment)).ok());
        }
        // Set again for each row, because the current client is process-wide and the previous row
        // has usually replaced it.
        Config::setCurrentClient(untouched);
        connection = c.connection;
        pingWorks = c.pingWorks;
        tunnelWorks = c.tunnelWorks;
        pings = tunnelPings = 0;

        BaseRootNotifier notifier(services());
        runTask(notifier.load());

        const std::optional<Value> target = stored(QStringLiteral("config"), QStringLiteral("api_target"));
        EXPECT_EQ(target.has_value(), c.target.has_value());
        // Presence was compared above; the text is compared only if both sides have one, so
        // neither empty optional is dereferenced.
        if (target && c.target) {
            EXPECT_EQ(target->toText(), *c.target);
        }
        EXPECT_EQ(pings, c.pings);
        EXPECT_EQ(tunnelPings, c.tunnelPings);
        EXPECT_EQ(Config::currentClient(), c.client);
        // Nothing here is paired, so load() ends in unInitialized whatever target it chose; a
        // failed ping is no error of the load.
        EXPECT_EQ(notifier.state().state, BaseRootStateEnums::unInitialized);
        EXPECT_FALSE(notifier.state().errorMessage.has_value());
    }
}

TEST_F(BaseRootTest, LoadWithoutAStoreKeepsTheClientPairAndRecordsTheError)
{
    const OAuthClient before{QStringLiteral("kept"), QStringLiteral("kept-secret")};
    Config::setCurrentClient(before);
    BaseRootNotifier::Services s = services();
    // Just the storage is taken away; the other services still answer. The load has to finish with
    // an error in its state instead of throwing or picking a client.
    s.storage = nullptr;
    BaseRootNotifier notifier(s);
    runTask(notifier.load());
    EXPECT_EQ(notifier.state().state, BaseRootStateEnums::unInitialized);
    ASSERT_TRUE(notifier.state().errorMessage.has_value());
    EXPECT_EQ(Config::currentClient(), before);
}

// ---- the view ------------------------------------------------------------------------

class BaseRootViewTest : public BaseRootTest {
protected:
    void SetUp() override
    {
        BaseRootTest::SetUp();
        ScreenRegistry::resetForTests();
        notifier = std::make_shared<BaseRootNotifier>(services());
        // BaseRoot gets its notifier through the scope, so the override makes the shell follow the
        // very object on which the tests call loadState().
        scope.overrideWith(baseRootNotifierProvider, notifier);
    }
    // Some registered factories capture a test's local variables by reference. The registry
    // outlives the test, so they must be gone before another one could call them.
    void TearDown() override { ScreenRegistry::resetForTests(); }

    // Joins the texts of all labels that would be visible with `root` shown. Hidden labels are
    // left out, so a leftover of an earlier screen counts only if it can be seen.
    QString shownText(QWidget* root)
    {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root))
                texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    // A fixture member, so it outlives the BaseRoot and RootNavigator which the tests create on
    // their stack with a reference to it.
    ProviderScope scope;
    std::shared_ptr<BaseRootNotifier> notifier;
};

TEST_F(BaseRootViewTest, ShowsTheWaitScreenThenTheScreenOfTheDecidedState)
{
    // Only the signed-out state gets a screen. The unInitialized state has none on purpose, so the
    // shell has to fall back to the placeholder checked below.
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::initialized, [](ProviderScope&, QWidget* parent) {
        auto* w = new QLabel(QStringLiteral("sign-in here"), parent);
        w->setObjectName(QStringLiteral("test_sign_in"));
        return w;
    });
    BaseRoot root(scope);
    // Keeps the shell from starting the load by itself, so that the waiting screen can be examined
    // before the test calls loadState().
    root.setStartsAfterFirstFrame(false);
    root.resize(1200, 800);
    root.show();
    ASSERT_EQ(root.shownState(), BaseRootStateEnums::loading);
    auto* loading = root.currentScreen()->findChild<QirLoading*>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->shownCaption(), QStringLiteral("Түр хүлээнэ үү..."));
    EXPECT_EQ(loading->box()->width(), 56 + 40);

    runTask(notifier->loadState());
    EXPECT_EQ(root.shownState(), BaseRootStateEnums::unInitialized);
    EXPECT_EQ(shownText(&root), UnbuiltScreen::textFor(QStringLiteral("InitialSequence")));

    pair();
    runTask(notifier->loadState());
    EXPECT_EQ(root.shownState(), BaseRootStateEnums::initialized);
    EXPECT_EQ(root.currentScreen()->objectName(), QStringLiteral("test_sign_in"));
    // Kept to compare addresses: a rebuilt screen would carry the same object name but lose
    // whatever had been typed into it.
    QWidget* first = root.currentScreen();
    // The same state again builds nothing new.
    runTask(notifier->loadState());
    EXPECT_EQ(root.currentScreen(), first);
}

TEST_F(BaseRootViewTest, KeysBelowTheShellRaiseTheirIntents)
{
    // Filled by the factory when the shell builds the screen, so it stays null until loadState()
    // has run; the ASSERT below depends on that.
    QLineEdit* field = nullptr;
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::unInitialized, [&field](ProviderScope&, QWidget* parent) {
        auto* screen = new QWidget(parent);
        auto* layout = new QVBoxLayout(screen);
        field = new QLineEdit(screen);
        layout->addWidget(field);
        return screen;
    });
    BaseRoot root(scope);
    root.setStartsAfterFirstFrame(false);
    root.show();
    runTask(notifier->loadState());
    ASSERT_NE(field, nullptr);
    // Without an active window setFocus() is only remembered, and the field would not hold the
    // keyboard focus the test needs.
    QApplication::setActiveWindow(&root);
    field->setFocus();

    std::vector<Intent> raised;
    // Taken after the load, since the handlers belong to the screen now shown. The keys are sent
    // to the field below it, so a key has to be turned into an intent and reach its ancestor.
    IntentActions& actions = IntentActions::of(root.currentScreen());
    actions.on(Intent::close, [&] { raised.push_back(Intent::close); });
    actions.on(Intent::receipt, [&] { raised.push_back(Intent::receipt); });
    actions.on(Intent::f5, [&] { raised.push_back(Intent::f5); });
    // Swallows the trace lines, which would otherwise go to the manager's usual sink.
    root.shortcutManager()->setTraceSink([](const QString&) {});

    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_F12);
    QTest::keyClick(field, Qt::Key_F5);
    QTest::keyClick(field, Qt::Key_X); // no binding: typed into the field
    EXPECT_EQ(raised, (std::vector<Intent>{Intent::close, Intent::receipt, Intent::f5}));
    // The bound keys leave no text behind, and the unbound X still reaches the field as a
    // lower-case letter, since it is sent without Shift.
    EXPECT_EQ(field->text(), QStringLiteral("x"));
}

TEST_F(BaseRootViewTest, TheNextScreenTakesTheFocusOfTheOneItReplacesAsNoTab)
{
    // The pairing screen with its focused field, then a screen whose first view is a button.
    QLineEdit* field = nullptr;
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::unInitialized, [&field](ProviderScope&, QWidget* parent) {
        auto* screen = new QWidget(parent);
        field = new QLineEdit(screen);
        (new QVBoxLayout(screen))->addWidget(field);
        return screen;
    });
    QPushButton* first = nullptr;
    // Collects the reason of each focus event seen on the button. The watcher is a child of the
    // screen, so it goes together with the button it is installed on.
    std::vector<Qt::FocusReason> reasons;
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::initialized, [&](ProviderScope&, QWidget* parent) {
        auto* screen = new QWidget(parent);
        first = new QPushButton(QStringLiteral("Танхим 1"), screen);
        (new QVBoxLayout(screen))->addWidget(first);
        auto* watch = new FocusReasonWatch([&reasons](Qt::FocusReason reason) { reasons.push_back(reason); }, screen);
        first->installEventFilter(watch);
        return screen;
    });
    BaseRoot root(scope);
    root.setStartsAfterFirstFrame(false);
    root.show();
    QApplication::setActiveWindow(&root);
    runTask(notifier->loadState());
    ASSERT_NE(field, nullptr);
    // The old screen has to hold the focus when it is replaced. Qt moves the focus along the tab
    // chain when a focused widget is hidden, and that would reach the new screen's button with a
    // Tab reason.
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());

    pair();
    runTask(notifier->loadState());
    ASSERT_EQ(root.shownState(), BaseRootStateEnums::initialized);
    // Lets events posted during the swap run, so that a late focus change would be noticed too.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), root.currentScreen()) << "the new screen holds the focus";
    EXPECT_TRUE(reasons.empty()) << "its first button was not focused as by a Tab";
}

// ---- the router ----------------------------------------------------------------------

TEST(ZarvRouterTest, NamesLeadToTheirRoutesAndAnythingElseToTheShell)
{
    struct Case {
        QString name;
        ZarvRoutes route;
    };
    // Names match exactly and the leading slash is part of them: "/menu_change" has a route,
    // "menu_change" falls back to the shell, and for "sign_in" it is the other way round. Note
    // that "settings" leads to otherDesktop and "payment_config" to settingsDesktop.
    const Case cases[] = {
        {QStringLiteral("/"), ZarvRoutes::base},
        {QStringLiteral("initial_sequence"), ZarvRoutes::initialSequence},
        {QStringLiteral("sign_in"), ZarvRoutes::signIn},
        {QStringLiteral("privacy"), ZarvRoutes::privacy},
        {QStringLiteral("settings"), ZarvRoutes::otherDesktop},
        {QStringLiteral("payment_config"), ZarvRoutes::settingsDesktop},
        {QStringLiteral("add_product"), ZarvRoutes::addProduct},
        {QStringLiteral("/menu_change"), ZarvRoutes::menuChange},
        {QStringLiteral("/secondary-display"), ZarvRoutes::secondaryDisplay},
        {QStringLiteral("/multi-platform-test"), ZarvRoutes::multiPlatformTest},
        {QStringLiteral("menu_change"), ZarvRoutes::base},
        {QStringLiteral("/sign_in"), ZarvRoutes::base},
        {QString(), ZarvRoutes::base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ZarvRouter::route(c.name), c.route);
        EXPECT_EQ(ZarvRouter::generateRoute({c.name, {}}).route, c.route);
    }
    // Ten is the number of rows above that have a name of their own; the last three are fallbacks.
    // A route added to the map fails here until the table is extended.
    ASSERT_EQ(ZarvRouter::map().size(), 10u);
    // The way back: each name in the map must lead to its own route, which would fail if two
    // routes shared a name.
    for (const auto& [route, name] : ZarvRouter::map()) {
        EXPECT_EQ(ZarvRouter::route(name), route);
    }
}

TEST(ZarvRouterTest, OnlyTheShellRoutesTakeATransitionArgument)
{
    const QVariant fade = QVariant::fromValue(PageTransitionType::fade);
    struct Case {
        QString name;
        QVariant arguments;
        std::optional<PageTransitionType> transition;
    };
    // The argument counts only if it holds a PageTransitionType; the text "fade" is ignored. An
    // unknown name becomes the shell route and so keeps its transition, while "settings" and
    // "payment_config" drop it.
    const Case cases[] = {
        {QStringLiteral("/"), fade, PageTransitionType::fade},
        {QStringLiteral("sign_in"), QVariant::fromValue(PageTransitionType::rightToLeft), PageTransitionType::rightToLeft},
        {QStringLiteral("/"), QVariant(QStringLiteral("fade")), std::nullopt},
        {QStringLiteral("/"), QVariant(), std::nullopt},
        {QStringLiteral("settings"), fade, std::nullopt},
        {QStringLiteral("payment_config"), fade, std::nullopt},
        {QStringLiteral("no-such-route"), fade, PageTransitionType::fade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ZarvRouter::generateRoute({c.name, c.arguments}).transition, c.transition);
    }
}

TEST_F(BaseRootViewTest, RoutesWithoutTheirScreenSayTheyAreNotPartOfThisBuild)
{
    // With no factories registered, both routes have to show the placeholder, which names the
    // screen it stands for.
    ScreenRegistry::resetForTests();
    RootNavigator navigator(scope);
    navigator.openNamed(QStringLiteral("sign_in"));
    ASSERT_EQ(navigator.depth(), 1);
    auto* unbuilt = qobject_cast<UnbuiltScreen*>(navigator.top());
    ASSERT_NE(unbuilt, nullptr);
    EXPECT_EQ(unbuilt->screenName(), QStringLiteral("SignInScreen"));

    // A pushed route completes with the result its page is popped with.
    std::optional<QVariant> result;
    // The closure is a named variable because the coroutine reaches `result` and `navigator`
    // through its captures; a temporary would be destroyed while the push is still suspended.
    auto pushed = [&]() -> QCoro::Task<> { result = co_await navigator.pushNamed(QStringLiteral("privacy")); };
    // The task runs at once until the push waits for its page to close, so the second page is
    // already on the stack in the next line.
    QCoro::Task<> pushing = pushed();
    ASSERT_EQ(navigator.depth(), 2);
    auto* privacy = qobject_cast<UnbuiltScreen*>(navigator.top());
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->screenName(), QStringLiteral("ZarvPrivacyScreen"));
    EXPECT_FALSE(result.has_value());
    // Popping hands 7 to the waiting push. The task is run afterwards to let it finish and store
    // the result.
    EXPECT_TRUE(navigator.pop(QVariant(7)));
    runTask(std::move(pushing));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 7);
    // One page is left at this point, and the last one is not popped: the call reports false.
    EXPECT_FALSE(navigator.pop());
    ScreenRegistry::resetForTests();
}

// ---- closing the window --------------------------------------------------------------

TEST_F(BaseRootTest, ClosingTheWindowClearsTheCashierAndExitsWithZeroAfterTheDelay)
{
    // Time stands still until advance() is called, so the delay can be checked to the millisecond
    // without waiting. The clock is installed before the view exists and outlives it.
    ManualClock clock;
    ScopedClock installed(clock);
    pair();
    signIn();
    ProviderScope scope;
    scope.overrideWith(baseRootNotifierProvider, std::make_shared<BaseRootNotifier>(services()));
    const ThemePresetsResult presets = ThemePlugin::loadPresets();
    ZarvPosV2 view(scope, presets.presets ? presets.presets->lightTheme : ThemeSettings{});
    std::vector<int> exits;
    // Takes the place of the real exit, which would end the test program, and records the code
    // instead.
    view.setExit([&](int code) { exits.push_back(code); });

    view.onWindowClose();
    // The cashier is removed at once, while the exit waits: nothing at 199 ms, code 0 at 199 + 1 =
    // 200 ms.
    EXPECT_FALSE(cashierStored());
    EXPECT_TRUE(exits.empty());
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(exits.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(exits, std::vector<int>{0});
    view.onWindowClose(); // a second close request changes nothing
    // Twice the delay, so an exit scheduled by the second request would have run by now and shown
    // up as a second entry.
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(ZarvPosV2Test, LocaleResolutionKeepsSupportedLanguagesOnly)
{
    const AppLocale fallback{QStringLiteral("mn"), std::nullopt, QStringLiteral("en")};
    struct Case {
        std::optional<AppLocale> requested;
        AppLocale expected;
    };
    // A supported language is returned exactly as requested, so "mn" without a country stays
    // without one and is not turned into the fallback. An unsupported language and an absent
    // request both give the fallback.
    const Case cases[] = {
        {AppLocale{QStringLiteral("mn"), std::nullopt, std::nullopt}, AppLocale{QStringLiteral("mn"), std::nullopt, std::nullopt}},
        {AppLocale{QStringLiteral("en"), std::nullopt, QStringLiteral("US")}, AppLocale{QStringLiteral("en"), std::nullopt, QStringLiteral("US")}},
        {AppLocale{QStringLiteral("ru"), std::nullopt, std::nullopt}, fallback},
        {std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveLocale(c.requested), c.expected);
    }
}

} // namespace
} // namespace zarv
