// Device pairing, developer mode and the environment switch against the fake back-office
// on loopback, a real store and real widgets offscreen.
#include "features/authentication/domain/dev_mode_taps.h"
#include "features/authentication/domain/environment_switch.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "features/authentication/presentation/initial_sequence_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "backend/settings/storage_settings.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/sync_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_notifier.h"

#include "routes_sync.h"
#include "support/kit_driver.h"
#include "support/root_services.h"
#include "support/screenshot.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

const QString kPairingPath = QStringLiteral("/b01/pos/initial_sequence/");

/// A fresh terminal: nothing paired, no token, a window for toasts, the POS service, and a
/// root shell notifier over the fixture's store.
class PairingTest : public ApiFixture {
protected:
    PairingTest()
    {
        api.reset();
        runTask(service().harakiri());
        // One ApiService is shared by the registry, the POS service, the sync notifier and the
        // pairing runs, so everything the tests count goes through the same client.
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        getIt.registerSingleton<PosService>(std::make_shared<PosService>(sharedApi, m_service));

        root = std::make_shared<BaseRootNotifier>(testRootServices(sharedService()));
        // Put into the scope so that the pairing, which takes its steps from the scope, hands back
        // to this very notifier; the tests then read its state through root.
        scope.overrideWith(baseRootNotifierProvider, root);
        // These two steps are replaced by coroutines that end at once, so a sync run by a test
        // goes without the bank list and the product index.
        MasterSyncSteps steps;
        steps.syncBankList = []() -> QCoro::Task<> { co_return; };
        steps.rebuildProductIndex = []() -> QCoro::Task<> { co_return; };
        scope.overrideWith(syncNotifierProvider, std::make_shared<SyncNotifier>(sharedApi, sharedHttp, m_service, steps));
        // The key's controller is reached through a free function and not through a screen, so it
        // is emptied before each test.
        pairingKeyController().clear();
        // Comes last in the set-up: the tests check exact numbers of requests, and whatever the
        // set-up sent must not be among them.
        backend.clearRequests();
    }
    ~PairingTest() override
    {
        // The registry outlives the fixture, so both services are taken out again, in the reverse
        // order of their registration, before the next fixture registers its own.
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    std::optional<QString> config(QLatin1StringView key) const
    {
        const auto value = HiveManager::getKeyValue(m_service->configBox(), BoxKey(key));
        // A stored null reads the same as an absent key, so a check that a value is missing holds
        // for both.
        if (!value || value->isNull())
            return std::nullopt;
        return value->toString();
    }
    /// A pairing run of the session scope whose master-data sync does nothing.
    std::shared_ptr<InitialSequenceState> pairingState()
    {
        // The steps come from the scope and syncAll alone is replaced. The pairing request, the
        // token request and the POS information request still go to the fake back-office, where
        // the tests look for them.
        PairingSteps steps = InitialSequenceState::stepsOf(scope);
        steps.syncAll = []() -> QCoro::Task<> { co_return; };
        return std::make_shared<InitialSequenceState>(steps, m_service, sharedApi);
    }
    // Only the branch varies. User, password and registration code are fixed, and the tests that
    // read the stored configuration expect exactly these texts.
    void serveBranch(const QString& brc)
    {
        backend.overrideReply("POST", kPairingPath,
                              fake::okReply(Json{{"auth_user", "pos_b01_t1"}, {"auth_pass", "Xk8#pq2 Lm&9"},
                                                 {"brc", brc.toStdString()}, {"prc", "P-77"}}));
    }

    // Declared first and so destroyed last: the scope and the notifiers go while the window for
    // the toasts still exists.
    KitWindow kit{QSize(1280, 800)};
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<BaseRootNotifier> root;
    ProviderScope scope;
};

TEST_F(PairingTest, ABlankKeySendsNothingAndOutlinesTheField)
{
    InitialSequence screen(scope);
    screen.show();
    // Three blanks must count as blank just as the empty text does, although a key with text in it
    // is sent with its blanks.
    for (const QString& key : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(key.toStdString());
        screen.keyField()->setText(key);
        // Enter goes to the screen itself here, not to the line edit, so the screen has to take
        // the key without the field's help.
        QTest::keyClick(&screen, Qt::Key_Enter);
        settle();
        EXPECT_TRUE(backend.requestsTo(kPairingPath).isEmpty());
        EXPECT_TRUE(screen.keyField()->error().has_value());
    }
    // Once failed, the field re-checks on every change.
    QTest::keyClicks(screen.keyField()->lineEdit(), QStringLiteral("A"));
    EXPECT_FALSE(screen.keyField()->error().has_value());
}

TEST_F(PairingTest, TheKeyGoesOutUntrimmedWithTheInitialHeaderSet)
{
    serveBranch(QStringLiteral("B01"));
    // Two blanks in front and one behind, so that trimming at either end would change the body
    // compared below.
    const QString key = QStringLiteral("  ") + fake::seed::connectionKey + QStringLiteral(" ");
    auto pairing = pairingState();
    runTask(pairing->runInitialSequence(key, {}));

    const QList<fake::RecordedRequest> sent = backend.requestsTo(kPairingPath);
    ASSERT_EQ(sent.size(), 1);
    // Compared byte for byte: the key is the one member of hdr, with its blanks inside the quotes.
    EXPECT_EQ(sent.first().body, QByteArray(R"({"hdr":{"initial_seq_token":"  )") + fake::seed::connectionKey.toUtf8() + R"( "}})");
    // The terminal has no token, branch or registration code before the first pairing, so none of
    // the three headers may go out.
    for (const char* name : {"authorization", "brc", "prc"})
        EXPECT_FALSE(sent.first().headers.contains(QByteArray(name))) << name;
    EXPECT_EQ(config(SettingsKey::authUser), QStringLiteral("pos_b01_t1"));
    EXPECT_EQ(config(SettingsKey::authPass), QStringLiteral("Xk8#pq2 Lm&9"));
    EXPECT_EQ(config(SettingsKey::brcCode), QStringLiteral("B01"));
    // The password is sealed at rest: its clear text is in no file of the store.
    for (QDirIterator files(m_dir.applicationSupport(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Searches the raw bytes for the part of the password before its blank, so the check does
        // not depend on the format of the file.
        EXPECT_FALSE(file.readAll().contains("Xk8#pq2")) << file.fileName().toStdString();
    }
}

TEST_F(PairingTest, ARefusedKeyShowsTheReplyMessageOrTheFallback)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QString toast;
    };
    // The second reply has an error status but no message text, which is the case where the
    // pairing falls back on its own wording.
    const Case cases[] = {
        {"with a message", fake::errorReply(QStringLiteral("Connection key not found"), 200, "404"),
         QStringLiteral("Connection key not found")},
        {"without a message", fake::Reply::json(R"({"status_code":"error"})"), InitialSequenceState::refusedKeyMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 1 makes the reply good for one request, so each case uses up its own before
        // the next is set.
        backend.overrideReply("POST", kPairingPath, c.reply, 1);
        auto pairing = pairingState();
        runTask(pairing->runInitialSequence(QStringLiteral("WRONG"), {}));
        EXPECT_EQ(pairing->state().state, InitialSequenceStateEnums::error);
        EXPECT_FALSE(pairing->state().running);
        // Looks for the text among the toasts instead of comparing the list, since the toast of
        // the first case may still be up. The two texts differ, so the second case cannot pass on
        // the first one's toast.
        EXPECT_TRUE(kit.toastMessages().contains(c.toast)) << kit.toastMessages().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(config(SettingsKey::authUser));
    }
}

TEST_F(PairingTest, APairingWhoseConnectionResetsIsSentOnlyOnce)
{
    // Were the request sent again, the back-office's own route would pair the terminal.
    fake::Reply reset;
    // The connection ends without a reply, so the client cannot know whether the back-office acted
    // on the key. That is why the request must not be repeated.
    reset.dropConnection = true;
    backend.overrideReply("POST", kPairingPath, reset, 1);
    auto pairing = pairingState();
    runTask(pairing->runInitialSequence(fake::seed::connectionKey, {}));
    settle();
    EXPECT_EQ(backend.requestsTo(kPairingPath).size(), 1);
    EXPECT_EQ(pairing->state().state, InitialSequenceStateEnums::error);
    EXPECT_FALSE(config(SettingsKey::authUser));
    // A pairing without an answer ends the run before the token step.
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/oauth2/token/")).isEmpty());
}

TEST_F(PairingTest, ATokenFailureShowsItsToastAndStopsBeforeThePosInformation)
{
    serveBranch(QStringLiteral("B01"));
    // With another account in the token endpoint, the credentials the pairing has just delivered
    // are refused. The pairing request itself succeeds and the run fails one step later.
    backend.tokens().addAccount(QStringLiteral("someone_else"), QStringLiteral("x"));
    auto pairing = pairingState();
    runTask(pairing->runInitialSequence(fake::seed::connectionKey, {}));
    EXPECT_FALSE(kit.toastMessages().isEmpty());
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25_new/inventory_pos_info/")).isEmpty());
    // Unlike a refused key, a failed token does not move the state to error. It stays at the
    // loading state, and running being false is what tells that the run has ended.
    EXPECT_EQ(pairing->state().state, InitialSequenceStateEnums::initialSeqLoading);
    EXPECT_FALSE(pairing->state().running);
}

TEST_F(PairingTest, AnotherBranchWipesTheStoreFirstUnlessSalesAreUnsent)
{
    // Describes the stored and the answered branch and what must be left afterwards. Stored A and
    // answer B wipe the store and leave B. With an unsent sale the same pair leaves the products,
    // the sale and branch A as they were.
    struct Case {
        const char* name;
        QString storedBrc;
        QString replyBrc;
        bool unsentSale;
        bool wiped;
        QString brcAfter;
    };
    const Case cases[] = {
        {"another branch", QStringLiteral("A"), QStringLiteral("B"), false, true, QStringLiteral("B")},
        {"the same branch", QStringLiteral("A"), QStringLiteral("A"), false, false, QStringLiteral("A")},
        {"another branch with an unsent sale", QStringLiteral("A"), QStringLiteral("B"), true, false, QStringLiteral("A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        // Each case starts from a wiped store, or the unsent sale and the product of one case
        // would decide the next.
        runTask(service().harakiri());
        setConfig(SettingsKey::brcCode, Value(c.storedBrc));
        runTask(enableDevMode()); // kept over a wipe, as the environment is
        ItemModel item;
        item.pk = QStringLiteral("1");
        // One product serves as the marker of the wipe: it is gone afterwards exactly when the
        // store was emptied.
        ASSERT_TRUE(service().productBox()->put(BoxKey("1"), item).ok());
        if (c.unsentSale) {
            // A single record among the failed card transactions is enough to count as an unsent
            // sale.
            ASSERT_TRUE(service().failedCardTxn()->put(BoxKey(0), TransactionSyncHiveModel{}).ok());
        }
        serveBranch(c.replyBrc);
        auto pairing = pairingState();
        runTask(pairing->runInitialSequence(fake::seed::connectionKey, {}));

        EXPECT_EQ(service().productBox()->contains(BoxKey("1")), !c.wiped);
        EXPECT_TRUE(inDevMode().valueOr(false));
        // In the refused case this is still A: the answer's values are not stored over the old
        // pairing when its sales are still to be sent.
        EXPECT_EQ(config(SettingsKey::brcCode), c.brcAfter);
        if (c.unsentSale) {
            EXPECT_EQ(service().failedCardTxn()->count(), 1);
            EXPECT_TRUE(kit.toastMessages().contains(InitialSequenceState::unsentSalesMessage()));
        }
    }
}

TEST_F(PairingTest, AnotherBranchsKeyKeepsTheTillOnItsEnvironment)
{
    fake::FakeBackoffice staging;
    ASSERT_NE(staging.start(), 0);
    DeploymentSettings settings = DeploymentSettings::current();
    // Points the testing environment at the second server of this test, so that requests for
    // testing and for production arrive at different back-offices and can be told apart.
    settings.environments[DevelopmentMode::TESTING] = {address(staging), address(tunnel)};
    DeploymentSettings::setCurrent(settings);
    struct Case {
        const char* name;
        DevelopmentMode mode;
        fake::FakeBackoffice& server;
        // The client the environment is expected to use: testing shares the main client,
        // development has its own. The server is set to accept this one, so a token asked for with
        // the other would not be granted.
        OAuthClient client;
    };
    const Case cases[] = {
        {"testing", DevelopmentMode::TESTING, staging, settings.mainClient},
        {"development", DevelopmentMode::DEVELOPMENT, devBackend, settings.developmentClient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(service().harakiri());
        // Set after the wipe that opens the case and before the pairing, since the pairing's own
        // wipe, caused by the change from A to B, is what the mode has to survive.
        runTask(putApiTypeInForce(c.mode, m_service));
        runTask(enableDevMode());
        setConfig(SettingsKey::brcCode, Value(QStringLiteral("A")));
        c.server.tokens().setClient(c.client.clientId, c.client.clientSecret);
        c.server.overrideReply("POST", kPairingPath,
                               fake::okReply(Json{{"auth_user", "pos_b01_t1"}, {"auth_pass", "Xk8#pq2 Lm&9"}, {"brc", "B"}, {"prc", "P-77"}}));
        backend.clearRequests();
        // Both servers start from an empty list, so the grants and requests below belong to this
        // pairing.
        c.server.clearRequests();

        auto pairing = pairingState();
        runTask(pairing->runInitialSequence(fake::seed::connectionKey, {}));

        EXPECT_EQ(config(SettingsKey::brcCode), QStringLiteral("B"));
        EXPECT_FALSE(c.server.tokens().grants().isEmpty()) << "the token request goes to the till's environment";
        EXPECT_TRUE(backend.requests().isEmpty()) << "nothing goes to production";
        // A mode that cannot be read counts as production here, and as neither case expects
        // production, a lost mode fails the check.
        EXPECT_EQ(getApiType().valueOr(DevelopmentMode::PRODUCTION), c.mode);
        EXPECT_EQ(Config::currentClient(), c.client);
        EXPECT_TRUE(inDevMode().valueOr(false));
    }
}

TEST_F(PairingTest, TheTwentyFirstTapTurnsDeveloperModeOn)
{
    DevModeTaps taps;
    // Taps 1 to 20 return nothing, so the user gets no hint. Tap 21 switches the mode on, and tap
    // 22 reports that it is on already.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(runTask(taps.tap()), std::nullopt) << "tap " << i + 1;
    EXPECT_FALSE(inDevMode().valueOr(false));
    EXPECT_EQ(runTask(taps.tap()), DevModeTaps::turnedOnMessage());
    EXPECT_TRUE(inDevMode().valueOr(false));
    EXPECT_EQ(runTask(taps.tap()), DevModeTaps::alreadyOnMessage());
    // A new counter starts at zero, yet its first tap gives the message of a mode already on. The
    // stored mode is therefore looked at before the taps are counted.
    DevModeTaps fresh;
    EXPECT_EQ(runTask(fresh.tap()), DevModeTaps::alreadyOnMessage());
}

TEST_F(PairingTest, SwitchingTheEnvironmentKeepsOnlyTheCredentials)
{
    // Leaves the user, the password and branch B01 that the checks after the switch expect to find
    // again.
    pair();
    runTask(enableDevMode());
    EnvironmentSwitchSteps steps;
    bool reloaded = false;
    // Stands in for the reload of the root shell and records that it was asked for. The switch has
    // to pass false, that is, not ask for the session to be cleared.
    steps.loadState = [&reloaded](bool clearSession) -> QCoro::Task<> {
        EXPECT_FALSE(clearSession);
        reloaded = true;
        co_return;
    };
    const EndpointClass development = endpointChoices().at(2);
    EXPECT_EQ(runTask(switchEnvironment(development, steps, {}, m_service)), EnvironmentSwitchOutcome::switched);

    EXPECT_EQ(config(SettingsKey::authUser), QStringLiteral("cashier01"));
    EXPECT_EQ(config(SettingsKey::authPass), QStringLiteral("p@ss w0rd&1"));
    EXPECT_EQ(config(SettingsKey::brcCode), QStringLiteral("B01"));
    // The registration code is not among the values carried over: user, password and branch
    // survive the switch, this does not.
    EXPECT_FALSE(config(SettingsKey::prcCode));
    // Developer mode ends with a switch of the environment, whereas the wipe made by pairing with
    // another branch keeps it.
    EXPECT_FALSE(inDevMode().valueOr(false));
    EXPECT_EQ(HiveManager::getKeyValue(service().appBox(), BoxKey(SettingsKey::apiType))->toString(), QStringLiteral("DEVELOPMENT"));
    EXPECT_EQ(Config::currentClient(), DeploymentSettings::current().developmentClient);
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Development орчинд шилжлээ !")));
    EXPECT_TRUE(reloaded);

    // Asking for the environment already in force is answered as unchanged, before any question of
    // unsent sales arises.
    EXPECT_EQ(runTask(switchEnvironment(development, steps, {}, m_service)), EnvironmentSwitchOutcome::unchanged);
    const EndpointClass staging = endpointChoices().at(1);
    ASSERT_TRUE(service().failedCardTxn()->put(BoxKey(0), TransactionSyncHiveModel{}).ok());
    // The unsent sale refuses a switch to an environment that would otherwise be accepted, and the
    // sale's record stays where it is.
    EXPECT_EQ(runTask(switchEnvironment(staging, steps, {}, m_service)), EnvironmentSwitchOutcome::refusedUnsentSales);
    EXPECT_EQ(service().failedCardTxn()->count(), 1);
    EXPECT_TRUE(kit.toastMessages().contains(InitialSequenceState::unsentSalesMessage()));
}

TEST_F(PairingTest, PairingThroughTheScreenStoresTheCatalogueAndHandsBackToTheRootShell)
{
    fake::SyncCatalogueOptions options;
    // The number served is checked again as the number stored, so an item lost on the way from
    // download to store shows.
    options.items = 3000;
    fake::installSyncCatalogue(backend, options);
    InitialSequence screen(scope);
    screen.resize(1280, 800);
    screen.show();
    saveScreenshot(screen, QStringLiteral("initial_sequence_empty"));

    QTest::keyClicks(screen.keyField()->lineEdit(), fake::seed::connectionKey);
    EXPECT_EQ(screen.keyField()->lineEdit()->text(), fake::seed::connectionKey) << "the picture shows the typed key";
    saveScreenshot(screen, QStringLiteral("initial_sequence_key"));
    QTest::keyClick(screen.keyField()->lineEdit(), Qt::Key_Enter);
    QTest::keyClick(&screen, Qt::Key_Enter); // a second Enter during the run starts nothing
    // The run needs several requests and the storing of the catalogue, so the wait allows up to 60
    // seconds. It ends when the root notifier is initialized, which is the hand-back this test is
    // about.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->state().state == BaseRootStateEnums::initialized; }, 60000))
        << toString(root->state().state).toStdString();

    // Two Enter keys were pressed, but one pairing request is all the back-office may have
    // received.
    EXPECT_EQ(backend.requestsTo(kPairingPath).size(), 1);
    EXPECT_EQ(service().productBox()->count(), 3000);
    EXPECT_EQ(service().categoryBox()->count(), options.categories);
    EXPECT_FALSE(service().infoBox()->isEmpty());
    EXPECT_EQ(config(SettingsKey::lastDateTime), QStringLiteral("1741341600.512"));
    EXPECT_EQ(screen.pairing().state().state, InitialSequenceStateEnums::finished);
}

TEST_F(PairingTest, TheScreenShowsTheDownloadIndicatorWhileSyncing)
{
    InitialSequence screen(scope, &kit.window);
    screen.resize(1280, 800);
    screen.show();
    // The state is set by hand and no sync runs. The test concerns only how the screen follows the
    // state: syncLoading shows the indicator page, error brings the form back.
    screen.pairing().changeInitialSeqState(InitialSequenceStateEnums::syncLoading);
    EXPECT_EQ(screen.currentPage(), screen.syncPage());
    saveScreenshot(screen, QStringLiteral("initial_sequence_sync"));
    screen.pairing().changeInitialSeqState(InitialSequenceStateEnums::error);
    EXPECT_EQ(screen.currentPage(), screen.formPage());
    kit.window.resize(400, 800);
    // The screen is a child of the window without a layout, so it does not follow the window's
    // size and has to be resized itself.
    screen.resize(400, 800);
    QTest::qWait(10);
    EXPECT_FALSE(screen.infoHalf()->isVisible()) << "the information half is gone on the mobile class";
    saveScreenshot(screen, QStringLiteral("initial_sequence_mobile"));
}

TEST_F(PairingTest, TheMobileSettingTurnsTheThemeDarkOnceShown)
{
    {
        // A scope of its own, so that the theme notifier read here is not the one checked further
        // down, and the first half cannot influence the second.
        ProviderScope desktop;
        InitialSequence screen(desktop, &kit.window);
        screen.show();
        QTest::qWait(10);
        EXPECT_FALSE(desktop.read(themeNotifierProvider).isDarkMode()) << "without the setting";
    }
    setConfig(SettingsKey::mobile, Value(true));
    InitialSequence screen(scope, &kit.window);
    screen.show();
    QTest::qWait(10);
    EXPECT_TRUE(scope.read(themeNotifierProvider).isDarkMode());
    // Hiding and showing brings a second show event. If the screen toggled the theme instead of
    // setting it, the theme would be light again after this.
    screen.hide();
    screen.show();
    QTest::qWait(10);
    EXPECT_TRUE(scope.read(themeNotifierProvider).isDarkMode()) << "shown again it stays dark";
}

} // namespace
} // namespace zarv::test
