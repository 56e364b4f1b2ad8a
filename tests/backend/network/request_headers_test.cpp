/*
 * Checks which headers the HTTP service puts on its requests, by two routes: fillHeaders() builds
 * a set in memory that is compared entry by entry, and req() sends one to a fake back-office that
 * records what arrived. The sets draw on shared state of the fixture, namely the pairing codes,
 * the stored token and a clock set by hand, so a test pairs and stores before it fills. An expired
 * token is renewed during filling, which shows as grants on the fake token endpoint. The device
 * tests at the end need no server and check the version and user agent texts.
 */
#include "http_fixture.h"

#include "backend/network/device_info.h"
#include "utilities/app_version.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using fake::Reply;

namespace {

const QString kHeadersPath = QStringLiteral("/m25_new/pos_test/");

using Pairs = QList<std::pair<QString, QString>>;

// Flattens a set to a list, so that a comparison covers the order of the entries as well as their
// values. A missing set gives an empty list, just as an empty set would, so the checks for types
// without a set look at the optional itself.
Pairs pairsOf(const std::optional<HeaderMap>& headers)
{
    Pairs out;
    if (headers)
        for (const auto& entry : *headers)
            out.append(entry);
    return out;
}

QStringList namesOf(const std::optional<HeaderMap>& headers)
{
    QStringList out;
    for (const auto& [name, value] : pairsOf(headers))
        out << name;
    return out;
}

/// The version number that the headers carry: this build's version, ".", its build number.
QString versionNumber()
{
    return AppVersion::built().numbered();
}

/// The User-Agent of this machine for this build.
QString expectedUserAgent()
{
    const std::optional<OsIdentity> os = readOsIdentity();
    return QStringLiteral("zarv shop/") + versionNumber() + QStringLiteral(" (") + (os ? os->productName + " - " + os->displayVersion : QString())
        + QStringLiteral("; Pro)");
}

class RequestHeadersTest : public HttpFixture {
protected:
    std::optional<HeaderMap> fill(HeaderType type) { return runTask(http->fillHeaders(type)); }
    /// A token that lives until noon.
    OAuthRespModel liveToken(const QString& access = QStringLiteral("tok-123"))
    {
        // Renewal goes by lifeTime. Noon has to lie ahead of the fixture's clock, or filling a set
        // would start a grant and the checks for zero requests would fail.
        return {.accessToken = access, .refreshToken = QStringLiteral("ref-123"), .tokenType = QStringLiteral("Bearer"),
                .expiresIn = 3600, .lifeTime = DateTime::local(2025, 3, 7, 12, 0, 0)};
    }
};

} // namespace

TEST_F(RequestHeadersTest, TheUserSetCarriesCodesTokenAndIdentityInItsOrder)
{
    ASSERT_TRUE(readOsIdentity()) << "this machine names its system";
    pair();
    storeToken(liveToken());
    // The list fixes the order too, and the checks below cut their expectations out of it by
    // index. A new entry therefore shifts both the mid(0, 4) of the token set and the indexes of
    // the initial set.
    const Pairs expected{
        {"brc", "B01"},
        {"Content-Type", "application/json"},
        {"prc", "P-77"},
        {"Authorization", "Bearer  tok-123"},
        {"User-Agent", expectedUserAgent()},
        {"ACV", versionNumber()},
        {"Device-Model", ""},
        {"Manufacturer", "Microsoft"},
    };
    // The comparison is exact: the two spaces after Bearer belong to it, and Device-Model must be
    // in the set with an empty value, not left out.
    EXPECT_EQ(pairsOf(fill(HeaderType::user)), expected);
    EXPECT_EQ(pairsOf(fill(HeaderType::additionalHeader)), expected);
    EXPECT_EQ(pairsOf(fill(HeaderType::token)), expected.mid(0, 4));
    EXPECT_EQ(pairsOf(fill(HeaderType::initial)), (Pairs{expected[1], expected[4], expected[5], expected[6], expected[7]}))
        << "the initial set never carries the codes or the token";
    // These types yield no set at all, which differs from an empty one: the optional has no value,
    // although codes and a token are stored.
    for (HeaderType none : {HeaderType::none, HeaderType::noHeader, HeaderType::customHeader})
        EXPECT_FALSE(fill(none)) << int(none);
    EXPECT_TRUE(backend.requests().isEmpty()) << "a live token is not renewed";
}

TEST_F(RequestHeadersTest, WithoutATokenOrPairingTheSetsLeaveThoseEntriesOut)
{
    // Unpaired and without a token, Authorization alone drops out. The entries brc and prc stay,
    // and the token set below shows that their value is then the text "null".
    EXPECT_EQ(namesOf(fill(HeaderType::user)),
              (QStringList{"brc", "Content-Type", "prc", "User-Agent", "ACV", "Device-Model", "Manufacturer"}));
    const std::optional<HeaderMap> token = fill(HeaderType::token);
    EXPECT_EQ(pairsOf(token), (Pairs{{"brc", "null"}, {"Content-Type", "application/json"}, {"prc", "null"}}));
    EXPECT_TRUE(backend.requests().isEmpty()) << "no grant without a stored token";

    // A stored record without an access token gives no Authorization either.
    storeToken({.refreshToken = QStringLiteral("r"), .lifeTime = DateTime::local(2025, 3, 7, 12, 0, 0)});
    // The life time stored here is still ahead, so it is the missing access token that keeps the
    // entry out, not expiry.
    EXPECT_FALSE(fill(HeaderType::token)->contains(QStringLiteral("Authorization")));
}

// Walks through the fallbacks of a renewal. Each step counts on the grants recorded before it: one
// refresh, then a refused refresh and a password grant (3 in all), then both refused (5).
// Reordering or dropping a step changes these totals.
TEST_F(RequestHeadersTest, AnExpiredTokenIsRenewedBeforeTheSetIsBuilt)
{
    pair();
    grantToken();
    const QString first = backend.tokens().lastAccessToken();

    clock.setNow(DateTime::local(2025, 3, 8, 10, 0, 0)); // past its life time
    const std::optional<HeaderMap> renewed = fill(HeaderType::user);
    const QList<QUrlQuery> grants = backend.tokens().grants();
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_NE(backend.tokens().lastAccessToken(), first);
    EXPECT_EQ(renewed->value(QStringLiteral("Authorization")), "Bearer  " + backend.tokens().lastAccessToken());

    // When the refresh token is refused too, the password grant of the pairing renews it.
    storeToken({.accessToken = QStringLiteral("old"), .refreshToken = QStringLiteral("unknown"),
                .lifeTime = DateTime::local(2025, 3, 8, 9, 0, 0)});
    // The initial set does not carry a token, yet filling it renews an expired one all the same.
    // The new token is therefore looked up in the store and not in the set.
    const std::optional<HeaderMap> byPassword = fill(HeaderType::initial);
    ASSERT_EQ(backend.tokens().grants().size(), 3);
    EXPECT_EQ(backend.tokens().grants()[1].queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(backend.tokens().grants()[2].queryItemValue("grant_type"), QStringLiteral("password"));
    EXPECT_FALSE(byPassword->contains(QStringLiteral("Authorization")));
    EXPECT_EQ(http->storedToken()->accessToken, backend.tokens().lastAccessToken());

    // When every grant fails, the set carries the last stored token.
    backend.tokens().addAccount(QStringLiteral("nobody"), QStringLiteral("x"));
    // With another account registered, the endpoint no longer takes the credentials of the
    // pairing, so the refresh and the password grant both fail and the count goes from 3 to 5. The
    // expired token is then sent as it is, instead of Authorization being left out.
    storeToken({.accessToken = QStringLiteral("stale"), .refreshToken = QStringLiteral("unknown"),
                .lifeTime = DateTime::local(2025, 3, 8, 9, 0, 0)});
    EXPECT_EQ(fill(HeaderType::token)->value(QStringLiteral("Authorization")), QStringLiteral("Bearer  stale"));
    EXPECT_EQ(backend.tokens().grants().size(), 5);
}

TEST_F(RequestHeadersTest, RequestsThatFindTheTokenExpiredTogetherRenewItOnce)
{
    pair();
    grantToken();
    backend.tokens().routeWithToken("GET", kHeadersPath, [](const fake::RecordedRequest&) { return Reply::json(R"({"ret":1})"); });
    clock.setNow(DateTime::local(2025, 3, 8, 10, 0, 0));
    // Both tasks are created before either is run to its end, so that the two requests overlap.
    // One after the other would prove nothing, since the second would meet a token that is already
    // fresh.
    auto a = http->req(kHeadersPath);
    auto b = http->req(kHeadersPath);
    EXPECT_TRUE(runTask(std::move(a)).success);
    EXPECT_TRUE(runTask(std::move(b)).success);
    EXPECT_EQ(backend.tokens().grants().size(), 1) << "one refresh for both";
    EXPECT_EQ(backend.requestsTo(kHeadersPath).size(), 2);
}

TEST_F(RequestHeadersTest, TheBackOfficeReceivesTheSetsByteForByte)
{
    pair();
    storeToken(liveToken(QStringLiteral("tok-bytes")));
    // One row per way of sending: callerHeaders go in with the request, present must arrive with
    // exactly these values, and absent must not arrive at all. Keep the names in lower case, the
    // spelling under which the recorded request is searched; another spelling could pass the
    // absence check without proving anything.
    struct Case {
        const char* name;
        HeaderType type;
        std::optional<HeaderMap> callerHeaders;
        QList<std::pair<QByteArray, QByteArray>> present;
        QList<QByteArray> absent;
    };
    const QByteArray agent = expectedUserAgent().toUtf8();
    const QByteArray acv = versionNumber().toUtf8();
    // The rows show how a caller's map is merged. In "additional" the service's own
    // application/json replaces the caller's text/xml, while x-till passes through beside the
    // codes. In "custom" the caller's entries travel without codes, token or identity.
    const Case cases[] = {
        {"user", HeaderType::user, std::nullopt,
         {{"brc", "B01"}, {"prc", "P-77"}, {"content-type", "application/json"}, {"authorization", "Bearer  tok-bytes"},
          {"user-agent", agent}, {"acv", acv}, {"manufacturer", "Microsoft"}},
         {}},
        {"additional", HeaderType::additionalHeader,
         HeaderMap{{QStringLiteral("Content-Type"), QStringLiteral("text/xml")}, {QStringLiteral("X-Till"), QStringLiteral("7")}},
         {{"content-type", "application/json"}, {"x-till", "7"}, {"brc", "B01"}, {"acv", acv}},
         {}},
        {"custom", HeaderType::customHeader,
         HeaderMap{{QStringLiteral("X-Only"), QStringLiteral("1")}, {QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
         {{"x-only", "1"}, {"content-type", "application/json"}},
         {"brc", "prc", "authorization", "acv", "manufacturer"}},
        {"custom without a map", HeaderType::customHeader, std::nullopt, {}, {"brc", "prc", "authorization", "acv", "content-type"}},
        {"no header", HeaderType::noHeader, std::nullopt, {}, {"brc", "prc", "authorization", "acv", "manufacturer"}},
        {"initial", HeaderType::initial, std::nullopt,
         {{"content-type", "application/json"}, {"user-agent", agent}, {"acv", acv}, {"manufacturer", "Microsoft"}},
         {"brc", "prc", "authorization"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        const GenericResponse r = runTask(http->req(kHeadersPath, {.headerType = c.type, .headers = c.callerHeaders}));
        // A single request also shows that the live token caused no grant. It is an ASSERT because
        // first() below needs an element.
        ASSERT_EQ(backend.requests().size(), 1) << r.toJson().dump();
        const fake::RecordedRequest sent = backend.requests().first();
        for (const auto& [name, value] : c.present)
            EXPECT_EQ(sent.header(name), value) << name.constData();
        for (const QByteArray& name : c.absent)
            EXPECT_FALSE(sent.headers.contains(name)) << name.constData();
        if (c.type == HeaderType::user || c.type == HeaderType::initial) {
            // Presence is tested apart from the value, because a value check alone might not tell
            // an empty header from a missing one.
            EXPECT_TRUE(sent.headers.contains("device-model")) << "sent, and empty";
            EXPECT_EQ(sent.header("device-model"), QByteArray());
        }
    }
}

TEST_F(RequestHeadersTest, EveryRequestNamesTheVersionOfThisBuild)
{
    backend.clearRequests();
    runTask(http->req(kHeadersPath, {.headerType = HeaderType::initial}));
    ASSERT_EQ(backend.requests().size(), 1);
    const fake::RecordedRequest sent = backend.requests().first();
    const QString acv = QString::fromUtf8(sent.header("acv"));
    static const QRegularExpression numbered(QStringLiteral(R"(^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$)"));
    EXPECT_TRUE(numbered.match(acv).hasMatch()) << acv.toStdString();
    EXPECT_EQ(acv, versionNumber());
    EXPECT_TRUE(QString::fromUtf8(sent.header("user-agent")).startsWith(QStringLiteral("zarv shop/") + acv + QStringLiteral(" (")))
        << sent.header("user-agent").constData();
}

// ---- Device identity ----------------------------------------------------------------------------

TEST(DeviceInfo, TheMapAndTheUserAgentOfAWindowsTill)
{
    const PlatformIdentity till{{QStringLiteral("Windows 10 Pro"), QStringLiteral("22H2")}, QStringLiteral("ZarvPOSv2"),
                                QStringLiteral("2.3.1"), QStringLiteral("45")};
    const DeviceInfo info = deviceInfoFrom(till);
    // The keys manufacturer and Manufacturer differ in case alone and are separate entries. The
    // first joins the system's name and display version, the second is a text that none of the
    // inputs supplies. The application name is lower-cased, and the build number follows the
    // version after a dot.
    const Pairs expected{{"manufacturer", "Windows 10 Pro - 22H2"},
                         {"Manufacturer", "Microsoft"},
                         {"app_name", "zarvposv2"},
                         {"version_number", "2.3.1.45"}};
    Pairs actual;
    for (const auto& entry : info)
        actual.append(entry);
    EXPECT_EQ(actual, expected);
    // The user agent is put together from the map alone, so it takes the system from the
    // lower-case manufacturer entry.
    EXPECT_EQ(userAgentFrom(info), QStringLiteral("zarv shop/2.3.1.45 (Windows 10 Pro - 22H2; Pro)"));
}

TEST(DeviceInfo, TheVersionReadsWithOrWithoutItsBuildNumber)
{
    struct Case {
        const char* text;
        const char* release;
        const char* build;
        const char* numbered;
    };
    // Both forms split off the build number: after a plus sign, or as a fourth part after a dot.
    // Without one, buildNumber is empty and numbered() adds no trailing dot. An empty text parses
    // to empty parts.
    const Case cases[] = {
        {"2.3.1+45", "2.3.1", "45", "2.3.1.45"},
        {"2.3.1.45", "2.3.1", "45", "2.3.1.45"},
        {"2.3.1", "2.3.1", "", "2.3.1"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AppVersion version = AppVersion::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(version.release, QString::fromLatin1(c.release));
        EXPECT_EQ(version.buildNumber, QString::fromLatin1(c.build));
        EXPECT_EQ(version.numbered(), QString::fromLatin1(c.numbered));
    }
}

TEST(DeviceInfo, TheRunningProgramIsThisBuild)
{
    // The test main sets the version as the program's entry does.
    static const QRegularExpression release(QStringLiteral(R"(^[0-9]+\.[0-9]+\.[0-9]+$)"));
    static const QRegularExpression whole(QStringLiteral(R"(^[0-9]+$)"));
    const AppVersion built = AppVersion::built();
    EXPECT_TRUE(release.match(built.release).hasMatch()) << built.release.toStdString();
    EXPECT_TRUE(whole.match(built.buildNumber).hasMatch()) << built.buildNumber.toStdString();
    // The application version carries the build number after a plus sign, as in 2.3.1+45, while
    // version_number below joins it with a dot.
    EXPECT_EQ(QCoreApplication::applicationVersion(), built.release + QLatin1Char('+') + built.buildNumber);

    const std::optional<PlatformIdentity> identity = readPlatformIdentity();
    ASSERT_TRUE(identity);
    const DeviceInfo info = deviceInfoFrom(*identity);
    EXPECT_EQ(info.value(QStringLiteral("version_number")), built.release + QLatin1Char('.') + built.buildNumber);
    EXPECT_EQ(info.value(QStringLiteral("app_name")), QCoreApplication::applicationName().toLower());
    // Takes the asynchronous route to the device information; four is the number of entries that
    // the map test above lists.
    EXPECT_EQ(runTask(getDeviceInfo()).size(), 4);
}
