// The cashier sign-in against the fake back-office on loopback, a real store and real
// widgets offscreen: the request order, the refusals and their texts, the terminal rule,
// the shift bookkeeping, the choice and the wait of the master-data sync, the card-terminal
// check, and a sign-in typed on the real screen up to the authenticated root state.
#include "features/authentication/domain/card_terminal_health_check.h"
#include "features/authentication/domain/session_exit.h"
#include "features/authentication/domain/sign_in_state.h"
#include "features/authentication/presentation/promotion_carousel.h"
#include "features/authentication/presentation/sign_in_desktop_view.h"
#include "features/authentication/presentation/sign_in_mobile_view.h"
#include "features/authentication/presentation/sign_in_screen.h"

#include "backend/domain/app_service.h"
#include "backend/domain/auth_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/network/image_cache.h"
#include "backend/settings/storage_settings.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/sync_notifier.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/mobile_default_input_field.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/sync_progress_dialog.h"
#include "kit/navigation/screen_registry.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_plugin.h"
#include "shell/root/base_root.h"
#include "utilities/app_paths.h"
#include "utilities/password_digest.h"

#include "routes_sync.h"
#include "support/kit_driver.h"
#include "support/lost_reply.h"
#include "support/root_services.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// Taken from the fake endpoint itself, so the expected path and the served one cannot drift apart.
const QString kTokenPath = QString::fromLatin1(fake::FakeTokenEndpoint::path);
const QString kPosInfoPath = QStringLiteral("/m25_new/inventory_pos_info/");
const QString kUserListPath = QStringLiteral("/m25_new/inventory_pos_user_list/");
const QString kShiftStartPath = QStringLiteral("/m25_new/inventory_pos_shift_start/");
const QString kShiftStatusPath = QStringLiteral("/m25_new/inventory_pos_shift_session_status/");
const QString kSyncStartPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");
const QString kLinkPath = QStringLiteral("/m25_new/pos_ulvamark_terminal_id_insert/");
// The code and password of a cashier in the seeded user list, whose pk is 302. Tests that need
// another list serve users with the same code and password.
const QString kDemoCode = QStringLiteral("1002");
const QString kDemoPassword = QStringLiteral("5678");

// Builds one record of the user list as the back-office sends it. The pin is the SHA-1 hex digest
// of the password, not the password itself, so a sign-in succeeds only if the typed text gives the
// same digest. An empty list of assigned terminals, the default, lets the user sign in at this
// terminal.
Json user(const char* pk, const char* code, const char* password, Json assigned = Json::array())
{
    return Json{{"pk", pk},   {"user_level", "cashier"}, {"name", "Кассчин"},
                {"code", code}, {"pin", PasswordDigest::sha1Hex(QString::fromLatin1(password)).toStdString()},
                {"assigned_pos_terminal_ids", std::move(assigned)}};
}

/// A paired terminal (pairing values and a token as the pairing leaves them) with the
/// domain services of the sign-in, a window for toasts and dialogs, and the session scope's
/// root shell, sync and card-terminal notifiers.
class SignInTest : public ApiFixture {
protected:
    SignInTest()
    {
        api.reset();
        // The services registered below and the sync notifier share this client, so all their
        // requests reach the same fake back-office and its one list of requests.
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        getIt.registerSingleton<PosService>(std::make_shared<PosService>(sharedApi, m_service));
        getIt.registerSingleton<AuthService>(std::make_shared<AuthService>(sharedApi));
        getIt.registerSingleton<UserService>(std::make_shared<UserService>(m_service, sharedHttp));

        // Signing in moves this notifier to authenticated and signing out reloads it. It is in the
        // scope for the code under test and in a member for the checks.
        root = std::make_shared<BaseRootNotifier>(testRootServices(sharedService()));
        scope.overrideWith(baseRootNotifierProvider, root);
        MasterSyncSteps steps;
        steps.syncBankList = []() -> QCoro::Task<> { co_return; };
        steps.rebuildProductIndex = []() -> QCoro::Task<> { co_return; };
        // Kept in a member as well as in the scope, because some tests watch isSyncing after the
        // sign-in has already returned.
        sync = std::make_shared<SyncNotifier>(sharedApi, sharedHttp, m_service, steps);
        scope.overrideWith(syncNotifierProvider, sync);
        // The hooks are global to the program. They are reset here and again in the destructor, so
        // that neither an earlier nor a later test runs with hooks it did not set.
        signInHooks() = SignInHooks{};
        // Six items and two customers keep the sync that follows each successful sign-in short
        // while it still downloads real pages.
        fake::SyncCatalogueOptions small;
        small.items = 6;
        small.customers = 2;
        fake::installSyncCatalogue(backend, small);
        // The tests compare the order and number of requests from here on, so those of the set-up
        // are dropped.
        backend.clearRequests();
    }
    ~SignInTest() override
    {
        // Goes before the services: a hook set by a test may hold references to that test's local
        // variables, which no longer exist at this point.
        signInHooks() = SignInHooks{};
        // The services are taken out in the reverse order of their registration, so that the next
        // fixture can register its own.
        getIt.unregister<UserService>();
        getIt.unregister<AuthService>();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    // A new state for each sign-in, with nothing remembered from the one before except what the
    // scope and the store hold.
    std::shared_ptr<SignInState> state() { return std::make_shared<SignInState>(scope); }

    /// One run, then the work after it until it ended (or the wait gave up).
    SignInOutcome signIn(const std::shared_ptr<SignInState>& signIn, const QString& code, const QString& password)
    {
        // The outcome is known when validation returns, but after a successful sign-in the sync
        // and the root notifier still have work to do.
        const SignInOutcome outcome = runTask(signIn->validation(code, password, QPointer<QWidget>(&kit.window)));
        // Waits for that work, so that it does not run on into the next step of the test or into
        // the end of the fixture, where the services it uses are unregistered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return signIn->postSignInWorkDone() && !root->state().isLoading; }, 10000));
        return outcome;
    }

    std::string toastDump() const { return kit.toastMessages().join(QLatin1Char('|')).toStdString(); }
    std::optional<QString> config(QLatin1StringView key) const
    {
        const auto value = HiveManager::getKeyValue(m_service->configBox(), BoxKey(key));
        // An absent key and a stored null both come back as nothing.
        if (!value || value->isNull())
            return std::nullopt;
        return value->toString();
    }
    std::optional<UserModel> currentUser() const
    {
        // Reads the stored record, not the user held by the session scope. The sign-out test
        // checks the two separately, because either could be right while the other is stale.
        return m_service->userBox()->get(BoxKey(UserService::kCurrentUserKey));
    }
    /// The paths the back-office received, in order.
    QStringList paths() const
    {
        QStringList list;
        for (const fake::RecordedRequest& request : backend.requests())
            list.append(request.path);
        return list;
    }
    void serveUsers(Json users)
    {
        // Replaces the whole user list, so the seeded cashiers are unknown while this reply is in
        // force.
        backend.overrideReply("POST", kUserListPath, fake::okReply(Json{{"data", std::move(users)}}));
    }
    void storePosInfo(const InfoModel& info) { ASSERT_TRUE(getIt.get<PosService>().setPosInfo(info).ok()); }
    void fillCatalogue(bool items, bool categories)
    {
        // Both boxes are emptied first, so that the two flags alone decide what is there. One
        // record in a box is enough, since the choice of the sync depends on whether a box is
        // empty and not on how many records it has.
        ASSERT_TRUE(service().productBox()->clear().ok());
        ASSERT_TRUE(service().categoryBox()->clear().ok());
        if (items) {
            ItemModel item;
            item.pk = QStringLiteral("1");
            ASSERT_TRUE(service().productBox()->put(BoxKey("1"), item).ok());
        }
        if (categories) {
            ItemCategoryModel category;
            category.pk = QStringLiteral("10");
            ASSERT_TRUE(service().categoryBox()->put(BoxKey("10"), category).ok());
        }
    }

    // Declared first and so destroyed last: the scope and the notifiers are gone before the window
    // that shows their toasts and dialogs.
    KitWindow kit{QSize(1280, 800)};
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<BaseRootNotifier> root;
    std::shared_ptr<SyncNotifier> sync;
    ProviderScope scope;
};

TEST_F(SignInTest, TokenThenPosInformationThenUsersThenTheCashierIsSignedIn)
{
    auto run = state();
    EXPECT_EQ(signIn(run, kDemoCode, kDemoPassword), SignInOutcome::signedIn) << logDump();

    const QStringList sent = paths();
    ASSERT_GE(sent.size(), 3) << sent.join(QLatin1Char(' ')).toStdString();
    // Compares the first three requests only. They must come in this order, because each step
    // needs the one before; what follows belongs to the work after the sign-in.
    EXPECT_EQ(sent.mid(0, 3), (QStringList{kTokenPath, kPosInfoPath, kUserListPath}));
    const std::optional<UserModel> cashier = currentUser();
    ASSERT_TRUE(cashier);
    EXPECT_EQ(cashier->pk, QStringLiteral("302"));
    EXPECT_EQ(root->state().state, BaseRootStateEnums::authenticated);
    EXPECT_FALSE(run->state().loading);
    // The desktop has no e-POS companion: nothing recorded, no link sent.
    const EPosSdkState& epos = scope.read(eposSdkNotifierProvider).state();
    EXPECT_FALSE(epos.hasEpos);
    EXPECT_FALSE(epos.isProcessing);
    EXPECT_FALSE(epos.healthCheckResponse);
    EXPECT_TRUE(service().healthCheckBox()->isEmpty());
    EXPECT_TRUE(backend.requestsTo(kLinkPath).isEmpty());
    // The sync ran under its dialog, which closed at the end.
    EXPECT_FALSE(backend.requestsTo(kSyncStartPath).isEmpty());
    // The dialog belongs to the work after the sign-in, which signIn has waited for, so an open
    // dialog here would be one that nobody closes.
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    // The counter starts at 0 and goes up once per finished sync, which is how the product views
    // learn that they have to reload.
    EXPECT_EQ(scope.read(libraryRefreshProvider).state(), 1);
}

TEST_F(SignInTest, AfterASignOutTheNextCashierIsTheSessionsSignedInUser)
{
    auto* gate = new PermissionWidget(scope, new QLabel(QStringLiteral("manager")), new QLabel(QStringLiteral("other")),
                                      &kit.window);
    // The window is the widget's parent, yet this pointer owns it. It deletes the widget at the
    // end of the test, before the window goes, and a deleted child takes itself out of its parent,
    // so it is not deleted twice.
    std::unique_ptr<PermissionWidget> owned(gate);
    // This seeded user has manager rights, which the gate shows by switching to its manager child.
    // The second cashier has not, so the gate tells the two sessions apart.
    EXPECT_EQ(signIn(state(), QStringLiteral("1001"), QStringLiteral("1234")), SignInOutcome::signedIn) << logDump();
    ASSERT_TRUE(scope.read(currentUserProvider).state());
    EXPECT_EQ(scope.read(currentUserProvider).state()->code, QStringLiteral("1001"));
    EXPECT_TRUE(gate->showsManagerChild());

    // The session is empty as soon as this returns, which the next checks rely on. The reload of
    // the root shell goes on afterwards.
    logout(QPointer<QWidget>(&kit.window), scope);
    EXPECT_FALSE(scope.read(currentUserProvider).state());
    EXPECT_FALSE(gate->showsManagerChild());
    EXPECT_FALSE(scope.read(userAccessNotifierProvider).state().isLoggedIn);
    // The next sign-in must not start while the root notifier is still loading from the sign-out,
    // or the two would change its state at the same time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->state().isLoading; }, 5000));

    EXPECT_EQ(signIn(state(), kDemoCode, kDemoPassword), SignInOutcome::signedIn) << logDump();
    const std::optional<UserModel> session = scope.read(currentUserProvider).state();
    ASSERT_TRUE(session) << "the session holds the next cashier, not nobody";
    EXPECT_EQ(session->code, kDemoCode);
    // The stored record and the session have to name the same cashier. Checking the store alone
    // would miss a session that stayed empty after the sign-out.
    EXPECT_EQ(currentUser()->code, kDemoCode);
    EXPECT_FALSE(gate->showsManagerChild());
    const UserAccessState access = scope.read(userAccessNotifierProvider).state();
    ASSERT_TRUE(access.currentUser);
    EXPECT_EQ(access.currentUser->code, kDemoCode);
    EXPECT_TRUE(access.isLoggedIn);
}

TEST_F(SignInTest, RefusalsShowTheirTextsAndSignNobodyIn)
{
    // Each case arranges one refusal and names the texts it must show. The flags tell how far the
    // run gets: without a token or POS information the user list is not asked for, while a wrong
    // password is found only after the list has arrived.
    struct Case {
        const char* name;
        std::function<void(fake::FakeBackoffice&)> arrange;
        QString code = kDemoCode;
        QString password = kDemoPassword;
        SignInOutcome outcome;
        QStringList toasts;
        /// The confirmation dialog of a failed POS information download.
        bool posInfoDialog = false;
        bool usersAsked = true;
    };
    const Case cases[] = {
        {"POS information refused with a message",
         [](fake::FakeBackoffice& b) { b.overrideReply("GET", kPosInfoPath, fake::errorReply(QStringLiteral("ПОС олдсонгүй"))); },
         kDemoCode, kDemoPassword, SignInOutcome::posInfoFailed, {QStringLiteral("ПОС олдсонгүй")}, true, false},
        {"POS information refused without a message",
         [](fake::FakeBackoffice& b) { b.overrideReply("GET", kPosInfoPath, fake::Reply::json(R"({"status_code":"error"})")); },
         kDemoCode, kDemoPassword, SignInOutcome::posInfoFailed, {PosService::fetchFailedMessage()}, true, false},
        {"user list refused",
         [](fake::FakeBackoffice& b) { b.overrideReply("POST", kUserListPath, fake::Reply::json(R"({"status_code":"error"})")); },
         kDemoCode, kDemoPassword, SignInOutcome::usersFailed, {AuthService::usersFailedMessage()}},
        {"wrong password", {}, kDemoCode, QStringLiteral("0000"), SignInOutcome::wrongCredentials,
         {QStringLiteral("Хэрэглэгчийн код эсвэл нууц үг буруу байна.")}},
        {"code typed with a blank around it", {}, QStringLiteral(" 1002"), kDemoPassword, SignInOutcome::wrongCredentials,
         {QStringLiteral("Хэрэглэгчийн код эсвэл нууц үг буруу байна.")}},
        {"password typed with a trailing blank", {}, kDemoCode, QStringLiteral("5678 "), SignInOutcome::wrongCredentials,
         {QStringLiteral("Хэрэглэгчийн код эсвэл нууц үг буруу байна.")}},
        {"assigned to other terminals", [](fake::FakeBackoffice& b) {
             // Code and password of this user match, but the assigned terminals are 99 and P-1
             // while this one is 17 and P-77. The refusal therefore has a text of its own and not
             // the one for wrong credentials.
             b.overrideReply("POST", kUserListPath, fake::okReply(Json{{"data", Json::array({user("302", "1002", "5678", {"99", "P-1"})})}}));
         },
         kDemoCode, kDemoPassword, SignInOutcome::notAssigned, {QStringLiteral("Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй байна!")}},
        // Last: once another account exists, the pairing credentials are refused for good.
        {"no token", [](fake::FakeBackoffice& b) { b.tokens().addAccount(QStringLiteral("someone_else"), QStringLiteral("x")); },
         kDemoCode, kDemoPassword, SignInOutcome::noToken, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        clock.advance(5s); // the toasts of the previous case expire
        settle();
        // A dialog left by the previous case would be found by the label search below and counted
        // for this one.
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        // Cases about mistyped input arrange nothing and run against the seeded replies.
        if (c.arrange)
            c.arrange(backend);
        backend.clearRequests();
        auto run = state();
        // Runs validation directly instead of through signIn, so the checks see the state exactly
        // as the refused run leaves it.
        EXPECT_EQ(runTask(run->validation(c.code, c.password, QPointer<QWidget>(&kit.window))), c.outcome);

        EXPECT_FALSE(run->state().loading);
        // A refusal must not leave a stored cashier behind, at whatever step it came.
        EXPECT_FALSE(currentUser());
        for (const QString& text : c.toasts)
            EXPECT_TRUE(kit.toastMessages().contains(text)) << toastDump();
        EXPECT_EQ(backend.requestsTo(kUserListPath).isEmpty(), !c.usersAsked);
        // The sync belongs to a successful sign-in, so a refused one must not even ask for its
        // start.
        EXPECT_TRUE(backend.requestsTo(kSyncStartPath).isEmpty());
        // The dialog is recognised by its text, searched for in the labels of all open dialogs.
        // The cases that fail at the POS information must show it and the others must not.
        bool dialogShown = false;
        for (DialogRoute* route : kit.dialogs.openDialogs())
            for (QLabel* label : route->findChildren<QLabel*>())
                dialogShown = dialogShown || label->text() == QStringLiteral("ПОС-н мэдээллийг татаж чадсангүй дахин оролдоно уу.");
        EXPECT_EQ(dialogShown, c.posInfoDialog);
    }
}

TEST_F(SignInTest, ATokenReplyCutInHalfIsToldInMongolianWithNothingOfTheReply)
{
    const QByteArray whole =
        R"({"access_token":"eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXRva2VuLXZhbHVl","expires_in":36000,"token_type":"Bearer","refresh_token":"r-77"})";
    // Each cut leaves invalid JSON. At 40 bytes the text ends inside the access token, 23
    // characters into its value; the last cut drops just the final digit of the refresh token, its
    // closing quote and the brace, so nearly the whole reply is there to be shown by mistake.
    for (const qsizetype cut : {qsizetype(40), whole.size() / 2, whole.size() - 3}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        clock.advance(5s); // the toasts of the previous cut expire
        settle();
        backend.clearOverrides();
        backend.overrideReply("POST", kTokenPath, fake::Reply::json(whole.left(cut)));
        auto run = state();
        // A reply that cannot be read ends the run like a refused token, before the POS
        // information is asked for.
        EXPECT_EQ(runTask(run->validation(kDemoCode, kDemoPassword, QPointer<QWidget>(&kit.window))), SignInOutcome::noToken);
        const QStringList toasts = kit.toastMessages();
        ASSERT_FALSE(toasts.isEmpty()) << "the failure showed nothing";
        for (const QString& toast : toasts) {
            // Looks for the start of the token, the name of its field and the words of a parser's
            // message: none of them may reach the cashier.
            EXPECT_FALSE(toast.contains(QLatin1String("eyJ")) || toast.contains(QLatin1String("access_token"))
                         || toast.contains(QLatin1String("Exception")) || toast.contains(QLatin1String("JSON")))
                << toastDump();
            // One Cyrillic letter is enough to tell a text written for the cashier from a
            // technical message in English.
            EXPECT_TRUE(toast.contains(QRegularExpression(QStringLiteral("[А-Яа-яӨөҮүЁё]")))) << toastDump();
        }
    }
}

TEST_F(SignInTest, TheTerminalRuleAndTheFirstMatchingUserDecide)
{
    // The seeded POS information has the pk "17" and the registration code "P-77".
    struct Case {
        const char* name;
        Json users;
        SignInOutcome outcome;
        std::optional<QString> signedInPk{};
    };
    // A user signs in if the list of terminals is empty, absent, or holds 17 or P-77. Among
    // several users the first whose code and password both match is taken: user 6 goes before user
    // 7, but user 8, with the right code and another password, is passed over for user 9.
    const Case cases[] = {
        {"no assigned terminals", Json::array({user("1", "1002", "5678")}), SignInOutcome::signedIn, QStringLiteral("1")},
        {"assigned terminals absent", Json::array({Json{{"pk", "2"}, {"code", "1002"}, {"pin", PasswordDigest::sha1Hex(kDemoPassword).toStdString()}}}),
         SignInOutcome::signedIn, QStringLiteral("2")},
        {"the POS pk in the list", Json::array({user("3", "1002", "5678", {"5", "17"})}), SignInOutcome::signedIn, QStringLiteral("3")},
        {"the registration code in the list", Json::array({user("4", "1002", "5678", {"P-77"})}), SignInOutcome::signedIn,
         QStringLiteral("4")},
        {"only other terminals", Json::array({user("5", "1002", "5678", {"18", "P-78"})}), SignInOutcome::notAssigned},
        {"two matches: the first signs in", Json::array({user("6", "1002", "5678"), user("7", "1002", "5678")}),
         SignInOutcome::signedIn, QStringLiteral("6")},
        {"the same code with another password first", Json::array({user("8", "1002", "9999"), user("9", "1002", "5678")}),
         SignInOutcome::signedIn, QStringLiteral("9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, or the cashier of the previous one would still be found after
        // a refused sign-in.
        ASSERT_TRUE(service().userBox()->remove(BoxKey(UserService::kCurrentUserKey)).ok());
        backend.clearOverrides();
        serveUsers(c.users);
        auto run = state();
        EXPECT_EQ(signIn(run, kDemoCode, kDemoPassword), c.outcome);
        const std::optional<UserModel> cashier = currentUser();
        // The refused case names no pk, so this also checks that nobody is stored there.
        EXPECT_EQ(cashier.has_value(), c.signedInPk.has_value());
        if (cashier && c.signedInPk) {
            EXPECT_EQ(cashier->pk, *c.signedInPk);
        }
    }
}

TEST_F(SignInTest, TheShiftCountsAsActiveOnlyWhenTheBackOfficeSaysSo)
{
    // Pairs the stored flag with the back-office's answers. Without ERP the stored flag decides
    // whether a start is sent; with ERP the session status decides and the stored flag does not
    // count.
    struct Case {
        const char* name;
        bool erp;
        std::optional<QString> storedActive;
        /// The session-status reply (ERP only): nothing keeps the seeded one (active).
        std::optional<fake::Reply> status{};
        std::optional<fake::Reply> start{};
        bool startSent;
        std::optional<QString> activeAfter;
    };
    const fake::Reply inactive = fake::okReply(Json{{"session_active", false}});
    const fake::Reply refused = fake::errorReply(QStringLiteral("Ээлж нээх боломжгүй"), 500, "500");
    // Two cases show the difference. With ERP, a stored "true" and an inactive session still send
    // a start. A refused status is treated like an inactive session, so a start is sent then too,
    // and when that is refused the flag stays unset.
    const Case cases[] = {
        {"no ERP, not active: the shift starts", false, std::nullopt, {}, {}, true, QStringLiteral("true")},
        {"no ERP, already active: nothing is sent", false, QStringLiteral("true"), {}, {}, false, QStringLiteral("true")},
        {"no ERP, the start is refused", false, std::nullopt, {}, refused, true, std::nullopt},
        {"ERP with a live session", true, std::nullopt, {}, {}, false, QStringLiteral("true")},
        {"ERP without a session: the shift starts", true, QStringLiteral("true"), inactive, {}, true, QStringLiteral("true")},
        {"ERP without a session, the start is refused", true, std::nullopt, inactive, refused, true, std::nullopt},
        {"ERP status refused, the start is refused", true, std::nullopt, refused, refused, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        // Sets the flag anew for each case, or leaves it absent, since the bookkeeping of the
        // previous case may have written it.
        storeConfig(SettingsKey::shiftActive, c.storedActive ? std::optional<Value>(Value(*c.storedActive)) : std::nullopt);
        if (c.status)
            backend.overrideReply("POST", kShiftStatusPath, *c.status);
        if (c.start)
            backend.overrideReply("POST", kShiftStartPath, *c.start);
        backend.clearRequests();
        InfoModel info;
        info.isOdooEnabled = c.erp;
        // Calls the bookkeeping by itself, without a sign-in around it, so the only requests
        // counted are the shift's own.
        runTask(state()->shiftBookkeeping(info));
        // The status is asked for once with ERP and not at all without it, where the stored flag
        // is enough.
        EXPECT_EQ(backend.requestsTo(kShiftStatusPath).size(), c.erp ? 1 : 0);
        EXPECT_EQ(!backend.requestsTo(kShiftStartPath).isEmpty(), c.startSent);
        // The flag becomes "true" on a live session or an accepted start. After a refused start it
        // stays absent, so the next sign-in tries again.
        EXPECT_EQ(config(SettingsKey::shiftActive), c.activeAfter);
    }
}

TEST_F(SignInTest, AShiftStartWhoseReplyWentWrongIsAskedAgainAtTheNextSignIn)
{
    // The start names no shift: asked while the shift is open, the back-office answers the
    // open one, so a start whose reply went wrong is asked again at the next sign-in, and
    // only an answered start marks the shift active.
    for (const bool erp : {false, true}) {
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(erp ? "ERP, no session, " : "no ERP, ") + nameOf(lost));
            backend.clearOverrides();
            storeConfig(SettingsKey::shiftActive, std::nullopt);
            // With ERP the session must read as inactive, or no start would be sent. The reply is
            // good for one request, which is why it is set again before the second sign-in.
            if (erp)
                backend.overrideReply("POST", kShiftStatusPath, fake::okReply(Json{{"session_active", false}}), 1);
            switch (lost) {
            case Lost::droppedAfterActing:
            case Lost::droppedAndLookupFails: backend.dropRepliesAfterActing(kShiftStartPath); break; // nothing to look up
            case Lost::heldPastTimeOut: backend.holdReplies(kShiftStartPath); break;
            case Lost::refused: backend.refuseRequests(kShiftStartPath); break;
            }
            backend.clearRequests();
            InfoModel info;
            info.isOdooEnabled = erp;
            // Held in a variable because the task is started here and finished further down: the
            // object has to live until then.
            const auto signIn = state();
            auto first = signIn->shiftBookkeeping(info);
            if (lost == Lost::heldPastTimeOut) {
                // The clock may move only once the start has reached the back-office. Moved
                // earlier, it would not age the request this case is about.
                ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kShiftStartPath) >= 1; }, 5000));
                // Takes the held request past its time-out without waiting for it in real time.
                clock.advance(std::chrono::seconds(46));
            }
            runTask(std::move(first));
            // The second start has to be answered, so replies are no longer held from here on.
            backend.releaseHeld(kShiftStartPath);
            EXPECT_EQ(config(SettingsKey::shiftActive), std::nullopt) << "not marked active on a start without an answer";
            if (erp)
                backend.overrideReply("POST", kShiftStatusPath, fake::okReply(Json{{"session_active", false}}), 1);
            runTask(state()->shiftBookkeeping(info)); // the next sign-in
            EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("true"));
            // One start for each sign-in. A third would mean that a lost start had been repeated
            // within the same sign-in.
            EXPECT_EQ(backend.requestsTo(kShiftStartPath).size(), 2);
        }
    }
}

TEST_F(SignInTest, AnEmptyCatalogueSyncsInFullElseIncrementally)
{
    struct Case {
        const char* name;
        QString activity;
        bool items;
        bool categories;
        bool full;
    };
    // An empty item box asks for a full sync in either activity. An empty category box does so for
    // SALE but not for APPOINTMENT, where the items alone decide.
    const Case cases[] = {
        {"items empty", QStringLiteral("SALE"), false, true, true},
        {"categories empty", QStringLiteral("SALE"), true, false, true},
        {"both filled", QStringLiteral("SALE"), true, true, false},
        {"appointments with categories empty", QStringLiteral("APPOINTMENT"), true, false, false},
        {"appointments with items empty", QStringLiteral("APPOINTMENT"), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.posActivity = c.activity;
        storePosInfo(info);
        fillCatalogue(c.items, c.categories);
        // Set in every case, so that a missing ldd in the request comes from the choice of a full
        // sync and not from the lack of an earlier one.
        setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1741341600.512")));
        // With the shift already active and no ERP, the bookkeeping sends nothing and cannot get
        // mixed up with the sync.
        setConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
        backend.clearRequests();
        auto run = state();
        runTask(run->syncWithProgressDialog(QPointer<QWidget>(&kit.window)));

        const QList<fake::RecordedRequest> starts = backend.requestsTo(kSyncStartPath);
        ASSERT_EQ(starts.size(), 1);
        // The query item ldd marks an incremental sync. A full one is asked for without it, even
        // though the time of the last sync is stored.
        EXPECT_EQ(starts.first().query.hasQueryItem(QStringLiteral("ldd")), !c.full);
        EXPECT_TRUE(run->postSignInWorkDone());
        EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    }
}

TEST_F(SignInTest, ASyncSlowerThanItsWaitClosesTheDialogWhileTheRunGoesOnAndTheViewsFollowItsEnd)
{
    InfoModel info;
    info.pk = QStringLiteral("17");
    storePosInfo(info);
    // Both boxes are filled, so the sync is incremental and downloads just the one page served
    // below.
    fillCatalogue(true, true);
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1741341600.512")));
    setConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
    // The start and the one item page answer late (in real time), so that the clock can be
    // moved on while each is on its way.
    Json start = Json::object();
    start["server_timestamp"] = "1741345200.000";
    // Names a single page with two records, so the whole sync consists of two requests: this start
    // and that page.
    start["item"] = Json{{"sync_url", fake::syncPageUrl(QStringLiteral("item")).toStdString()}, {"sync_item_count", 2}};
    fake::Reply startReply = fake::okReply(start);
    // The delay runs in real time and the time-outs on the test's clock, so the clock can jump
    // ahead while a reply is still on its way.
    startReply.delay = std::chrono::milliseconds(300);
    backend.overrideReply("GET", kSyncStartPath, startReply);
    Json page = Json::object();
    page["results"] = Json::array({fake::generatedRecord(QStringLiteral("item"), 0, true),
                                   fake::generatedRecord(QStringLiteral("item"), 1, true)});
    page["current_count"] = 2;
    fake::Reply pageReply = fake::okReply(page);
    // Longer than the delay of the start, to leave time for moving the clock and checking the
    // closed dialog before the page arrives.
    pageReply.delay = std::chrono::milliseconds(800);
    backend.overrideReply("GET", fake::syncPagePath(QStringLiteral("item")), pageReply);
    backend.clearRequests();

    auto run = state();
    // Started but not waited for, since the clock has to be moved while it runs. The task is run
    // to its end as the last step of the test.
    auto work = run->syncWithProgressDialog(QPointer<QWidget>(&kit.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kit.dialogs.openDialogs().isEmpty(); }, 2000));
    EXPECT_TRUE(qobject_cast<SyncProgressDialog*>(kit.dialogs.topDialog()->frame()));
    ASSERT_TRUE(waitForRequests(backend, 1));
    clock.advance(10s); // the start is on its way: its own 30 s are not over
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo(fake::syncPagePath(QStringLiteral("item"))).isEmpty(); }, 5000));
    // The dialog has now waited 10 + 21 = 31 seconds, more than its 30. The page was asked for
    // after the first 10, so its request is 21 seconds old and still within its time.
    clock.advance(21s); // past the 30 s wait, not past the page's own time-out
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->postSignInWorkDone(); }, 2000));
    // Lets closed dialogs finish going away before the open ones are looked at.
    DialogWindow::drain();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(kit.toastMessages().contains(SignInState::syncFailedMessage())) << toastDump();
    EXPECT_EQ(logCount(QStringLiteral("❌ [SignIn] Sync failed: ")), 1);
    // Giving up the wait does not cancel the sync: the dialog is closed and the failure shown,
    // while the run itself is still going.
    EXPECT_TRUE(sync->state().isSyncing);
    // The first record of the page is not in the store yet, which proves that the page was still
    // on its way when the wait ended.
    EXPECT_FALSE(service().productBox()->contains(BoxKey(QStringLiteral("100000"))));

    // The views are not told when the dialog closes, since the store has nothing new to show at
    // that moment.
    EXPECT_EQ(scope.read(libraryRefreshProvider).state(), 0);

    // The run goes on, its records still arrive, and the product views are told once it ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync->state().isSyncing; }, 5000));
    EXPECT_FALSE(sync->state().error) << sync->state().error.value_or(QString()).toStdString();
    EXPECT_TRUE(service().productBox()->contains(BoxKey(QStringLiteral("100000"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.read(libraryRefreshProvider).state() == 1; }, 5000));
    runTask(std::move(work));
}

/// A companion that answers every health check with what `answer` holds at the time.
QCoro::Task<std::optional<QString>> answerOf(std::shared_ptr<std::optional<QString>> answer)
{
    // The shared pointer is a parameter, so the coroutine keeps its own copy of it for as long as
    // it runs.
    std::optional<QString> value = *answer;
    co_return value;
}

// The notifier under test gets this in place of a real companion. Its caller keeps the shared
// pointer and changes the next answer by assigning through it.
EposCompanion companionAnswering(std::shared_ptr<std::optional<QString>> answer)
{
    EposCompanion companion;
    companion.isInstalled = []() -> QCoro::Task<bool> { co_return true; };
    // This lambda is no coroutine itself but calls one. The captures of a coroutine lambda live in
    // the lambda object and could be gone before the coroutine ends, whereas an argument is copied
    // into the coroutine.
    companion.healthCheck = [answer] { return answerOf(answer); };
    return companion;
}

TEST_F(SignInTest, TheHealthCheckKeepsOnlyAnswersThatNameATerminal)
{
    const QString full = QStringLiteral(R"({"merchant_name":"Номин","merchant_id":"M-1","terminal_id":"T-9"})");

    // Without a companion, as on the desktop, the check returns false and is no error: nothing is
    // recorded and there is no terminal to link.
    EPosSdkNotifier desktop(std::nullopt, m_service);
    EXPECT_FALSE(runTask(desktop.startHealthCheck()));
    EXPECT_FALSE(desktop.state().hasEpos);
    EXPECT_FALSE(desktop.state().lastError);
    EXPECT_FALSE(terminalLinkFor(desktop.state()));

    // Three accepted checks leave three records.
    auto answer = std::make_shared<std::optional<QString>>(full);
    EPosSdkNotifier epos(companionAnswering(answer), m_service);
    // Each accepted answer adds a record, even when it is the same as the one before.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(runTask(epos.startHealthCheck()));
    EXPECT_EQ(service().healthCheckBox()->count(), 3);
    EXPECT_TRUE(epos.state().hasEpos);
    EXPECT_FALSE(epos.state().isProcessing);
    std::optional<UlvamarkTerminalLinkDto> link = terminalLinkFor(epos.state());
    ASSERT_TRUE(link);
    // The merchant's name is sent as terminal_name; the two ids keep their names.
    EXPECT_EQ(link->toJson().dump(), R"({"terminal_id":"T-9","terminal_name":"Номин","merchant_id":"M-1"})");

    // Later answers, each after the accepted one above.
    struct Case {
        // Tells what one later answer changes. A rejected or missing answer keeps terminal T-9 and
        // adds no record, so a link is still allowed, with the earlier values.
        const char* name;
        std::optional<QString> answer;
        /// The start of lastError; nothing: unchanged.
        std::optional<QString> error;
        QString terminalAfter;
        qsizetype recordsAdded;
        bool linkAllowed;
    };
    // An accepted answer is not always enough for a link. Without a merchant id, T-8 is stored and
    // recorded but gives no link; empty merchant texts are present all the same, so T-7 does.
    const Case cases[] = {
        {"an empty terminal id", QStringLiteral(R"({"merchant_name":"Номин","merchant_id":"M-1","terminal_id":""})"),
         EPosSdkNotifier::emptyTerminalMessage(), QStringLiteral("T-9"), 0, true},
        {"not a JSON object", QStringLiteral("[1, 2]"), EPosSdkNotifier::failurePrefix(), QStringLiteral("T-9"), 0, true},
        {"no answer", std::nullopt, std::nullopt, QStringLiteral("T-9"), 0, true},
        {"no merchant id", QStringLiteral(R"({"merchant_name":"Номин","terminal_id":"T-8"})"), std::nullopt,
         QStringLiteral("T-8"), 1, false},
        {"empty merchant texts count as given", QStringLiteral(R"({"merchant_name":"","merchant_id":"","terminal_id":"T-7"})"),
         std::nullopt, QStringLiteral("T-7"), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new notifier for each case, which first accepts the full answer. Each case thus starts
        // from T-9 and not from the terminal the previous one left.
        EPosSdkNotifier notifier(companionAnswering(answer), m_service);
        *answer = full;
        ASSERT_TRUE(runTask(notifier.startHealthCheck()));
        // The box is shared by all cases and grows with each, so what is compared is the increase.
        // It is read after the accepted check, which adds a record of its own.
        const qsizetype before = service().healthCheckBox()->count();
        *answer = c.answer;
        runTask(notifier.startHealthCheck());
        ASSERT_TRUE(notifier.state().healthCheckResponse);
        EXPECT_EQ(notifier.state().healthCheckResponse->terminalId, c.terminalAfter);
        EXPECT_EQ(service().healthCheckBox()->count(), before + c.recordsAdded);
        if (c.error) {
            EXPECT_TRUE(notifier.state().lastError.value_or(QString()).startsWith(*c.error))
                << notifier.state().lastError.value_or(QString()).toStdString();
        } else {
            // A missing answer counts here as well: the terminal stays as it was, and that is not
            // reported as an error.
            EXPECT_FALSE(notifier.state().lastError);
        }
        EXPECT_EQ(terminalLinkFor(notifier.state()).has_value(), c.linkAllowed);
    }

    // The link goes out with the terminal's values; its reply is not waited for.
    backend.clearRequests();
    // Returns true once the request is on its way, which is why the test then waits for it to
    // arrive. This notifier was last asked while the answer was the full one, so it still holds
    // T-9.
    EXPECT_TRUE(insertUlvamarkTerminalLink(epos.state(), sharedApi));
    ASSERT_TRUE(waitForRequests(backend, 1));
    EXPECT_EQ(backend.requestsTo(kLinkPath).first().body,
              QByteArray(R"({"hdr":{"terminal_id":"T-9","terminal_name":"Номин","merchant_id":"M-1"}})"));
}

/// Counts the Enter keys that reach a widget.
class EnterCounter : public QObject {
public:
    int count = 0;

protected:
    // Returns false in every case, so it only watches: the key goes on to the widget as if there
    // were no filter.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A simulated key click brings a press and a release. Only the press is counted, so one
        // click counts once.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt has one key code for the main Enter key and another for the one on the keypad;
            // either would be an Enter that got past the view.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                ++count;
        }
        return false;
    }
};

/// The sign-in screen as the root shell shows it, inside the test window.
class SignInScreenTest : public SignInTest {
protected:
    SignInScreenTest()
    {
        // Gives the window a layout, so that a screen added to it follows the window's size. The
        // test with the narrow window depends on that.
        auto* layout = new QVBoxLayout(&kit.window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The screen is built on stored POS information, whose activity decides which promotion
        // images it shows.
        runTask(getIt.get<PosService>().fetchPosInfo());
        // The promotion images come from the asset bucket, here the back-office itself.
        DeploymentSettings deployment = DeploymentSettings::current();
        // The image addresses are built from this setting, so with the back-office in its place
        // the downloads stay on loopback.
        deployment.productionAssetBucket = address(backend);
        DeploymentSettings::setCurrent(deployment);
        // Answers any path under the prefix with a picture drawn for it, so the tests need no
        // image files of their own.
        backend.routePrefix("GET", QStringLiteral("/media/content/"), [](const fake::RecordedRequest& request) {
            return fake::Reply{200, promotionPng(request.path), "image/png"};
        });
        // One image cache for the promotion download and the carousel, as the start-up keeps.
        getIt.registerSingleton<ImageCache>(std::make_shared<ImageCache>());
        AppServiceParts parts;
        parts.api = sharedApi;
        parts.storage = m_service;
        // Needs the shared client and the store, and is registered after the image cache that the
        // promotion download uses.
        getIt.registerSingleton<AppService>(std::make_shared<AppService>(parts));
        // Fetching the POS information above has already sent requests. They are dropped, so that
        // checks for no requests hold.
        backend.clearRequests();
    }
    ~SignInScreenTest() override
    {
        // This destructor runs before that of the base class, so these two go while the services
        // registered there are still present.
        getIt.unregister<AppService>();
        getIt.unregister<ImageCache>();
        // One test registers the screens for the whole program, so the registry is emptied after
        // each.
        ScreenRegistry::resetForTests();
    }

    /// A 1280 x 720 picture that names its path.
    static QByteArray promotionPng(const QString& path)
    {
        QImage image(1280, 720, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1280, 720);
        gradient.setColorAt(0, QColor(0x1E, 0x88, 0xE5));
        gradient.setColorAt(1, QColor(0x43, 0xA0, 0x47));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(72);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(path).baseName());
        // Ends the painting before the image is saved, while the painter is still in scope.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    SignInScreen* showScreen()
    {
        // The window is the parent and deletes the screen, so the pointer returned is good until
        // the fixture ends and must not be deleted by a test.
        auto* screen = new SignInScreen(scope, &kit.window);
        kit.window.layout()->addWidget(screen);
        screen->show();
        // Lets the show and layout events through, so that sizes and visibility are settled when
        // the test looks at them.
        QApplication::processEvents();
        return screen;
    }
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        // The focus is set first, as it would be when a cashier types, since the views react to
        // it.
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(SignInScreenTest, TheDesktopFieldsTakeDigitsWithOneDecimalPointAndRefuseBlanks)
{
    SignInScreen* screen = showScreen();
    SignInDesktopView* view = screen->desktopView();
    ASSERT_TRUE(view);
    ASSERT_FALSE(screen->mobileView());
    struct Case {
        const char* typed;
        QString kept;
    };
    // One refused character makes the whole text count as empty: "12a" does not leave "12", nor
    // does "1.2." leave "1.2". A leading point, as in ".5", is accepted.
    const Case cases[] = {{"1002", QStringLiteral("1002")}, {"12.5", QStringLiteral("12.5")}, {".5", QStringLiteral(".5")},
                          {"12a", QString()},               {"1.2.", QString()},             {"7 ", QString()}};
    for (QirInputField* field : {view->codeField(), view->passwordField()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // The line edit and the controller each hold the text, so both are emptied before the
            // next one is typed.
            field->lineEdit()->clear();
            field->controller().clear();
            typeInto(field->lineEdit(), QString::fromLatin1(c.typed));
            EXPECT_EQ(field->text(), c.kept);
        }
        field->controller().clear();
        field->setText(QString());
    }

    // Blank fields: nothing is sent, both outline red; from then on they re-check.
    view->codeField()->lineEdit()->setFocus();
    QTest::keyClick(view->codeField()->lineEdit(), Qt::Key_Return);
    // Gives a request that should not be sent the time to arrive, so that the empty list below
    // means something.
    QTest::qWait(50);
    EXPECT_TRUE(backend.requestsTo(kTokenPath).isEmpty());
    EXPECT_TRUE(view->codeField()->error().has_value());
    EXPECT_TRUE(view->passwordField()->error().has_value());
    EXPECT_TRUE(screen->signIn().state().validateAlways);
    // After the first failed attempt each field re-checks itself as it changes. The code loses its
    // error with the first digit, while the untouched password keeps its own.
    typeInto(view->codeField()->lineEdit(), QStringLiteral("1"));
    EXPECT_FALSE(view->codeField()->error().has_value());
    EXPECT_TRUE(view->passwordField()->error().has_value());

    // The eye shows and hides the password.
    EXPECT_EQ(view->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    view->eyeButton()->click();
    EXPECT_EQ(view->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    view->eyeButton()->click();
    EXPECT_TRUE(view->passwordObscured());
}

TEST_F(SignInScreenTest, EnterDuringARunStartsNothingAndGoesNoFurther)
{
    // The refusal takes 600 ms of real time, which keeps the run loading while the further keys
    // are pressed. It is good for one request, so a second run would get the endpoint's usual
    // answer.
    fake::Reply slowToken = fake::Reply::json(R"({"error":"invalid_grant"})", 400);
    slowToken.delay = std::chrono::milliseconds(600);
    backend.overrideReply("POST", kTokenPath, slowToken, 1);
    SignInScreen* screen = showScreen();
    SignInDesktopView* view = screen->desktopView();
    EnterCounter counter;
    // The filter is on the window and on the screen, the widgets around the view. A key press that
    // the view does not accept travels up to its parents and would be counted there.
    kit.window.installEventFilter(&counter);
    screen->installEventFilter(&counter);
    view->codeField()->setText(kDemoCode);
    view->passwordField()->setText(kDemoPassword);
    screen->codeController().setText(kDemoCode);
    screen->passwordController().setText(kDemoPassword);

    QTest::keyClick(view->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->signIn().state().loading; }, 2000));
    EXPECT_TRUE(view->loginButton()->settings().busy);
    // Both Enter keys go to the field and to the view, since a busy view can get them either way.
    // The click on the button below tries the third way to start a run.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(view->passwordField()->lineEdit(), key);
        QTest::keyClick(view, key);
    }
    view->loginButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->signIn().state().loading; }, 5000));
    EXPECT_EQ(backend.requestsTo(kTokenPath).size(), 1);
    // Five presses were made with the counter in place, the one that started the run and four
    // during it, and all five must end in the view.
    EXPECT_EQ(counter.count, 0) << "Enter went past the view";
    EXPECT_FALSE(view->loginButton()->settings().busy);
}

TEST_F(SignInScreenTest, TheDemoCashierTypesCodeAndPasswordAndArrivesSignedIn)
{
    // The root shell finds its screens in the registry, so this has to come before the shell is
    // asked to show one.
    SignInScreen::registerScreens();
    auto* shell = new BaseRoot(scope, &kit.window);
    // Keeps the shell from starting by itself, so that the load below is the one that brings it to
    // the sign-in.
    shell->setStartsAfterFirstFrame(false);
    kit.window.layout()->addWidget(shell);
    shell->show();
    runTask(root->loadState(true));
    QApplication::processEvents();
    ASSERT_EQ(shell->shownState(), BaseRootStateEnums::initialized);
    auto* screen = qobject_cast<SignInScreen*>(shell->currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->objectName(), QStringLiteral("SignInScreen"));
    // The focus widget exists only in an active window. The result of the wait that follows is
    // dropped, because the check for a focus widget after it is what decides.
    kit.window.activateWindow();
    (void)QTest::qWaitForWindowActive(&kit.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 1000));

    // The code field has the focus first; Tab moves on to the password.
    SignInDesktopView* view = screen->desktopView();
    EXPECT_EQ(QApplication::focusWidget(), view->codeField()->lineEdit());
    QTest::keyClicks(QApplication::focusWidget(), kDemoCode);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->passwordField()->lineEdit());
    QTest::keyClicks(QApplication::focusWidget(), kDemoPassword);
    EXPECT_EQ(screen->codeController().text(), kDemoCode);
    EXPECT_EQ(screen->passwordController().text(), kDemoPassword);
    // The images are downloaded while the cashier types, so the carousel is looked at only after
    // the list has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->signIn().state().promotionImages.has_value(); }, 5000));
    ASSERT_TRUE(view->carousel());
    EXPECT_EQ(view->carousel()->images().size(), 3);
    EXPECT_TRUE(view->carousel()->loaded(0));
    EXPECT_EQ(view->carousel()->images().value(0), address(backend) + QStringLiteral("/media/content/spring_sale.png"));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("sign-in-desktop")).isEmpty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Waits for the state the shell shows, not just the notifier's, so that the change has reached
    // the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->shownState() == BaseRootStateEnums::authenticated; }, 10000))
        << toastDump();
    EXPECT_EQ(root->state().state, BaseRootStateEnums::authenticated);
    const std::optional<UserModel> cashier = currentUser();
    ASSERT_TRUE(cashier);
    EXPECT_EQ(cashier->code, kDemoCode);
    EXPECT_EQ(cashier->name, QStringLiteral("Тэмүүлэн"));
    // The work after sign-in ends under its dialog over the home screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync->state().isSyncing && kit.dialogs.openDialogs().isEmpty(); }, 10000));
    EXPECT_FALSE(service().productBox()->isEmpty());
}

TEST_F(SignInScreenTest, TheMobileViewSignsInFromThePasswordFieldsDoneAction)
{
    // Has to be stored before the screen is built. The window stays 1280 wide, so it is the
    // setting and not the width that chooses the mobile view.
    setConfig(SettingsKey::mobile, Value(true));
    kit.window.resize(1280, 800);
    SignInScreen* screen = showScreen();
    SignInMobileView* view = screen->mobileView();
    ASSERT_TRUE(view);
    ASSERT_FALSE(screen->desktopView());
    EXPECT_EQ(view->title()->text(), QStringLiteral("POS"));

    // Blank fields show the required text and send nothing.
    QTest::keyClick(view->passwordField()->lineEdit(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(backend.requestsTo(kTokenPath).isEmpty());
    EXPECT_EQ(view->codeField()->error(), MobileDefaultInputField::requiredMessage());
    EXPECT_EQ(view->passwordField()->error(), MobileDefaultInputField::requiredMessage());

    typeInto(view->codeField()->lineEdit(), kDemoCode);
    EXPECT_FALSE(view->codeField()->error()) << "re-checked on change";
    // Enter in the code field moves on to the password and does not sign in; only the password
    // field's Enter does.
    QTest::keyClick(view->codeField()->lineEdit(), Qt::Key_Return); // "next"
    EXPECT_TRUE(backend.requestsTo(kTokenPath).isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), view->passwordField()->lineEdit());
    typeInto(view->passwordField()->lineEdit(), kDemoPassword);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("sign-in-mobile")).isEmpty());
    QTest::keyClick(view->passwordField()->lineEdit(), Qt::Key_Return); // "done"
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentUser().has_value(); }, 10000)) << toastDump();
    EXPECT_EQ(currentUser()->code, kDemoCode);
    // The cashier is stored before the work after the sign-in is over. That work uses services the
    // fixture is about to unregister, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->signIn().postSignInWorkDone() && !root->state().isLoading; }, 10000));
}

TEST_F(SignInScreenTest, ANarrowWindowShowsTheComingSoonPanelAndKeepsTheTypedTexts)
{
    SignInScreen* screen = showScreen();
    SignInDesktopView* view = screen->desktopView();
    typeInto(view->codeField()->lineEdit(), QStringLiteral("1002"));
    EXPECT_EQ(view->currentPage(), view->formPage());
    EXPECT_TRUE(screen->infoButton()->isVisible());

    // Narrow enough for the coming-soon page. The window's layout passes the new size on to the
    // screen.
    kit.window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(view->currentPage(), view->comingSoonPage());
    EXPECT_FALSE(screen->infoButton()->isVisible());
    EXPECT_TRUE(view->comingSoonPage()->findChild<QLabel*>(QStringLiteral("signin_coming_soon_text")));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("sign-in-coming-soon")).isEmpty());

    kit.window.resize(1280, 800);
    QApplication::processEvents();
    EXPECT_EQ(view->currentPage(), view->formPage());
    // The text is still there because the view changes its page and keeps its fields; the test
    // goes on using the same view throughout.
    EXPECT_EQ(view->codeField()->text(), QStringLiteral("1002"));
    EXPECT_TRUE(screen->infoButton()->isVisible());
}

TEST_F(SignInScreenTest, TheAppointmentActivityShowsItsFivePackagedImages)
{
    // The images come from the source tree here. The guard puts the setting back on every way out,
    // including a failed ASSERT, which returns from the test at once.
    AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
    const auto shippedAssets = qScopeGuard([] { AppPaths::setAssetDir(QString()); });
    // Starts from the fetched information and changes just the activity, so the rest of the
    // terminal stays as seeded.
    InfoModel info = getIt.get<PosService>().posInfo().value_or(InfoModel{});
    info.posActivity = QStringLiteral("APPOINTMENT");
    storePosInfo(info);
    QStringList handedToTheDisplay;
    // Set before the screen is shown, since the images are handed over while it loads. It refers
    // to a local variable, so it must not be called after the test ends; the fixture's destructor
    // resets the hooks.
    signInHooks().showPromotionalImages = [&](const QStringList& images) { handedToTheDisplay = images; };
    SignInScreen* screen = showScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->signIn().state().promotionImages.has_value(); }, 2000));
    const QStringList expected{QStringLiteral("assets/images/tezo1.png"), QStringLiteral("assets/images/tezo2.png"),
                               QStringLiteral("assets/images/tezo3.png"), QStringLiteral("assets/images/tezo4.png"),
                               QStringLiteral("assets/images/tezo5.png")};
    EXPECT_EQ(*screen->signIn().state().promotionImages, expected);
    EXPECT_EQ(handedToTheDisplay, expected);
    // Packaged images need no list from the back-office, so it must not be asked for one.
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25_new/c3/content_list/")).isEmpty());
    ASSERT_TRUE(screen->desktopView()->carousel());
    PromotionCarousel* carousel = screen->desktopView()->carousel();
    EXPECT_EQ(carousel->images(), expected);
    // The five are shipped with the program: each is drawn, none shows the failed glyph.
    for (int i = 0; i < expected.size(); ++i) {
        // Checks loaded and failed for each image, so that one missing file is reported by its
        // name instead of passing behind the others.
        EXPECT_TRUE(carousel->loaded(i)) << expected[i].toStdString();
        EXPECT_FALSE(carousel->failed(i)) << expected[i].toStdString();
    }
    EXPECT_TRUE(carousel->isVisible());
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("sign-in-appointment")).isEmpty());
}

} // namespace
} // namespace zarv::test
