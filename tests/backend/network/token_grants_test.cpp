/*
 * Drives the OAuth grants of the HTTP service against a fake token endpoint and checks the form
 * that was sent, the token left in the store and the lines written to the log. A password grant or
 * a refresh posts a form, turns the reply into a token record with a life time and saves it as the
 * one entry of the auth box. The rule behind many of the tests is that a failed grant leaves the
 * stored token as it was. Time and connectivity are set by the test, and further servers show
 * whether a form goes elsewhere.
 */
#include "http_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using fake::FakeTokenEndpoint;
using fake::Reply;

namespace {

const QString kTokenPath = QStringLiteral("/oauth2/token/");
const QString kUser = QStringLiteral("abc");
// The '#', '&', '=', the space and the non-ASCII letter need percent-encoding in a form. Sent raw,
// the '&' would end the password early and add a sixth key, which the comparison with formKeys()
// would show.
const QString kPassword = QStringLiteral("Nuuts#Üg 42&x=1");

// Keeps the keys in the order they were sent, repeated ones included, so that comparing with a
// list proves that the form held nothing else.
QStringList formKeys(const QByteArray& body)
{
    QStringList keys;
    // queryItems() returns its list by value and the loop keeps that list alive; the QUrlQuery it
    // came from is already gone when the loop body runs.
    for (const auto& [key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems())
        keys << key;
    return keys;
}

// Decodes the percent-encoding fully, so that the result can be compared with the original text.
// QUrlQuery leaves a plus sign as it is, so a space sent as '+' would not match.
QString formValue(const QByteArray& body, const char* key)
{
    return QUrlQuery(QString::fromUtf8(body)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

class TokenGrantsTest : public HttpFixture {
protected:
    GenericResponse passwordGrant(const QString& user = kUser, const QString& password = kPassword)
    {
        // Mind the order: the service takes the password first and the user second, the reverse of
        // this helper.
        return runTask(http->accessToken(password, user));
    }
};

} // namespace

TEST_F(TokenGrantsTest, APasswordGrantPostsItsFormAloneAndStoresTheTokenWithTheSafetyMargin)
{
    backend.tokens().setExpiry(FakeTokenEndpoint::Expiry::expiresIn, 3600);
    const GenericResponse r = passwordGrant();
    ASSERT_TRUE(r.success) << r.body.toStdString();

    ASSERT_EQ(backend.requests().size(), 1);
    const fake::RecordedRequest sent = backend.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, kTokenPath);
    EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    // The codes, the token and the identity of the ordinary header sets must stay off a grant. The
    // check is for presence, so an empty header would fail it too.
    for (const char* absent : {"brc", "prc", "authorization", "acv", "manufacturer"})
        EXPECT_FALSE(sent.headers.contains(absent)) << absent;
    EXPECT_EQ(formKeys(sent.body), (QStringList{"client_id", "client_secret", "username", "password", "grant_type"}));
    EXPECT_EQ(formValue(sent.body, "client_id"), kTestClient.clientId);
    EXPECT_EQ(formValue(sent.body, "client_secret"), kTestClient.clientSecret);
    EXPECT_EQ(formValue(sent.body, "username"), kUser);
    EXPECT_EQ(formValue(sent.body, "password"), kPassword);
    EXPECT_EQ(formValue(sent.body, "grant_type"), QStringLiteral("password"));

    const std::optional<OAuthRespModel> stored = http->storedToken();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, backend.tokens().lastAccessToken());
    EXPECT_EQ(stored->refreshToken, backend.tokens().lastRefreshToken());
    EXPECT_EQ(stored->tokenType, QStringLiteral("Bearer"));
    EXPECT_EQ(stored->expiresIn, 3600);
    // The margin shortens the life time below the hour that was granted, so the token counts as
    // expired before its full time is up.
    EXPECT_EQ(stored->lifeTime, DateTime::local(2025, 3, 7, 10, 50, 0));
    EXPECT_EQ(service().authBox()->count(), 1);

    // Steps the clock over the boundary second by second: alive at 10:49:59, expired at 10:50:00
    // and after it. A missing record and a record without a life time count as expired as well.
    clock.setNow(DateTime::local(2025, 3, 7, 10, 49, 59));
    EXPECT_TRUE(HttpService::tokenLife(stored));
    clock.setNow(DateTime::local(2025, 3, 7, 10, 50, 0));
    EXPECT_FALSE(HttpService::tokenLife(stored)) << "alive only while the life time lies ahead";
    clock.setNow(DateTime::local(2025, 3, 7, 10, 50, 1));
    EXPECT_FALSE(HttpService::tokenLife(stored));
    EXPECT_FALSE(HttpService::tokenLife(std::nullopt));
    EXPECT_FALSE(HttpService::tokenLife(OAuthRespModel{.accessToken = QStringLiteral("t")}));
}

TEST_F(TokenGrantsTest, TheLifeTimeFollowsWhatTheReplySays)
{
    // arrange prepares the endpoint for the one grant of its row; an empty expiresIn means that
    // the stored record must have none either.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<qint64> expiresIn;
        DateTime lifeTime;
    };
    // Without a life_time in the reply the result is 09:50, the moment of the grant less the
    // margin, plus the seconds: 600 gives 10:00, 3600 gives 10:50 and 36000 gives 19:50. If
    // expires_in is missing, the field stays empty but the life time is reckoned as for 36000. A
    // life_time in the reply is taken as it stands, without the margin, even beside an expires_in.
    const Case cases[] = {
        {"expires_in 36000", [&] { backend.tokens().setExpiry(FakeTokenEndpoint::Expiry::expiresIn, 36000); }, 36000,
         DateTime::local(2025, 3, 7, 19, 50, 0)},
        {"no expires_in", [&] { backend.tokens().setExpiry(FakeTokenEndpoint::Expiry::none); }, std::nullopt,
         DateTime::local(2025, 3, 7, 19, 50, 0)},
        {"the back-office's own life_time",
         [&] { backend.tokens().setExpiry(FakeTokenEndpoint::Expiry::lifeTime, 3600, QStringLiteral("2025-03-08T07:30:00")); },
         3600, DateTime::local(2025, 3, 8, 7, 30, 0)},
        {"a real expires_in",
         [&] {
             // The fraction is cut off, not rounded: 3600.9 is stored as 3600. The last argument
             // limits the override to one request, so that later grants reach the endpoint again.
             backend.overrideReply("POST", kTokenPath,
                                   Reply::json(R"({"access_token":"a1","refresh_token":"r1","token_type":"Bearer","expires_in":3600.9})"),
                                   1);
         },
         3600, DateTime::local(2025, 3, 7, 10, 50, 0)},
        {"a null life_time",
         [&] {
             // An explicit null counts as if the field were missing, so the life time comes from
             // expires_in and the reply is not refused.
             backend.overrideReply("POST", kTokenPath, Reply::json(R"({"access_token":"a2","expires_in":600,"life_time":null})"), 1);
         },
         600, DateTime::local(2025, 3, 7, 10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ASSERT_TRUE(passwordGrant().success);
        const std::optional<OAuthRespModel> stored = http->storedToken();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->expiresIn, c.expiresIn);
        EXPECT_EQ(stored->lifeTime, c.lifeTime);
        EXPECT_EQ(service().authBox()->count(), 1) << "the box holds the one current token";
    }
}

TEST_F(TokenGrantsTest, ASuccessfulGrantWhoseReplyIsNoTokenKeepsTheStoredTokenAndFails)
{
    // Several fields are filled, so that the comparison after a failed grant notices a record that
    // was overwritten in part.
    const OAuthRespModel kept = {.accessToken = QStringLiteral("kept-access"), .refreshToken = QStringLiteral("kept-refresh"),
                                 .tokenType = QStringLiteral("Bearer"), .expiresIn = 3600,
                                 .lifeTime = DateTime::local(2025, 3, 7, 10, 50, 0)};
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The bodies fail at different points: a wrong type, a missing or empty access token, an
    // unreadable date, a list in place of an object, and text that is not JSON. The grant itself
    // is accepted, so the status code alone would pass for success.
    const Case cases[] = {
        {"an access token that is a number", R"({"access_token":5,"refresh_token":"r"})"},
        {"no access token", R"({"token_type":"Bearer","expires_in":3600})"},
        {"an empty access token", R"({"access_token":"","expires_in":3600})"},
        {"a life time that is no date", R"({"access_token":"a","life_time":"next tuesday"})"},
        {"a list", R"([{"access_token":"a"}])"},
        {"no JSON", "<html>gateway</html>"},
        {"an empty body", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the known record back, since the previous round ended with a real token in the box.
        storeToken(kept);
        // The password grant: the endpoint accepts it and answers the malformed body.
        backend.tokens().answerMalformedNext(c.body);
        const GenericResponse byPassword = passwordGrant();
        EXPECT_FALSE(byPassword.success);
        ASSERT_TRUE(byPassword.msg);
        EXPECT_EQ(byPassword.msg->code, QStringLiteral("505"));
        EXPECT_EQ(http->storedToken(), kept);

        // The refresh grant, from a refresh token the back-office knows.
        ASSERT_TRUE(passwordGrant().success);
        // The refresh has to fail because of its body and not because the endpoint does not know
        // the token. That is why a normal grant comes first; it succeeds because
        // answerMalformedNext() spoils a single reply.
        const OAuthRespModel live = *http->storedToken();
        backend.tokens().answerMalformedNext(c.body);
        const GenericResponse byRefresh = runTask(http->refreshToken());
        EXPECT_FALSE(byRefresh.success);
        EXPECT_EQ(http->storedToken(), live);
    }
    // Seven bodies go through two grants each, so fourteen replies are malformed; the check asks
    // for at least eight refusals in the log.
    EXPECT_GE(logCount(QStringLiteral("❌ [SaveAuth] Token reply refused")), 8);
}

TEST_F(TokenGrantsTest, ARefusedGrantLeavesTheStoredTokenAndLogsTheReplyWithTheUserMasked)
{
    // Once an account is registered, the endpoint refuses users it does not know, so the grant
    // below gets 400 with invalid_grant. Without this line the same user is accepted, as in the
    // tests above.
    backend.tokens().addAccount(QStringLiteral("someone"), QStringLiteral("else"));
    const OAuthRespModel kept = {.accessToken = QStringLiteral("kept-access"), .refreshToken = QStringLiteral("kept-refresh"),
                                 .lifeTime = DateTime::local(2025, 3, 7, 12, 0, 0)};
    storeToken(kept);

    const GenericResponse r = passwordGrant(kUser, kPassword);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(*r.httpStatusCode, 400);
    EXPECT_EQ(r.ret["error"], "invalid_grant");
    EXPECT_EQ(http->storedToken(), kept);

    // The refusal leaves two entries, one for the HTTP error and one for the unsuccessful result.
    // Their layout is compared character by character, so a change to the log text has to be made
    // here too.
    const QString log = logText();
    const QString url = address(backend) + kTokenPath;
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [AccessToken] HTTP Error\n   URL: ") + url + QStringLiteral("\n   Status Code: 400\n"
                                            "   Status Message: Bad Request - Invalid credentials or request format\n"
                                            "   Username: ab***c\n   Response Body: ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [AccessToken] Failed (success=false)\n   URL: ") + url
                             + QStringLiteral("\n   Status Code: 400\n   Username: ab***c\n   Message Code: null\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Username: abc")));
    EXPECT_FALSE(log.contains(kPassword));
    // Looks for the letters at the start of the password, which percent-encoding leaves unchanged.
    // The check for the whole password would miss an encoded copy in the log; this one finds it.
    EXPECT_FALSE(log.contains(QStringLiteral("Nuuts")));
    EXPECT_FALSE(log.contains(kTestClient.clientSecret));

    // A name of two letters is masked whole, since showing its first two would give it away.
    passwordGrant(QStringLiteral("ab"), kPassword);
    EXPECT_TRUE(logText().contains(QStringLiteral("Username: ***\n")));

    // A reply body in a log line shows no token either.
    backend.overrideReply("POST", kTokenPath,
                          Reply::json(R"({"access_token":"leak-abcdef123456","refresh_token":"leak-987654fedcba"})", 502), 1);
    // This failing reply carries tokens in its body. The log must still report the status, while
    // the prefix that both tokens share may not appear anywhere in it.
    EXPECT_FALSE(passwordGrant().success);
    EXPECT_TRUE(logText().contains(QStringLiteral("Status Message: Bad Gateway - Server is down")));
    EXPECT_FALSE(logText().contains(QStringLiteral("leak-")));
}

TEST(TokenLogTexts, UserNamesAreMaskedInEveryLogLine)
{
    struct Case {
        const char* user;
        const char* masked;
    };
    // Names of up to two characters become ***. Longer ones keep the first two and the last, so
    // cashier01 gives ca***1, and the number of stars does not reveal the length. The Cyrillic
    // name has three characters in six bytes and shows that the cut counts characters, not bytes.
    const Case cases[] = {{"", "***"}, {"a", "***"}, {"ab", "***"}, {"abc", "ab***c"}, {"cashier01", "ca***1"}, {"Бат", "Ба***т"}};
    for (const Case& c : cases)
        EXPECT_EQ(HttpService::maskUserName(QString::fromUtf8(c.user)), QString::fromUtf8(c.masked)) << c.user;
}

TEST(TokenLogTexts, TheStatusTextsOfTheTokenLogLines)
{
    // The rows for 402 and 501 cover statuses without a text of their own, which fall back to
    // "HTTP Error" and the number.
    const std::pair<int, const char*> cases[] = {
        {400, "Bad Request - Invalid credentials or request format"},
        {401, "Unauthorized - Authentication failed"},
        {403, "Forbidden - Access denied"},
        {404, "Not Found - Endpoint does not exist"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway - Server is down"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {402, "HTTP Error 402"},
        {501, "HTTP Error 501"},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(HttpService::httpStatusMessage(status), QString::fromLatin1(expected)) << status;
}

// 307 and 308 tell a client to repeat the same method and body at the new address, so following
// one would hand the password or the refresh token to another server. The grant has to end with
// the redirect as its failure instead.
TEST_F(TokenGrantsTest, ARedirectedGrantSendsItsFormNowhereElse)
{
    ASSERT_TRUE(passwordGrant().success);
    backend.clearRequests();
    const QUrl elsewhere = devBackend.baseUrl().resolved(QUrl(kTokenPath));
    struct Case {
        const char* name;
        int status;
        bool refresh;
    };
    const Case cases[] = {{"307 on the password grant", 307, false},
                          {"308 on the password grant", 308, false},
                          {"307 on the refresh grant", 307, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("POST", kTokenPath, Reply::redirect(c.status, elsewhere), 1);
        const GenericResponse r = c.refresh ? runTask(http->refreshToken()) : passwordGrant();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.httpStatusCode, c.status);
        EXPECT_EQ(backend.requestsTo(kTokenPath).size(), 1);
        // A followed redirect would arrive a little later, so the other server gets some real time
        // before it is checked.
        QTest::qWait(30);
        EXPECT_TRUE(devBackend.requests().isEmpty()) << "the other server received a form";
        // Empties the record, so that the next round can again expect a single request.
        backend.clearRequests();
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("Status Message: HTTP Error 307")));
}

TEST_F(TokenGrantsTest, TheRefreshGrantSendsTheStoredRefreshTokenWithoutTheSecret)
{
    ASSERT_TRUE(passwordGrant().success);
    const QString refresh = backend.tokens().lastRefreshToken();
    backend.clearRequests();

    const GenericResponse r = runTask(http->refreshToken());
    ASSERT_TRUE(r.success) << r.body.toStdString();
    ASSERT_EQ(backend.requests().size(), 1);
    const QByteArray body = backend.requests().first().body;
    // The exact body fixes the order of the three fields and shows that client_secret is not among
    // them, unlike in the password grant.
    EXPECT_EQ(body, "client_id=" + QUrl::toPercentEncoding(kTestClient.clientId) + "&refresh_token=" + refresh.toUtf8()
                        + "&grant_type=refresh_token");
    EXPECT_EQ(http->storedToken()->accessToken, backend.tokens().lastAccessToken());
    EXPECT_EQ(service().authBox()->count(), 1);

    // The rotated refresh token is spent: using it again fails and keeps the new token.
    const OAuthRespModel current = *http->storedToken();
    storeToken(OAuthRespModel{.accessToken = QStringLiteral("x"), .refreshToken = refresh});
    const GenericResponse reused = runTask(http->refreshToken());
    EXPECT_FALSE(reused.success);
    EXPECT_TRUE(logText().contains(QStringLiteral("❌ [RefreshToken] HTTP Error\n   URL: ") + address(backend) + kTokenPath
                                   + QStringLiteral("\n   Status Code: 400\n   Status Message: Bad Request")));
}

TEST_F(TokenGrantsTest, ARefreshWithoutAStoredRefreshTokenSendsNothing)
{
    // With nothing stored the result is bare: an empty body, an empty JSON object and no message
    // for the user.
    const GenericResponse empty = runTask(http->refreshToken());
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.body, QString());
    EXPECT_EQ(empty.ret, nlohmann::ordered_json::object());
    EXPECT_FALSE(empty.msg);
    EXPECT_EQ(logCount(QStringLiteral("❌ [RefreshToken] AuthBox is EMPTY\n   No tokens stored\n   User may need to re-authenticate")), 1);

    storeToken(OAuthRespModel{.accessToken = QStringLiteral("only-access")});
    // Here a record exists but lacks a refresh token. That is handled like a request without a
    // response, so there is a message with code 000, in contrast to the empty box above.
    const GenericResponse unformed = runTask(http->refreshToken());
    EXPECT_FALSE(unformed.success);
    ASSERT_TRUE(unformed.msg);
    EXPECT_EQ(unformed.msg->code, QStringLiteral("000"));
    EXPECT_EQ(logCount(QStringLiteral("❌ [RefreshToken] Null response")), 1);
    EXPECT_TRUE(backend.requests().isEmpty());

    // Closing comes last, because storeToken() above needs the box open.
    service().authBox()->close();
    const GenericResponse closed = runTask(http->refreshToken());
    EXPECT_FALSE(closed.success);
    EXPECT_EQ(logCount(QStringLiteral("❌ [RefreshToken] AuthBox is CLOSED")), 1);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TokenGrantsTest, AGrantThatGetsNoAnswerEndsAfterTenSecondsWithCode000)
{
    Reply never = Reply::json("{}");
    // The delay lies far beyond the limit, so the reply cannot arrive before the time-out.
    never.delay = 10min;
    backend.overrideReply("POST", kTokenPath, never);
    auto task = http->accessToken(kPassword, kUser);
    // The request has to be out before the clock moves; otherwise the advance could pass before
    // the time limit has begun to run.
    ASSERT_TRUE(waitForRequests(backend, 1));
    // 9.9 s leaves the task open and 200 ms more, 10.1 s in all, end it, so the limit lies between
    // the two. The log still says 10000ms: the duration stops at the limit.
    clock.advance(9900ms);
    settle();
    EXPECT_FALSE(task.isReady());
    clock.advance(200ms);
    const GenericResponse r = runTask(std::move(task));
    EXPECT_FALSE(r.success);
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(r.msg->code, QStringLiteral("000"));
    EXPECT_EQ(r.msg->body, QStringLiteral("Сервер хариу өгсөнгүй"));
    const QString url = address(backend) + kTokenPath;
    EXPECT_EQ(logCount(QStringLiteral("❌ [AccessToken] Request failed\n   URL: ") + url
                       + QStringLiteral("\n   Duration: 10000ms\n   Error Type: TimeoutError\n   Error: Сервер хариу өгсөнгүй\n"
                                        "   Username: ab***c\n   Connectivity: ConnectionKind.ethernet")),
              1)
        << logText().toStdString();
    EXPECT_EQ(logCount(QStringLiteral("❌ [AccessToken] Null response\n   URL: ") + url
                       + QStringLiteral("\n   Username: ab***c\n   Error Type: TimeoutError")),
              1);
}

TEST_F(TokenGrantsTest, OfflineThePasswordGrantSendsNothing)
{
    // Bluetooth alone does not count as being online, so the grant is given up before a request is
    // made.
    network.report({ConnectionKind::bluetooth});
    const GenericResponse r = passwordGrant();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.body, QStringLiteral("{}"));
    EXPECT_EQ(r.msg->body, QStringLiteral("Интернет холболтоо шалгана уу."));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(logCount(QStringLiteral("❌ [AccessToken] No internet connection\n   Connectivity: ConnectionKind.bluetooth")), 1);
}

TEST_F(TokenGrantsTest, GrantsFollowTheStoredTunnelTarget)
{
    // The service already exists when the setting changes, and both kinds of grant still go to the
    // tunnel, so the target is not fixed at construction.
    setConfig(SettingsKey::apiTarget, Value(QStringLiteral("tunnel")));
    ASSERT_TRUE(passwordGrant().success);
    ASSERT_TRUE(runTask(http->refreshToken()).success);
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(tunnel.requestsTo(kTokenPath).size(), 2);
}

TEST_F(TokenGrantsTest, AGrantThatCannotBeStoredIsAFailure)
{
    // A refresh needs the stored token before it can send, but a password grant meets the closed
    // box after the reply. One request therefore goes out, and the grant fails although the
    // endpoint accepted it.
    service().authBox()->close();
    const GenericResponse r = passwordGrant();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(logCount(QStringLiteral("❌ [SaveAuth] AuthBox is CLOSED")), 1);
}
