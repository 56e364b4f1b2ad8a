/*
 * Checks how a token reply becomes a record with an expiry moment, and how that record is judged,
 * saved and printed. `fromTokenReply` works out a missing life time from the process clock, and
 * `isValid` later compares the life time with the same clock. The fixture puts a manual clock in
 * place, so moments can be compared exactly and time moves only when a test advances it. The
 * request bodies for the password and refresh grants are checked as well.
 */
#include "foundation/records/system/oauth_resp_model.h"

#include "system_records_support.h"
#include "utilities/clock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

class OAuthRespModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerRecordAdapter<OAuthRespModel>(registry).ok()); }
    AdapterRegistry registry;
    // Members are built in the order of declaration and destroyed in reverse, so `clock` has to
    // stand before `scopedClock`, which is given a reference to it and must not outlive it.
    ManualClock clock{DateTime::local(2025, 3, 7, 9, 0, 0)};
    ScopedClock scopedClock{clock};
};

QList<std::string> jsonKeysOf(const Json& object)
{
    QList<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.append(key);
    return keys;
}

} // namespace

TEST_F(OAuthRespModelTest, LifeTimeOfASavedReply)
{
    // The clock stands still during the loop, so every reckoned moment counts from 09:00:00.
    const DateTime now = clock.now();
    struct Case {
        const char* name;
        const char* body;
        std::optional<DateTime> lifeTime;
        std::optional<qint64> expiresIn;
    };
    // The life time is the grant less 600 seconds: 36000 gives 35400, 900 gives 300, and 3600.9 is
    // first cut to 3600 and then gives 3000. Without `expires_in` the reckoning uses 36000, but
    // the field itself stays empty. A `life_time` in the body wins over the reckoning; a null one
    // does not, and a grant of 600 then ends exactly now.
    const Case cases[] = {
        {"expires_in 36000", R"({"access_token":"a","expires_in":36000})", now + 35400s, 36000},
        {"no expires_in", R"({"access_token":"a"})", now + 35400s, std::nullopt},
        {"null expires_in", R"({"access_token":"a","expires_in":null})", now + 35400s, std::nullopt},
        {"a short grant", R"({"expires_in":900})", now + 300s, 900},
        {"a real expires_in", R"({"expires_in":3600.9})", now + 3000s, 3600},
        {"life_time given", R"({"expires_in":36000,"life_time":"2030-01-02T03:04:05.000"})",
         DateTime::local(2030, 1, 2, 3, 4, 5), 36000},
        {"life_time null", R"({"expires_in":600,"life_time":null})", now, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = OAuthRespModel::fromTokenReply(QByteArray(c.body));
        ASSERT_TRUE(token.ok()) << token.error().message.toStdString();
        EXPECT_EQ(token.value().lifeTime, c.lifeTime);
        EXPECT_EQ(token.value().expiresIn, c.expiresIn);
        // The life time must exist before it is dereferenced, and it has to be a local moment,
        // whether reckoned or read from the body.
        ASSERT_TRUE(token.value().lifeTime);
        EXPECT_FALSE(token.value().lifeTime->isUtc());
    }
}

TEST_F(OAuthRespModelTest, ValidityFollowsTheProcessClock)
{
    const auto token = OAuthRespModel::fromTokenReply(QByteArray(R"({"access_token":"a","expires_in":1200})"));
    ASSERT_TRUE(token.ok());
    EXPECT_TRUE(token.value().isValid());
    // 1200 less 600 leaves 600 seconds. After 599 the token is still valid; one second later the
    // life time equals the clock, and that already counts as expired.
    clock.advance(599s);
    EXPECT_TRUE(token.value().isValid());
    clock.advance(1s);
    EXPECT_FALSE(token.value().isValid()) << "a token is valid only while its life time lies ahead";

    EXPECT_FALSE(OAuthRespModel{.accessToken = "a"}.isValid()) << "no life time counts as expired";
}

TEST_F(OAuthRespModelTest, RepliesThatCannotBeRead)
{
    // Fields may be missing or null, but a value of the wrong kind refuses the whole reply.
    // Numeric text such as "36000" is not converted, and a life time has to be text that parses as
    // a date.
    const char* bodies[] = {
        "not json",
        R"(["access_token"])",
        R"("text")",
        R"({"access_token":5})",
        R"({"expires_in":"36000"})",
        R"({"life_time":"tomorrow"})",
        R"({"life_time":12})",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // Both entry points must refuse the body, so that filling in a life time cannot turn an
        // unreadable reply into a token.
        EXPECT_FALSE(OAuthRespModel::fromRawJson(QByteArray(body)).ok());
        EXPECT_FALSE(OAuthRespModel::fromTokenReply(QByteArray(body)).ok());
    }
}

TEST_F(OAuthRespModelTest, JsonStoredFormAndDebugText)
{
    const OAuthRespModel token{.accessToken = "acc-123",
                               .refreshToken = "ref-456",
                               .tokenType = "Bearer",
                               .expiresIn = 36000,
                               .lifeTime = DateTime::local(2025, 3, 7, 18, 50, 0, 250)};
    EXPECT_EQ(token.toJson().dump(), R"({"access_token":"acc-123","refresh_token":"ref-456","token_type":"Bearer",)"
                                     R"("expires_in":36000,"life_time":"2025-03-07T18:50:00.250"})");
    // Absent fields are written as null, so even an empty record has all five keys.
    EXPECT_EQ(OAuthRespModel{}.toJson().dump(),
              R"({"access_token":null,"refresh_token":null,"token_type":null,"expires_in":null,"life_time":null})");

    // A life time read with a zone is written back as local time, the same instant.
    const auto zoned = OAuthRespModel::fromRawJson(QByteArray(R"({"life_time":"2025-03-07T10:00:00Z"})"));
    ASSERT_TRUE(zoned.ok());
    const std::string written = zoned.value().toJson()["life_time"].get<std::string>();
    // Without a `Z` the written text depends on the time zone of the machine, so the instants are
    // compared after rereading and not a fixed string.
    EXPECT_EQ(written.find('Z'), std::string::npos);
    const auto reread = OAuthRespModel::fromJson(zoned.value().toJson());
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(reread.value().lifeTime->microsecondsSinceEpoch(), zoned.value().lifeTime->microsecondsSinceEpoch());

    // Saved and read back: the JSON form reads to the same moment.
    const auto saved = OAuthRespModel::fromTokenReply(QByteArray(R"({"access_token":"a","expires_in":36000})"));
    ASSERT_TRUE(saved.ok());
    // The expiry moment itself is saved, so reading it back needs no new reckoning from
    // `expires_in` and the clock.
    const auto again = OAuthRespModel::fromJson(saved.value().toJson());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), saved.value());

    const auto bytes = encodeRecord(token, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    EXPECT_EQ(body.tag, 32);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4}));
    // The bytes hold a date-time value here, where JSON holds a text.
    EXPECT_EQ(body.at(4).kind(), ValueKind::dateTime);
    const auto back = decodeRecord<OAuthRespModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), token);

    const auto withoutLifeTime = decodeRecord<OAuthRespModel>(joinRecord(body.without(4), registry), registry);
    ASSERT_TRUE(withoutLifeTime.ok());
    // `expires_in` is still 36000 in this body, yet no life time is derived from it. The stored
    // form gives back what it holds, and such a token counts as expired.
    EXPECT_FALSE(withoutLifeTime.value().lifeTime);
    EXPECT_FALSE(withoutLifeTime.value().isValid());

    const QString text = token.toString();
    EXPECT_EQ(text, "OAuthRespModel(accessToken: ***, refreshToken: ***, tokenType: Bearer, expiresIn: 36000, "
                    "lifeTime: 2025-03-07 18:50:00.250)");
}

TEST_F(OAuthRespModelTest, GrantBodies)
{
    const AccessTokenReq password{.clientId = "pos", .clientSecret = "s3cr3t", .username = "user", .password = "pw"};
    // `grant_type` is not set by the caller; it comes from the request type's own default and is
    // written last.
    EXPECT_EQ(password.toJson().dump(), R"({"client_id":"pos","client_secret":"s3cr3t","username":"user",)"
                                        R"("password":"pw","grant_type":"password"})");
    EXPECT_EQ(jsonKeysOf(AccessTokenReq{}.toJson()),
              (QList<std::string>{"client_id", "client_secret", "username", "password", "grant_type"}));
    EXPECT_EQ(password.toString(),
              "AccessTokenReq(clientId: pos, clientSecret: ***, username: user, password: ***, grantType: password)");

    const RefreshTokenReq refresh{.clientId = "pos", .refreshToken = "ref-456"};
    EXPECT_EQ(refresh.toJson().dump(), R"({"client_id":"pos","refresh_token":"ref-456","grant_type":"refresh_token"})");
    // A missing refresh token is written as null, so the key stays in the body.
    EXPECT_EQ(RefreshTokenReq{.clientId = "pos"}.toJson().dump(),
              R"({"client_id":"pos","refresh_token":null,"grant_type":"refresh_token"})");
    EXPECT_EQ(refresh.toString(), "RefreshTokenReq(clientId: pos, refreshToken: ***, grantType: refresh_token)");
}
