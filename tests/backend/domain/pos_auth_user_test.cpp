/*
 * Exercises the terminal's POS record, password digests, sign-in and user and partner storage
 * against a fake back-office and a real local store. A networked test first installs a reply with
 * answer(), then runs the service's task to its end, and then checks the result, the stored boxes,
 * the recorded requests and the toasts. The service under test and the test body share one
 * StorageService, so what one writes the other reads at once. Who reports a failure differs by
 * layer: fetchPosInfo() and the UserService requests hand the message back, while
 * validatePosInfo() and the AuthService calls show a toast.
 */
#include "domain_fixture.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/auth_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "utilities/password_digest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

using namespace zarv;
using namespace zarv::test;

namespace {

// Used both to install a route and to look up the recorded requests, so the two cannot drift
// apart.
const QString kPosInfoPath = QStringLiteral("/m25_new/inventory_pos_info/");
const QString kUsersPath = QStringLiteral("/m25_new/inventory_pos_user_list/");

// A payload that fetchPosInfo() accepts: pk and prc are both texts and vat_rate is a number. The
// failing cases below are made by breaking one of these.
Json posInfoJson(const char* pk, const char* prc)
{
    return Json{{"pk", pk}, {"company_name", "Зарв ХХК"}, {"prc", prc}, {"vat_rate", 10}};
}

// Fills only the two fields the tests compare; the rest keep the defaults of InfoModel.
InfoModel storedInfo(const char* pk, const char* prc)
{
    InfoModel info;
    info.pk = QString::fromUtf8(pk);
    info.prc = QString::fromUtf8(prc);
    return info;
}

// pin holds the digest of the password, not the password itself; std::nullopt makes a user who
// cannot sign in.
UserModel user(const char* pk, const char* code, std::optional<QString> pin)
{
    return UserModel{.pk = QString::fromUtf8(pk), .code = QString::fromUtf8(code), .pin = std::move(pin)};
}

class PosServiceTest : public DomainFixture {
protected:
    // Reads the key straight from the config box, so the tests see what was really stored and not
    // what PosService reports.
    std::optional<QString> storedPrc()
    {
        const auto value = HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::prcCode));
        return value ? std::optional<QString>(value->toText()) : std::nullopt;
    }

    // Initialised after the DomainFixture base, whose constructor has by then built api and
    // storage and paired the terminal.
    PosService pos{api, storage};
};

} // namespace

TEST_F(PosServiceTest, SuccessfulFetchLeavesTheNewRecordAloneInTheBoxAndItsCodeUnderPrcCode)
{
    // Two records, as an earlier writer could have left them.
    ASSERT_TRUE(storage->infoBox()->put(BoxKey(0), storedInfo("1", "P-OLD")).ok());
    // A key other than 0 makes sure that the fetch clears the whole box and does not merely
    // overwrite one known slot.
    ASSERT_TRUE(storage->infoBox()->put(BoxKey(4), storedInfo("2", "P-OLDER")).ok());
    answer(kPosInfoPath, okReply(posInfoJson("55", "P-900")));

    const GenericResponse reply = runTask(pos.fetchPosInfo());

    EXPECT_TRUE(reply.success);
    // Both earlier records, under keys 0 and 4, must be gone; a leftover one could be picked up as
    // the current terminal.
    ASSERT_EQ(storage->infoBox()->count(), 1);
    const std::optional<InfoModel> info = pos.posInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pk, QStringLiteral("55"));
    EXPECT_EQ(info->companyName, QStringLiteral("Зарв ХХК"));
    // The code is kept in two places, the record and the config box, and a successful fetch has to
    // update both together.
    EXPECT_EQ(storedPrc(), QStringLiteral("P-900"));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kPosInfoPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, QByteArray("GET"));
}

TEST_F(PosServiceTest, UnusableRepliesStoreNothingAndNeverThrow)
{
    // expectMessage tells whether the reply carries a text that must reach the caller.
    struct Case {
        const char* name;
        fake::Reply reply;
        bool expectMessage;
    };
    // Values of the wrong kind ("prc" a number) inside "ret" of a refused and of an accepted reply.
    const Json mistyped = {{"pk", "77"}, {"prc", 12}, {"vat_rate", "ten"}};
    // A wrong payload in a refusal must not hide the refusal's message. An accepted reply counts
    // as failure unless it names both a terminal and a registration code: the last row has pk 55
    // but no prc and is turned down.
    const Case cases[] = {
        {"refused with a mistyped payload", refusedReply(QStringLiteral("Нэвтрэх эрхгүй"), mistyped), true},
        {"refused without a message", refusedReply(QString()), false},
        {"accepted but not a POS record", okReply(mistyped), false},
        {"accepted without naming a terminal", okReply(Json::object()), false},
        {"accepted without a registration code", okReply(Json{{"pk", "55"}, {"company_name", "Зарв ХХК"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and the code are set again in each pass, so a case that damaged them cannot
        // make the following ones pass or fail.
        ASSERT_TRUE(pos.setPosInfo(storedInfo("1", "P-1")).ok());
        setConfig(SettingsKey::prcCode, Value(QStringLiteral("P-1")));
        answer(kPosInfoPath, c.reply);

        const GenericResponse reply = runTask(pos.fetchPosInfo());

        EXPECT_FALSE(reply.success);
        EXPECT_EQ(reply.messageOr(QStringLiteral("<none>")), c.expectMessage ? QStringLiteral("Нэвтрэх эрхгүй") : QStringLiteral("<none>"));
        ASSERT_TRUE(pos.posInfo());
        EXPECT_EQ(pos.posInfo()->pk, QStringLiteral("1"));
        // The old record has to survive as the sole one, so the box may not be cleared before the
        // reply has proved usable.
        EXPECT_EQ(storage->infoBox()->count(), 1);
        EXPECT_EQ(storedPrc(), QStringLiteral("P-1"));
    }
}

// validatePosInfo() reduces the same fetch to true or false and shows the reason itself: the
// reply's message if there is one, otherwise a fixed text.
TEST_F(PosServiceTest, ValidationShowsTheReplysMessageOrItsOwnText)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        bool valid;
        std::vector<QString> toasts;
    };
    const Case cases[] = {
        {"accepted", okReply(posInfoJson("5", "P-5")), true, {}},
        {"refused with a message", refusedReply(QStringLiteral("Терминал олдсонгүй")), false, {QStringLiteral("Терминал олдсонгүй")}},
        {"refused without a message", refusedReply(QString()), false, {QStringLiteral("POS мэдээлэл татахад алдаа гарлаа")}},
        {"accepted but unreadable", okReply(Json{{"prc", false}}), false, {QStringLiteral("POS мэдээлэл татахад алдаа гарлаа")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts from the previous case could still be on screen and toastTexts() lists every
        // active one, so each case starts with a fresh service. The member has to be replaced as
        // well as the registration, because toastTexts() reads the member. The fixture's
        // destructor removes the new registrations.
        PosServiceTest::toasts = std::make_shared<ToastService>();
        PosServiceTest::toasts->initialize(&window);
        getIt.registerSingleton<ToastService>(PosServiceTest::toasts);
        getIt.registerSingleton<UserPrompts>(std::make_shared<KitUserPrompts>());
        answer(kPosInfoPath, c.reply);

        EXPECT_EQ(runTask(pos.validatePosInfo()), c.valid);
        EXPECT_EQ(toastTexts(), c.toasts);
    }
}

TEST_F(PosServiceTest, EmptyBoxHasNoRecordAndTheTemplateGetsOnlyAStoredOne)
{
    std::vector<QString> handed;
    // handed is captured by reference and pos outlives it, so the receiver must not be called
    // after the test body ends.
    pos.setTemplateReceiver([&handed](const InfoModel& info) { handed.push_back(info.pk); });

    EXPECT_FALSE(pos.posInfo());
    // With nothing stored the call returns no record and leaves the receiver alone, instead of
    // handing over a blank one.
    EXPECT_FALSE(pos.setTemplatePosInfo());
    EXPECT_TRUE(handed.empty());

    ASSERT_TRUE(pos.setPosInfo(storedInfo("9", "P-9")).ok());
    const std::optional<InfoModel> given = pos.setTemplatePosInfo();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->pk, QStringLiteral("9"));
    // One element shows that the receiver ran once, and that storing the record through
    // setPosInfo() did not trigger it.
    EXPECT_EQ(handed, std::vector<QString>{QStringLiteral("9")});
}

TEST_F(PosServiceTest, TheErpCompanyIdIsTheStoredOnesReadAfreshOrOne)
{
    EXPECT_EQ(resolveAppointmentCompanyId(), 1) << "no POS service registered";
    // This is a second PosService, yet it sees what pos stores below, because both work on the
    // same storage.
    getIt.registerSingleton<PosService>(std::make_shared<PosService>(api, storage));
    // The fixture does not remove this registration itself. Left behind, it would break the first
    // expectation of this test on a repeated run in the same process.
    const auto unregister = qScopeGuard([] { getIt.unregister<PosService>(); });
    EXPECT_EQ(resolveAppointmentCompanyId(), 1) << "no POS information stored";

    InfoModel info = storedInfo("9", "P-9");
    // Cleared explicitly, so the case does not depend on the default of InfoModel.
    info.companyId = std::nullopt;
    ASSERT_TRUE(pos.setPosInfo(info).ok());
    EXPECT_EQ(resolveAppointmentCompanyId(), 1) << "a record without a company id";

    info.companyId = 7;
    ASSERT_TRUE(pos.setPosInfo(info).ok());
    EXPECT_EQ(resolveAppointmentCompanyId(), 7);
    // Going from 7 to 12 without registering anything again shows that the id is read from the
    // store on each call and not remembered.
    info.companyId = 12;
    ASSERT_TRUE(pos.setPosInfo(info).ok());
    EXPECT_EQ(resolveAppointmentCompanyId(), 12) << "a change of company shows with the next call";
}

// ---- Passwords -----------------------------------------------------------------------------

TEST(PasswordDigestTest, DigestIsLowerCaseHexOfTheUtf8Bytes)
{
    struct Case {
        QString password;
        const char* digest;
    };
    // The Cyrillic row is the one that checks the encoding: "abc" has the same bytes in UTF-8 and
    // Latin-1, while Cyrillic letters take two bytes each in UTF-8.
    const Case cases[] = {
        {QString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QStringLiteral("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QStringLiteral("Нууц үг 7"), "e60535d400b11e61c5fecd329edac727a97f05c7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(PasswordDigest::sha1Hex(c.password), QLatin1String(c.digest));
    }
    EXPECT_TRUE(PasswordDigest::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(PasswordDigest::constantTimeEquals("abc", "abd"));
    // Texts of different length are unequal even when one is the beginning of the other.
    EXPECT_FALSE(PasswordDigest::constantTimeEquals("abc", "abcd"));
    // A missing digest matches nothing, not even the empty password.
    EXPECT_FALSE(PasswordDigest::matches(std::nullopt, QString()));
}

TEST(AuthServiceTest, SignInPicksTheUserWhoseCodeAndDigestMatch)
{
    // Digests in the lower-case form that PasswordDigest::sha1Hex() produces.
    const QString pin1111 = QStringLiteral("011c945f30ce2cbafc452f39840f025693339c42");
    const QString pin2222 = QStringLiteral("fea7f657f56a2a448da7d4b535ee5e279caf3d9a");
    const QString pinEmpty = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Users 1 and 2 share the code 1001, so the search may not stop at the first matching code:
    // password 2222 has to pass over user 1 and reach user 2. User 5 has the digest of user 1 in
    // upper case.
    const QList<UserModel> users{
        user("1", "1001", pin1111),
        user("2", "1001", pin2222),
        user("3", "A7", pinEmpty),
        user("4", "1002", std::nullopt),
        user("5", "1003", pin1111.toUpper()),
    };
    struct Case {
        const char* name;
        QString code;
        QString password;
        std::optional<QString> expectedPk;
    };
    // Code and digest must both match exactly. For "1003" the typed 1111 gives a lower-case
    // digest, which differs from the stored upper-case one, so nobody is found.
    const Case cases[] = {
        {"first of two with the same code", "1001", "1111", QStringLiteral("1")},
        {"second of two told apart by the digest", "1001", "2222", QStringLiteral("2")},
        {"wrong password", "1001", "3333", std::nullopt},
        {"empty password is the digest of the empty text", "A7", "", QStringLiteral("3")},
        {"codes are case-sensitive", "a7", "", std::nullopt},
        {"a user without a pin never signs in", "1002", "", std::nullopt},
        {"digests compare exactly", "1003", "1111", std::nullopt},
        {"unknown code", "9999", "1111", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UserModel> found = AuthService::authenticateUser(users, c.code, c.password);
        // pk is itself optional, so a user that was not found and an expected std::nullopt compare
        // directly.
        EXPECT_EQ(found ? found->pk : std::nullopt, c.expectedPk);
    }
}

namespace {

class AuthServiceFetchTest : public DomainFixture {
protected:
    // Works on the fixture's api and so uses the token granted in its constructor.
    AuthService auth{api};
};

} // namespace

TEST_F(AuthServiceFetchTest, UserListReadsDataInReplyOrderAndAnEmptyListIsAList)
{
    struct Case {
        const char* name;
        Json ret;
        std::vector<QString> pks;
    };
    // A payload without "data" reads as an empty list, not as a failure. The last row has pk 9
    // before pk 3, so a sorted result would be noticed.
    const Case cases[] = {
        {"empty data", Json{{"data", Json::array()}}, {}},
        {"no data", Json{{"count", 0}}, {}},
        {"two users in reply order", Json{{"data", Json::array({{{"pk", "9"}, {"code", "1"}}, {{"pk", "3"}, {"code", "2"}}})}},
         {QStringLiteral("9"), QStringLiteral("3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kUsersPath, okReply(c.ret));
        // Requests pile up over the loop; without clearing them the second pass would find two and
        // fail the count below.
        backend.clearRequests();

        const std::optional<QList<UserModel>> users = runTask(auth.fetchAndParseUsers());

        // An empty list still has a value; only a failed fetch returns an empty optional, and
        // callers have to keep the two apart.
        ASSERT_TRUE(users);
        std::vector<QString> pks;
        for (const UserModel& u : *users)
            pks.push_back(u.pk.value_or(QString()));
        EXPECT_EQ(pks, c.pks);
        const QList<fake::RecordedRequest> sent = backend.requestsTo(kUsersPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().method, QByteArray("POST"));
        EXPECT_TRUE(sent.first().body.isEmpty());
        EXPECT_TRUE(toastTexts().empty());
    }
}

TEST_F(AuthServiceFetchTest, RefusedUserListIsAbsentWithAToast)
{
    // First a refusal without any text, which brings the service's own wording, then one whose
    // Mongolian message is shown as it stands.
    answer(kUsersPath, refusedReply(QString()));
    EXPECT_FALSE(runTask(auth.fetchAndParseUsers()));
    answer(kUsersPath, refusedReply(QStringLiteral("Салбар олдсонгүй")));
    EXPECT_FALSE(runTask(auth.fetchAndParseUsers()));
    // Both toasts are still on screen, oldest first, so a single comparison covers both refusals
    // and their order.
    EXPECT_EQ(toastTexts(), (std::vector<QString>{QStringLiteral("Худалдагчийн мэдээлэл татахад алдаа гарлаа"),
                                                  QStringLiteral("Салбар олдсонгүй")}));
}

TEST_F(AuthServiceFetchTest, AUserListThatCannotBeReadIsNoListAndSaysSo)
{
    struct Case {
        const char* name;
        Json ret;
    };
    // The last row marks the border with the test above: an empty "data" is a valid list, but a
    // list in which no entry is a user is unreadable.
    const Case cases[] = {
        {"a list for the payload", Json::array({1, 2, 3})},
        {"data not a list", Json{{"data", "users"}}},
        {"no entry a user", Json{{"data", Json::array({1, 2, 3})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kUsersPath, okReply(c.ret));
        EXPECT_FALSE(runTask(auth.fetchAndParseUsers()));
        // Asserted because back() on an empty vector is undefined. Toasts of earlier cases may
        // still be showing, so only the newest is compared.
        ASSERT_FALSE(toastTexts().empty());
        EXPECT_EQ(toastTexts().back(), AuthService::usersUnreadableMessage());
    }
    // The back-office's own English is not shown either.
    answer(kUsersPath, refusedReply(QStringLiteral("Internal Server Error")));
    // The reply does carry a message this time, but it is replaced by the service's own text,
    // unlike the Mongolian refusal above.
    EXPECT_FALSE(runTask(auth.fetchAndParseUsers()));
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(), AuthService::usersFailedMessage());
}

TEST_F(AuthServiceFetchTest, AFiftyMegabyteUserListIsRefusedWhileTheWindowKeepsPainting)
{
    // The body is well-formed JSON with status "ok" and an empty user list, padded by 52,428,800
    // filler bytes, so size is the one reason to refuse it.
    const QByteArray huge = QByteArray(R"({"status_code":"ok","ret":{"data":[],"junk":")")
        + QByteArray(50 * 1024 * 1024, 'j') + QByteArray(R"("}})");
    answer(kUsersPath, fake::Reply::json(huge));

    // The window repaints every 20 ms while the sign-in waits for its users.
    QElapsedTimer sinceTick;
    // The longest pause between two timer ticks, in milliseconds. The ticks run on the UI thread,
    // so a blocked thread shows up as one long gap.
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        // restart() returns the time since the previous tick and starts the next measurement in
        // one step.
        longestGap = std::max(longestGap, sinceTick.restart());
        window.update();
    });
    // The timer cannot fire until runTask() lets the event loop run, so sinceTick is already
    // started when the first tick reads it.
    ticker.start(20);
    sinceTick.start();
    const std::optional<QList<UserModel>> users = runTask(auth.fetchAndParseUsers());
    // Counts the stretch from the last tick to the end as well; a stall just before the task
    // finished would otherwise go unnoticed.
    longestGap = std::max(longestGap, sinceTick.elapsed());
    ticker.stop();

    EXPECT_FALSE(users);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Серверийн хариу хэт том тул хүлээн авсангүй")});
    // A quiet machine shows gaps of about 0.2 s, a loaded test run up to about 1 s; reading
    // and parsing the 50 MB on the UI thread would hold it for several seconds.
    EXPECT_LT(longestGap, 3000) << "the UI thread stood still for " << longestGap << " ms";
    // The filler is one long run of the same letter, so its longest run in the log shows whether
    // the huge body was written there in full.
    EXPECT_LE(longestRunInLog(QLatin1Char('j')), 2048);
}

TEST_F(AuthServiceFetchTest, AccessTokenCheckUsesTheStoredPairingCredentials)
{
    // No credentials are passed in; the call takes them from the pairing made by the fixture, as
    // the username in the recorded form body confirms.
    EXPECT_TRUE(runTask(auth.validateAccessToken()));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QStringLiteral("/oauth2/token/"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(sent.first().body)).queryItemValue(QStringLiteral("username")), QStringLiteral("cashier01"));
    EXPECT_TRUE(toastTexts().empty());

    // The same call now gets a 400 with an English error code. The result is false and the user
    // sees the service's fixed text.
    backend.overrideReply("POST", QStringLiteral("/oauth2/token/"), fake::Reply::json(R"({"error":"invalid_grant"})", 400));
    EXPECT_FALSE(runTask(auth.validateAccessToken()));
    EXPECT_EQ(toastTexts(), std::vector<QString>{AuthService::tokenFailedMessage()}) << "the peer's English stays in the log";
}

// ---- Users and partners --------------------------------------------------------------------

namespace {

class UserServiceTest : public DomainFixture {
protected:
    // Lists the keys in the order getUsers() returns them, so comparisons check the order too. A
    // user without a pk would appear as empty text.
    std::vector<QString> userPks() const
    {
        std::vector<QString> pks;
        for (const UserModel& u : users.getUsers())
            pks.push_back(u.pk.value_or(QString()));
        return pks;
    }

    // Built on the fixture's storage, so records put straight into the boxes are visible to it.
    UserService users{storage, sharedHttp};
};

} // namespace

TEST_F(UserServiceTest, SignedInUserIsKeptApartFromTheUserList)
{
    // The signed-in user is stored under a key of its own in the same box, and getUsers() has to
    // leave that key out.
    users.setUser(user("8", "1001", std::nullopt));
    EXPECT_EQ(users.currentUser()->pk, QStringLiteral("8"));
    EXPECT_TRUE(users.getUsers().isEmpty()) << "the only key is the signed-in user's";

    ASSERT_TRUE(storage->userBox()->put(BoxKey("8"), user("8", "1001", std::nullopt)).ok());
    ASSERT_TRUE(storage->userBox()->put(BoxKey("12"), user("12", "1002", std::nullopt)).ok());
    users.setUser(user("12", "1002", std::nullopt));
    EXPECT_EQ(users.currentUser()->pk, QStringLiteral("12"));
    // User 8 was put first, yet 12 comes first: the keys are texts and sort as such, "1" before
    // "8".
    EXPECT_EQ(userPks(), (std::vector<QString>{QStringLiteral("12"), QStringLiteral("8")}));

    // Signing out clears only the signed-in entry. User 12 was signed in and still stays in the
    // list under its own key.
    users.setUser(std::nullopt);
    EXPECT_FALSE(users.currentUser());
    EXPECT_EQ(userPks(), (std::vector<QString>{QStringLiteral("12"), QStringLiteral("8")}));
}

TEST_F(UserServiceTest, SuppliersAreThePartnersFlaggedExactlyTrue)
{
    // The flag is optional, which gives three states to test: true, false and not stated.
    const auto partner = [](const char* pk, std::optional<bool> supplier) {
        CustomerSupplierModel p;
        p.pk = QString::fromUtf8(pk);
        p.isSupplier = supplier;
        return p;
    };
    ASSERT_TRUE(storage->supplierBox()->put(BoxKey("1"), partner("1", true)).ok());
    ASSERT_TRUE(storage->supplierBox()->put(BoxKey("2"), partner("2", false)).ok());
    ASSERT_TRUE(storage->supplierBox()->put(BoxKey("3"), partner("3", std::nullopt)).ok());
    ASSERT_TRUE(storage->supplierBox()->put(BoxKey("4"), partner("4", true)).ok());

    // getCustomers() returns the whole partner box, suppliers included; only getSuppliers()
    // filters, and an unstated flag does not pass.
    EXPECT_EQ(users.getCustomers().size(), 4);
    const QList<CustomerSupplierModel> suppliers = users.getSuppliers();
    ASSERT_EQ(suppliers.size(), 2);
    EXPECT_EQ(suppliers[0].pk, QStringLiteral("1"));
    EXPECT_EQ(suppliers[1].pk, QStringLiteral("4"));
}

TEST_F(UserServiceTest, PartnerRequestsWrapTheFormUnderHdrWithAnEmptyDtl)
{
    answer(QStringLiteral("/b10/pos/customer/"), okReply(Json{{"pk", "100"}}));
    // The route is installed with a plain slash, while the request below is sent as ab%2F7, so the
    // fake matches on the decoded path.
    answer(QStringLiteral("/b10/pos/customer/ab/7/"), okReply(Json{{"pk", "ab/7"}}));
    const Json form = {{"name", "Бат"}, {"phone", "99112233"}};

    EXPECT_TRUE(runTask(users.addCustomer(form)).success);
    EXPECT_TRUE(runTask(users.editCustomer(form, QStringLiteral("ab/7"))).success);

    const QList<fake::RecordedRequest> sent = backend.requests();
    // Exactly two requests: the granted token is still valid, so no token request comes between
    // them.
    ASSERT_EQ(sent.size(), 2);
    for (const fake::RecordedRequest& request : sent) {
        EXPECT_EQ(request.method, QByteArray("POST"));
        // The whole text is compared, so the form's keys must keep their order and "dtl" must be
        // present as an empty list.
        EXPECT_EQ(QString::fromUtf8(request.body), QStringLiteral(R"({"hdr":{"name":"Бат","phone":"99112233"},"dtl":[]})"));
        EXPECT_FALSE(request.header("authorization").isEmpty());
    }
    EXPECT_EQ(sent[0].encodedPath, QStringLiteral("/b10/pos/customer/"));
    // The slash inside the key has to be percent-encoded; sent plainly it would split the key into
    // two path segments.
    EXPECT_EQ(sent[1].encodedPath, QStringLiteral("/b10/pos/customer/ab%2F7/"));
}

TEST_F(UserServiceTest, DeletedUserLeavesTheLocalListOnlyWhenTheBackOfficeAccepted)
{
    ASSERT_TRUE(storage->userBox()->put(BoxKey("8"), user("8", "1001", std::nullopt)).ok());
    ASSERT_TRUE(storage->userBox()->put(BoxKey("12"), user("12", "1002", std::nullopt)).ok());
    // User 8 is refused and user 12 accepted, so one run shows both outcomes on the same local
    // list.
    answer(QStringLiteral("/m25_new/v2/inventory_pos_user/8/"), refusedReply(QStringLiteral("Устгах боломжгүй")));
    answer(QStringLiteral("/m25_new/v2/inventory_pos_user/12/"), okReply(Json::object()));

    const GenericResponse refused = runTask(users.deletePosUser(QStringLiteral("8")));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.messageOr(QString()), QStringLiteral("Устгах боломжгүй"));
    EXPECT_TRUE(runTask(users.deleteUser(QStringLiteral("12"))).success);

    // User 8 remains because the back-office refused; 12 is gone from the local box without the
    // list being fetched again.
    EXPECT_EQ(userPks(), std::vector<QString>{QStringLiteral("8")});
    const QList<fake::RecordedRequest> sent = backend.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, QByteArray("DELETE"));
    EXPECT_EQ(sent[1].method, QByteArray("DELETE"));
    EXPECT_TRUE(toastTexts().empty()) << "requests leave their messages to the callers";
}
