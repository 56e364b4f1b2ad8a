// The facade's resources, content, feedback, geography and the reachability probes.
#include "api_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using fake::Reply;
namespace seed = zarv::fake::seed;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ApiServiceResourcesTest : public ApiFixture {};

} // namespace

TEST_F(ApiServiceResourcesTest, EveryOperationSendsItsOneRequest)
{
    // In these rows a call with a body is a POST with 45 s, and one without is a GET with 30 s. An
    // empty key list is still sent, as []. Feedback without a text is sent too: the row expects
    // the request and a failed reply.
    const ApiCase cases[] = {
        {.name = "resources",
         .call = [](ApiService& a) { return a.resources({"TRANSACTION_PAYMENT_METHOD", "POS_NOTICE"}); },
         .method = "POST",
         .path = "/v2/resources/",
         .body = R"({"hdr":{"keys":["TRANSACTION_PAYMENT_METHOD","POS_NOTICE"]}})",
         .timeout = 45s},
        {.name = "resources of no key",
         .call = [](ApiService& a) { return a.resources({}); },
         .method = "POST",
         .path = "/v2/resources/",
         .body = R"({"hdr":{"keys":[]}})",
         .timeout = 45s},
        {.name = "zarvContent",
         .call = [](ApiService& a) { return a.zarvContent(); },
         .method = "GET",
         .path = "/m25_new/c3/content_list/",
         .timeout = 30s},
        {.name = "sendFeedback",
         .call = [](ApiService& a) { return a.sendFeedback(Json{{"phone", "99112233"}, {"body", "Баримт хэвлэхэд удаан байна"}}); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_feedback/",
         .body = R"({"hdr":{"phone":"99112233","body":"Баримт хэвлэхэд удаан байна"}})",
         .timeout = 45s},
        {.name = "sendFeedback without a text",
         .call = [](ApiService& a) { return a.sendFeedback(Json{{"phone", "99112233"}, {"body", ""}}); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_feedback/",
         .body = R"({"hdr":{"phone":"99112233","body":""}})",
         .timeout = 45s,
         .succeeds = false},
        {.name = "getCityData",
         .call = [](ApiService& a) { return a.getCityData(); },
         .method = "GET",
         .path = "/b01/city_list/public/",
         .headers = HeaderType::noHeader,
         .timeout = 30s},
        {.name = "getDistrictData",
         .call = [](ApiService& a) { return a.getDistrictData(seed::cityCode); },
         .method = "GET",
         .path = "/b01/get_district/public/11",
         .headers = HeaderType::noHeader,
         .timeout = 30s},
    };
    runCases(cases);
}

TEST_F(ApiServiceResourcesTest, RepliesCarryWhatTheirReadersTake)
{
    const GenericResponse methods = runTask(api->resources({"TRANSACTION_PAYMENT_METHOD"}));
    ASSERT_TRUE(methods.ret["TRANSACTION_PAYMENT_METHOD"].is_array());
    // value() falls back to "" when the key is absent, so a missing code shows up as a failed
    // comparison and not as an exception.
    EXPECT_EQ(methods.ret["TRANSACTION_PAYMENT_METHOD"][0].value("code", ""), "CASH");
    const GenericResponse content = runTask(api->zarvContent());
    // Stops the test on a wrong size, because indexing a constant array past its end is undefined.
    ASSERT_EQ(content.ret["list"].size(), 3u);
    EXPECT_EQ(content.ret["list"][0].value("image_path", ""), "/media/content/spring_sale.png");
    EXPECT_EQ(runTask(api->getCityData()).ret["list"].size(), 3u);
    EXPECT_EQ(runTask(api->getDistrictData(seed::cityCode)).ret["list"].size(), 4u);
    // An unknown city code still yields a list, only an empty one.
    EXPECT_TRUE(runTask(api->getDistrictData("99")).ret["list"].empty());

    // A city code cannot leave its place at the end of the path.
    backend.clearRequests();
    // The reply does not matter here, only the address that was asked.
    runTask(api->getDistrictData("11/../../../m25_new/inventory_pos_info/"));
    // Compared in encoded form, since decoding would turn %2F back into "/" and hide the
    // difference. Each slash of the code is escaped, so the ".." parts are no path segments.
    EXPECT_EQ(onlyRequest(backend).encodedPath,
              QStringLiteral("/b01/get_district/public/11%2F..%2F..%2F..%2Fm25_new%2Finventory_pos_info%2F"));
}

TEST_F(ApiServiceResourcesTest, PingIsTrueOnlyForA200WithinFiveSeconds)
{
    struct Case {
        const char* name;
        std::optional<Reply> reply; // nothing: the seeded /ping
        bool reachable;
    };
    Reply dropped = Reply::json("{}");
    dropped.dropConnection = true;
    const Case cases[] = {
        {"seeded 200", std::nullopt, true},
        {"200 with an error status", Reply::json(R"({"status_code":"error"})"), true},
        {"204", Reply{204, {}}, false},
        {"500", Reply::json(R"({"detail":"boom"})", 500), false},
        {"401", Reply::json(R"({"detail":"no"})", 401), false},
        {"dropped connection", dropped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the reply of the row before; the first row relies on the seeded one.
        backend.clearOverrides();
        if (c.reply)
            backend.overrideReply("GET", "/ping", *c.reply);
        backend.clearRequests();
        // The status alone decides: a 200 counts even when its body reports an error, while a 204
        // does not.
        EXPECT_EQ(runTask(api->ping()), c.reachable);
        const QList<fake::RecordedRequest> sent = backend.requestsTo("/ping");
        // At least one, so that a repeated probe after a dropped connection would not fail the
        // test.
        ASSERT_GE(sent.size(), 1);
        expectHeaderSet(sent.first(), HeaderType::noHeader);
        EXPECT_EQ(sent.first().method, "GET");
    }
    backend.clearOverrides();

    // A silent back-office: false after 5 s, not before.
    Reply never = Reply::json("{}");
    // Far longer than the five seconds under test, so the time-out is what ends the probe.
    never.delay = 10min;
    backend.overrideReply("GET", "/ping", never);
    auto probing = api->ping();
    // The clock may move only once the request has arrived; otherwise the time could pass before
    // the probe has started to count it.
    ASSERT_TRUE(waitForRequests(backend, 1));
    // 4.9 s leaves the probe pending, and the 200 ms further down bring it to 5.1 s, just past the
    // limit.
    clock.advance(4900ms);
    // Gives an early time-out the chance to show. Without this pause, "not ready" might only mean
    // that the event loop had not run yet.
    settle();
    EXPECT_FALSE(probing.isReady());
    clock.advance(200ms);
    EXPECT_FALSE(runTask(std::move(probing)));
    backend.clearOverrides();

    // Offline: false at once, without a request.
    network.report({ConnectionKind::bluetooth});
    backend.clearRequests();
    EXPECT_FALSE(runTask(api->ping()));
    EXPECT_FALSE(runTask(api->tunnelPing()));
    EXPECT_TRUE(backend.requests().isEmpty());
    // The tunnel's requests are not cleared in this test, so this covers every probe above as
    // well.
    EXPECT_TRUE(tunnel.requests().isEmpty());
}

TEST_F(ApiServiceResourcesTest, TheTunnelProbeAsksTheTunnel)
{
    backend.clearRequests();
    EXPECT_TRUE(runTask(api->tunnelPing()));
    EXPECT_TRUE(backend.requests().isEmpty());
    ASSERT_EQ(tunnel.requestsTo("/ping").size(), 1);
    expectHeaderSet(tunnel.requestsTo("/ping").first(), HeaderType::noHeader);

    // The tunnel's probe follows the status too: a 503 is an answer, but not reachability.
    tunnel.overrideReply("GET", "/ping", Reply::json("{}", 503));
    EXPECT_FALSE(runTask(api->tunnelPing()));
    tunnel.clearOverrides();

    // While the stored target is the tunnel, the normal probe reaches the tunnel too.
    setConfig(SettingsKey::apiTarget, Value(QStringLiteral("tunnel")));
    // Forgets the two probes above, so that the count below belongs to ping() alone.
    tunnel.clearRequests();
    EXPECT_TRUE(runTask(api->ping()));
    EXPECT_EQ(tunnel.requestsTo("/ping").size(), 1);
    // Holds since the start of the test: neither kind of probe touched the production server.
    EXPECT_TRUE(backend.requests().isEmpty());
}
