// Logout, the forced logout on "pos_terminal_not_resolved" and the terminal reset against the
// fake back-office on loopback and a real store.
#include "others_fixture.h"

#include "backend/settings/storage_settings.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "kit/controls/text_controller.h"
#include "kit/navigation/root_navigator.h"

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;


// Starts each test as a paired SALE terminal with a navigator published through setNavigatorKey,
// which is where the forced logout looks for the pages to close. Nobody is signed in yet; the
// tests do that themselves.
class SessionExitTest : public OthersFixture {
protected:
    SessionExitTest()
    {
        storePosInfo(QStringLiteral("SALE"));
        navigator = std::make_unique<RootNavigator>(scope);
        setNavigatorKey(navigator.get());
    }
    // The body runs before the members are destroyed, so the shared key is cleared while the
    // navigator still exists and never points at a dead one.
    ~SessionExitTest() override { setNavigatorKey(nullptr); }

    // A missing key and a stored null both come back as no value, so callers need not tell them
    // apart.
    std::optional<QString> stored(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key) const
    {
        const auto value = HiveManager::getKeyValue(box, BoxKey(key));
        if (!value || value->isNull())
            return std::nullopt;
        return value->toString();
    }
    // A blank record is enough, since the tests look at whether a box holds a sale and not at what
    // is in it.
    TransactionSyncHiveModel sale() const
    {
        TransactionSyncHiveModel txn;
        return txn;
    }

    std::unique_ptr<RootNavigator> navigator;
};

// SALE, CAFE and a terminal without stored information clear the carts once; HOTEL and SERVICE
// keep them. The cashier's state is cleared in all five cases.
TEST_F(SessionExitTest, LogoutKeepsTheCartsOnlyInHotelAndService)
{
    struct Case {
        const char* activity;
        bool storeInfo = true;
        int cartClears = 1;
    };
    const Case cases[] = {
        {"SALE"}, {"CAFE"}, {"HOTEL", true, 0}, {"SERVICE", true, 0}, {"none stored", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        // The fixture has already stored SALE and the previous case its own activity, so the case
        // without information needs an emptied box.
        clear(m_service->infoBox());
        if (c.storeInfo)
            storePosInfo(QString::fromLatin1(c.activity));
        signIn();
        // The counters run on across cases. They are zeroed after signing in, so that what follows
        // counts the logout alone.
        cartClears = 0;
        userStateClears = 0;
        QWidget screen;
        logout(&screen, scope);
        EXPECT_EQ(cartClears, c.cartClears);
        EXPECT_EQ(userStateClears, 1);
        EXPECT_FALSE(users->currentUser());
        // Where the root ends up depends on the terminal's information: present leads to
        // initialized, absent to the pairing state.
        EXPECT_TRUE(rootReaches(c.storeInfo ? BaseRootStateEnums::initialized : BaseRootStateEnums::unInitialized));
    }
}

TEST_F(SessionExitTest, LogoutFromAScreenThatIsGoneDoesNothing)
{
    signIn();
    // Deleting the widget turns the QPointer null, which is how logout learns that the screen has
    // gone. It must then stop before touching the cashier or the carts.
    QPointer<QWidget> gone = new QWidget;
    delete gone.data();
    logout(gone, scope);
    EXPECT_EQ(cartClears, 0);
    EXPECT_EQ(userStateClears, 0);
    EXPECT_TRUE(users->currentUser());
}

// Two replies arrive one after the other with pages and a dialog open. The first signs out, closes
// the dialog and pops to the root page; the second finds no cashier and changes nothing more.
TEST_F(SessionExitTest, TwoUnresolvedTerminalRepliesSignOutOnceWithOneToast)
{
    installForcedLogout(scope);
    signIn();
    QCoro::Task<QVariant> first = navigator->push(new QLabel(QStringLiteral("root page")), std::nullopt);
    QCoro::Task<QVariant> pushed = navigator->push(new QLabel(QStringLiteral("a page above")), std::nullopt);
    auto* content = new QLabel(QStringLiteral("open dialog"));
    QCoro::Task<std::optional<QVariant>> open = shell.dialogs.showDialogBox(content, QStringLiteral("Диалог"));
    ASSERT_EQ(navigator->depth(), 2);
    ASSERT_EQ(shell.dialogs.openDialogs().size(), 1);

    backend.overrideReply("POST", kFeedbackPath, fake::errorReply(QStringLiteral("pos_terminal_not_resolved"), 200, "400"));
    const Json body{{"phone", "99112233"}, {"body", "a"}};
    const GenericResponse once = runTask(sharedApi->sendFeedback(body));
    const GenericResponse second = runTask(sharedApi->sendFeedback(body));
    settle();

    EXPECT_FALSE(once.success);
    ASSERT_TRUE(second.msg);
    EXPECT_EQ(second.msg->body, QStringLiteral("pos_terminal_not_resolved")) << "the caller still gets its reply";
    EXPECT_EQ(userStateClears, 1);
    EXPECT_FALSE(users->currentUser());
    EXPECT_EQ(toastTexts(), QStringList{ForcedLogout::message()});
    // An ordinary logout in the same SALE activity clears them once, so the two ways out differ
    // here.
    EXPECT_EQ(cartClears, 0) << "a forced logout keeps the carts";
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(shell.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(rootReaches(BaseRootStateEnums::initialized));
    // Both replies are logged, although just the first one had an effect.
    EXPECT_EQ(logCount(QStringLiteral("pos_terminal_not_resolved - forcing logout to SignInScreen")), 2);
    // installForcedLogout leaves its object in the global locator, so it is taken out again for
    // the next test.
    getIt.unregister<PosTerminalLogout>();
}

TEST_F(SessionExitTest, AnUnresolvedTerminalWithoutACashierOrNavigatorChangesNothing)
{
    installForcedLogout(scope);
    backend.overrideReply("POST", kFeedbackPath, fake::errorReply(QStringLiteral("pos_terminal_not_resolved"), 200, "400"));
    const Json body{{"phone", "99112233"}, {"body", "a"}};

    runTask(sharedApi->sendFeedback(body)); // nobody signed in
    settle();
    EXPECT_EQ(userStateClears, 0);
    EXPECT_TRUE(toastTexts().isEmpty());

    signIn();
    // With the cashier signed in, the missing navigator is now the single reason to hold back. The
    // cashier must stay signed in, not be cleared halfway.
    setNavigatorKey(nullptr); // the root view is not built yet
    runTask(sharedApi->sendFeedback(body));
    settle();
    EXPECT_EQ(userStateClears, 0);
    EXPECT_TRUE(users->currentUser());
    EXPECT_TRUE(toastTexts().isEmpty());
    getIt.unregister<PosTerminalLogout>();
}

// The refusal has to come before the first change, so the test fills everything a reset would wipe
// and checks that it is all still there. When both reasons apply, the open shift is the one
// reported.
TEST_F(SessionExitTest, ResetRefusesWhileSalesAreKeptAndChangesNothing)
{
    struct Case {
        const char* name;
        bool openShift = false;
        bool unsent = false;
        ResetOutcome outcome;
        QString message;
    };
    const Case cases[] = {
        {"a sale of the open shift", true, false, ResetOutcome::refusedOpenShift,
         QStringLiteral("Ээлж хаагаагүй тул холболт салгах боломжгүй")},
        {"an unsent sale", false, true, ResetOutcome::refusedUnsentSales,
         QStringLiteral("Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү.")},
        {"both", true, true, ResetOutcome::refusedOpenShift, QStringLiteral("Ээлж хаагаагүй тул холболт салгах боломжгүй")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records of the previous case were deliberately kept by the refusal, so they are
        // removed here.
        clear(m_service->transactionBox());
        clear(m_service->failedCardTxn());
        if (c.openShift) {
            ASSERT_TRUE(m_service->transactionBox()->put(BoxKey(QStringLiteral("t1")), sale()).ok());
        }
        if (c.unsent) {
            ASSERT_TRUE(m_service->failedCardTxn()->put(BoxKey(QStringLiteral("f1")), sale()).ok());
        }
        signIn();
        pairingKeyController().setText(QStringLiteral("ZRV-7Q4M-2K9D-B01"));
        // Starts a new toast list, because the check below expects this case's message and nothing
        // else.
        freshToasts();

        QWidget screen;
        const ResetOutcome outcome = runTask(reset(&screen, scope));
        settle();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(toastTexts(), QStringList{c.message});
        EXPECT_EQ(cartClears, 0);
        EXPECT_EQ(m_service->transactionBox()->count(), c.openShift ? 1 : 0);
        EXPECT_EQ(m_service->failedCardTxn()->count(), c.unsent ? 1 : 0);
        EXPECT_EQ(stored(m_service->configBox(), SettingsKey::authUser), QStringLiteral("cashier01"));
        EXPECT_FALSE(m_service->infoBox()->isEmpty());
        EXPECT_TRUE(users->currentUser());
        EXPECT_EQ(pairingKeyController().text(), QStringLiteral("ZRV-7Q4M-2K9D-B01"));
    }
}

TEST_F(SessionExitTest, ResetWipesTheStoreButTheEnvironmentAndDeveloperMode)
{
    // TESTING differs from the PRODUCTION fallback used in the check below, so a lost setting
    // cannot pass unnoticed. Developer mode is likewise on while its fallback is off.
    runTask(storeApiType(DevelopmentMode::TESTING, m_service));
    runTask(enableDevMode());
    signIn();
    pairingKeyController().setText(QStringLiteral("ZRV-7Q4M-2K9D-B01"));
    int saleTabClears = 0;
    // The hook counts in a local variable, so the test can tell that the sale tabs are cleared
    // once, separately from the carts.
    sessionExitHooks().clearSaleTabs = [&] { ++saleTabClears; };

    QWidget screen;
    const ResetOutcome outcome = runTask(reset(&screen, scope));
    settle();

    EXPECT_EQ(outcome, ResetOutcome::reset);
    EXPECT_EQ(getApiType().valueOr(DevelopmentMode::PRODUCTION), DevelopmentMode::TESTING);
    EXPECT_TRUE(inDevMode().valueOr(false));
    EXPECT_EQ(Config::currentClient(), kTestClient) << "the environment's client pair is in force";
    EXPECT_TRUE(m_service->infoBox()->isEmpty());
    EXPECT_FALSE(stored(m_service->configBox(), SettingsKey::authUser));
    EXPECT_FALSE(stored(m_service->configBox(), SettingsKey::authPass));
    EXPECT_FALSE(users->currentUser());
    EXPECT_EQ(m_service->appBox()->count(), 2) << "only api_type and DEV_MODE_ENABLED are left";
    EXPECT_TRUE(pairingKeyController().text().isEmpty());
    EXPECT_EQ(cartClears, 1);
    EXPECT_EQ(saleTabClears, 1);
    EXPECT_TRUE(rootReaches(BaseRootStateEnums::unInitialized)) << "the pairing screen shows";
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Посын холболт саллаа")});
}

// Unlike logout, a reset carries on without its screen: the store is wiped and the root returns to
// pairing. Only the message is dropped.
TEST_F(SessionExitTest, AResetWhoseScreenWentAwayShowsNoToast)
{
    QPointer<QWidget> gone = new QWidget;
    delete gone.data();
    const ResetOutcome outcome = runTask(reset(gone, scope));
    settle();
    EXPECT_EQ(outcome, ResetOutcome::reset);
    EXPECT_TRUE(m_service->infoBox()->isEmpty());
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_TRUE(rootReaches(BaseRootStateEnums::unInitialized));
}

} // namespace
} // namespace zarv::test
