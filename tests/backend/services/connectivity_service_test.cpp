/*
 * Drives a ConnectivityService against two fake HTTP servers and checks which target text it
 * leaves in the config box. The first test awaits onListen() directly, so its results are ready
 * when runTask returns. The other two call init() and send reports through the fake platform, so
 * they must wait for the reportHandled signal before looking. Ping replies have to be set before a
 * report is sent, because the handler asks the servers while it runs.
 */
#include "backend/services/connectivity_service.h"

#include "backend/network/api_service.h"
#include "backend/settings/settings_keys.h"

#include "backend/network/http_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

/// The watch as the start-up makes it: the HTTP client and the REST facade in the locator,
/// pings going to the fake production back-office and the fake tunnel.
class ConnectivityTest : public HttpFixture {
protected:
    // Both services are registered before the watch is built. The spy comes last because it needs
    // the watch, yet still ahead of any init() call, so no handled report escapes the count.
    ConnectivityTest()
    {
        getIt.registerSingleton<HttpService>(std::make_shared<HttpService>());
        getIt.registerSingleton<ApiService>(std::make_shared<ApiService>());
        // A value that is no target, so that every decision shows as a write.
        setConfig(SettingsKey::apiTarget, Value(QStringLiteral("unset")));
        watch = std::make_unique<ConnectivityService>();
        handled = std::make_unique<QSignalSpy>(watch.get(), &ConnectivityService::reportHandled);
    }
    // Set-up in reverse: the spy goes before the object it observes, and the watch goes while both
    // services are still registered.
    ~ConnectivityTest() override
    {
        handled.reset();
        watch.reset();
        getIt.unregister<ApiService>();
        getIt.unregister<HttpService>();
    }

    // Reads the raw text on purpose. getApiTarget() answers zarvApi for an unknown name, which
    // would make the "unset" marker look like a decision.
    QString storedTarget()
    {
        return service().configBox()->get(BoxKey(SettingsKey::apiTarget)).value_or(Value()).toText();
    }
    // Old overrides are dropped first, so a call fully defines both answers. Only the root ping
    // can be delayed, which lets a test hold a mobile handler in its first request.
    void pingsAnswer(int rootStatus, int tunnelStatus, std::chrono::milliseconds rootDelay = 0ms)
    {
        backend.clearOverrides();
        tunnel.clearOverrides();
        backend.overrideReply("GET", QStringLiteral("/ping"), fake::Reply{rootStatus, "{}", "application/json", rootDelay});
        tunnel.overrideReply("GET", QStringLiteral("/ping"), fake::Reply{tunnelStatus, "{}"});
    }
    /// Sends `kinds` as a platform report.
    void report(QList<ConnectionKind> kinds) { network.report(std::move(kinds)); }
    // `count` is the total since construction, not since the last call, so a second report is
    // awaited with 2. More signals than asked for also satisfy it; a test that cares about extras
    // must compare the size itself.
    bool waitForHandled(qsizetype count) const
    {
        return QTest::qWaitFor([&] { return handled->size() >= count; }, 5000);
    }

    std::unique_ptr<ConnectivityService> watch;
    std::unique_ptr<QSignalSpy> handled;
};

} // namespace

TEST_F(ConnectivityTest, EachReportDecidesTheTargetFromItsDecidingKindAndThePings)
{
    struct Case {
        const char* name;
        QList<ConnectionKind> kinds;
        int rootStatus = 200;
        int tunnelStatus = 200;
        QString target;
        // Rows that leave the two counts at 0 assert that no ping was sent at all.
        qsizetype rootPings = 0;
        qsizetype tunnelPings = 0;
    };
    // The first kind of a list decides: ethernet before mobile pings nothing, mobile before wifi
    // does ping. Rows that need no ping still use root 500 and tunnel 200, the pair that yields
    // "tunnel" for mobile, so a wrong branch would show in the target. The tunnel is asked only
    // after the root fails, and 201 from it is not enough.
    const QList<Case> cases = {
        {"ethernet needs no ping", {ConnectionKind::ethernet, ConnectionKind::mobile}, 500, 200, "zarvApi"},
        {"wifi needs no ping", {ConnectionKind::wifi}, 500, 200, "zarvApi"},
        {"no connection needs no ping", {ConnectionKind::none}, 500, 200, "zarvApi"},
        {"mobile with a working root ping", {ConnectionKind::mobile}, 200, 200, "zarvApi", 1, 0},
        {"mobile with only the tunnel answering", {ConnectionKind::mobile, ConnectionKind::wifi}, 500, 200, "tunnel", 1, 1},
        {"mobile with both pings failing", {ConnectionKind::mobile}, 500, 503, "zarvApi", 1, 1},
        {"mobile with a 201 from the tunnel", {ConnectionKind::mobile}, 404, 201, "zarvApi", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Watch and box live through the whole loop; without this reset a "zarvApi" left by the
        // previous row could pass for a new decision.
        setConfig(SettingsKey::apiTarget, Value(QStringLiteral("unset")));
        pingsAnswer(c.rootStatus, c.tunnelStatus);
        backend.clearRequests();
        tunnel.clearRequests();

        runTask(watch->onListen(c.kinds));

        EXPECT_EQ(storedTarget(), c.target);
        EXPECT_EQ(watch->lastResult(), c.kinds.first());
        EXPECT_EQ(backend.requestsTo(QStringLiteral("/ping")).size(), c.rootPings);
        EXPECT_EQ(tunnel.requestsTo(QStringLiteral("/ping")).size(), c.tunnelPings);
    }
}

TEST_F(ConnectivityTest, SubscribesOnceAndFollowsTheTunnelThenWifiAgain)
{
    EXPECT_EQ(watch->lastResult(), std::nullopt);
    watch->init();
    watch->init(); // a second subscription would run every report twice
    pingsAnswer(500, 200);

    report({ConnectionKind::mobile});
    ASSERT_TRUE(waitForHandled(1));
    EXPECT_EQ(storedTarget(), QStringLiteral("tunnel"));
    EXPECT_EQ(watch->lastResult(), ConnectionKind::mobile);

    report({ConnectionKind::wifi});
    ASSERT_TRUE(waitForHandled(2));
    // waitForHandled returns at the second signal; settling gives a surplus handler time to emit a
    // third before the exact count is taken.
    settle();
    EXPECT_EQ(handled->size(), 2);
    EXPECT_EQ(storedTarget(), QStringLiteral("zarvApi"));
    EXPECT_EQ(watch->lastResult(), ConnectionKind::wifi);
    // Just the mobile report pings. A doubled subscription would have made this 2.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/ping")).size(), 1);
}

TEST_F(ConnectivityTest, ALaterReportDecidesEvenWhenTheEarlierHandlerFinishesAfterIt)
{
    watch->init();
    // The mobile handler waits for a slow root ping, then finds the tunnel answering.
    pingsAnswer(500, 200, 400ms);

    report({ConnectionKind::mobile});
    // Wi-Fi may be reported only once the root ping has arrived, so that the mobile handler is
    // surely held by its 400 ms delay when it is overtaken.
    ASSERT_TRUE(waitForRequests(backend, 1));
    report({ConnectionKind::wifi});
    ASSERT_TRUE(waitForHandled(1));
    EXPECT_EQ(storedTarget(), QStringLiteral("zarvApi")); // the Wi-Fi handler ran first

    // Root 500 and tunnel 200 would make this handler store "tunnel" if it were still the latest
    // one.
    ASSERT_TRUE(waitForHandled(2)); // the mobile handler ends later
    EXPECT_EQ(storedTarget(), QStringLiteral("zarvApi"));
    EXPECT_EQ(watch->lastResult(), ConnectionKind::wifi);

    // The superseded handler still finished its pings; it only stored nothing.
    EXPECT_EQ(tunnel.requestsTo(QStringLiteral("/ping")).size(), 1);
}
