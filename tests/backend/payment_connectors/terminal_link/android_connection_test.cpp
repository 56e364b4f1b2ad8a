/*
 * Runs the Android calls through the bridge and the link facade, with the method channel at the
 * far end replaced by a script. Some tests make the same call on the bridge and on the facade, to
 * show what the bridge makes of an answer and what the facade changes afterwards. The platform
 * instance is shared by the whole process, so it has to be set before a call and reset after the
 * test. Time-outs are driven by the fixture's manual clock, not by real waiting.
 */
#include "terminal_link_fixture.h"

#include "backend/payment_connectors/android_bridge/fl_droid_connection_platform.h"
#include "backend/payment_connectors/terminal_link/qir_android_connection.h"

#include "support/scripted_fl_droid_channel.h"

using namespace zarv;
using namespace zarv::test;
using namespace zarv::qir_connect;
using fl_droid_connection::FlDroidConnectionPlatform;
using fl_droid_connection::MethodChannelFlDroidConnection;

namespace {

// Puts a scripted channel behind the shared platform instance. Members are built before the
// constructor body runs, so bridge and link already exist when the instance is set; their calls
// reach the script only because the platform is looked up later.
class AndroidBridgeTest : public TerminalLinkFixture {
protected:
    AndroidBridgeTest() : channel(std::make_shared<ScriptedFlDroidChannel>())
    {
        FlDroidConnectionPlatform::setInstance(std::make_shared<MethodChannelFlDroidConnection>(channel));
    }
    ~AndroidBridgeTest() override { FlDroidConnectionPlatform::setInstance(nullptr); }

    std::shared_ptr<ScriptedFlDroidChannel> channel;
    QirAndroidConnection bridge;
};

} // namespace

TEST_F(AndroidBridgeTest, AnswersAreReadByTheirStatusAndResponseCode)
{
    struct Case {
        const char* name;
        std::optional<QString> answer; // none: the application answers nothing
        const char* status;
        // Left empty on a failing row, it stands for a parse error's text instead of a fixed
        // message.
        const char* message = "";
        Delivery delivery = Delivery::answered;
    };
    // Approval takes both status_code "ok" and response_code "000". A decline's text comes from
    // response_msg or msg.code, and is "Operation failed" when neither is there: code 051 with E12
    // gives "E12", code 051 alone the fixed text. An answer that is no object, or none at all,
    // says neither yes nor no, so the outcome stays unknown.
    const Case cases[] = {
        {"approved", QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"000","rrn":"5061"}})"), "ok"},
        {"declined with a text", QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"051","response_msg":"Declined"}})"),
         "ng", "Declined"},
        {"declined with a code", QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"051"},"msg":{"code":"E12"}})"), "ng",
         "E12"},
        {"declined bare", QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"051"}})"), "ng", "Operation failed"},
        {"status not ok", QStringLiteral(R"({"status_code":"ng","ret":{"response_code":"000"}})"), "ng", "Operation failed"},
        {"a list", QStringLiteral("[1]"), "ng", "the answer is a JSON array, not an object", Delivery::outcomeUnknown},
        {"no answer", std::nullopt, "ng", "", Delivery::outcomeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            channel->answer(QStringLiteral(".SALE"), *c.answer);
        else
            channel->answerNothing(QStringLiteral(".SALE"));
        const ConnectResponse sale = runTask(bridge.droidConnectionSale(QStringLiteral("1500")));
        EXPECT_EQ(sale.status, QLatin1String(c.status));
        EXPECT_EQ(sale.delivery, c.delivery);
        if (sale.isSuccess())
            EXPECT_EQ(sale.ret->dump(), c.answer->toStdString()) << "the whole answer";
        else if (*c.message)
            EXPECT_EQ(sale.msg, QString::fromUtf8(c.message));
        else
            EXPECT_TRUE(sale.msg.value_or(QString()).contains(QStringLiteral("parse error"))) << "the parse error's text";

        // The facade passes "ok" with the data and turns any other status into "ng".
        const ConnectResponse wrapped = runTask(link.droidConnectionSale(QStringLiteral("1500")));
        EXPECT_EQ(wrapped.isSuccess(), sale.isSuccess());
        EXPECT_EQ(wrapped.msg, sale.msg);
        // A failure must carry no data out of the facade, whatever the bridge's own response
        // holds.
        EXPECT_EQ(wrapped.ret, sale.isSuccess() ? sale.ret : std::nullopt);
    }
}

TEST_F(AndroidBridgeTest, EachOperationCallsItsMethodWithOnlyItsFields)
{
    const QString approved = QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"000"}})");
    for (const char* suffix : {".SALE", ".VOID", ".PASS_MPM", ".PASS_CPM", ".SETTLEMENT"})
        channel->answer(QLatin1String(suffix), approved);
    // The ping is judged by pong and needs neither status_code nor ret.
    channel->answer(QStringLiteral(".PING"), QStringLiteral(R"({"pong":"PONG"})"));
    EXPECT_TRUE(runTask(link.droidConnectionSale(QStringLiteral("1500"))).isSuccess());
    EXPECT_TRUE(runTask(link.droidConnectionVoid(QStringLiteral("000123"))).isSuccess());
    EXPECT_TRUE(runTask(link.droidConnectionPassMPM(QStringLiteral("1500"))).isSuccess());
    EXPECT_TRUE(runTask(link.droidConnectionPassCPM(QStringLiteral("1500"), QStringLiteral("tok-1"))).isSuccess());
    EXPECT_TRUE(runTask(link.droidConnectionSettlement()).isSuccess());
    EXPECT_TRUE(runTask(link.droidCheckConnection()).isSuccess());

    const QList<ScriptedFlDroidChannel::Call> calls = channel->calls();
    // Listed in the order of the calls above. The settlement and the ping must pass no argument at
    // all, which is not the same as an empty "{}".
    const std::pair<const char*, std::optional<QString>> expected[] = {
        {"mn.zarv.terminal.SALE", QStringLiteral(R"({"amount":"1500"})")},
        {"mn.zarv.terminal.VOID", QStringLiteral(R"({"trace_no":"000123"})")},
        {"mn.zarv.terminal.PASS_MPM", QStringLiteral(R"({"amount":"1500"})")},
        {"mn.zarv.terminal.PASS_CPM", QStringLiteral(R"({"amount":"1500","payment_token":"tok-1"})")},
        {"mn.zarv.terminal.SETTLEMENT", std::nullopt},
        {"mn.zarv.terminal.PING", std::nullopt},
    };
    ASSERT_EQ(calls.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].method, QLatin1String(expected[i].first));
        EXPECT_EQ(calls[i].argument, expected[i].second);
    }
}

TEST_F(AndroidBridgeTest, SettlementAndPingHaveTheirOwnRules)
{
    // The answer holds only the code 001, so the text is supplied on this side. The bridge hands
    // the code out as the status, and the facade turns that into "ng" but keeps the text.
    channel->answer(QStringLiteral(".SETTLEMENT"), QStringLiteral(R"({"status_code":"ng","msg":{"code":"001"}})"));
    const ConnectResponse bridged = runTask(bridge.droidConnectionSettlement());
    EXPECT_EQ(bridged.status, QStringLiteral("001"));
    EXPECT_EQ(bridged.msg, QStringLiteral("Төхөөрөмжийн холболтоо шалгана уу!"));
    const ConnectResponse settled = runTask(link.droidConnectionSettlement());
    EXPECT_EQ(settled.status, QStringLiteral("ng"));
    EXPECT_EQ(settled.msg, QStringLiteral("Төхөөрөмжийн холболтоо шалгана уу!"));

    // The match is case-sensitive: "PONG" passes in the test above, "pong" fails here. The message
    // then comes from msg.code, and unlike a failed sale the facade keeps the data in ret.
    channel->answer(QStringLiteral(".PING"), QStringLiteral(R"({"pong":"pong","msg":{"code":"E7"}})"));
    const ConnectResponse lower = runTask(link.droidCheckConnection());
    EXPECT_EQ(lower.status, QStringLiteral("ng"));
    EXPECT_EQ(lower.msg, QStringLiteral("E7"));
    EXPECT_EQ(lower.ret, Json::parse(R"({"pong":"pong","msg":{"code":"E7"}})")) << "the ping's answer comes back unchanged";

    // The query takes the application id from the fixture's deployment settings, not from the
    // caller.
    channel->setInstalled(true);
    EXPECT_TRUE(runTask(bridge.isTerminalApplicationInstalled()));
    EXPECT_EQ(channel->installQueries(), QStringList({QStringLiteral("mn.zarv.terminal")}));
}

TEST_F(AndroidBridgeTest, ASaleWaitsSixtySecondsAndTheOthersTheirBound)
{
    channel->neverAnswer(QStringLiteral(".SALE"));
    std::optional<ConnectResponse> sale;
    auto selling = keepResult(link.droidConnectionSale(QStringLiteral("1500")), sale);
    // One second short of the limit, 59 of 60, must leave the sale open; the next second ends it.
    clock.advance(59s);
    EXPECT_FALSE(sale);
    clock.advance(1s);
    // The clock jumps at once, but the result may need the event loop to run, so this waits up to
    // five real seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sale.has_value(); }, 5000));
    EXPECT_EQ(sale->status, QStringLiteral("ng"));
    EXPECT_EQ(sale->msg, kDeviceTimeout);
    EXPECT_TRUE(sale->outcomeUnknown());

    channel->neverAnswer(QStringLiteral(".VOID"));
    std::optional<ConnectResponse> voided;
    auto voiding = keepResult(link.droidConnectionVoid(QStringLiteral("1")), voided);
    clock.advance(DeploymentSettings::current().payments.androidTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return voided.has_value(); }, 5000));
    EXPECT_EQ(voided->msg, kDeviceTimeout);

    // The terminal application answers a day later: the calls the link gave up on end, and
    // their late answers change nothing.
    clock.advance(std::chrono::hours(24));
    // Lets the event loop deliver anything the late answers set off before the stored results are
    // read again.
    QTest::qWait(10);
    EXPECT_EQ(sale->msg, kDeviceTimeout);
    EXPECT_EQ(voided->msg, kDeviceTimeout);
}

TEST_F(TerminalLinkFixture, OnTheDesktopEveryBridgeCallIsNg)
{
    FlDroidConnectionPlatform::setInstance(nullptr); // the platform's own: no handler
    for (const ConnectResponse& answer :
         {runTask(link.droidConnectionSale(QStringLiteral("1"))), runTask(link.droidConnectionVoid(QStringLiteral("1"))),
          runTask(link.droidConnectionPassMPM(QStringLiteral("1"))),
          runTask(link.droidConnectionPassCPM(QStringLiteral("1"), QStringLiteral("t"))),
          runTask(link.droidConnectionSettlement()), runTask(link.droidCheckConnection())}) {
        EXPECT_EQ(answer.status, QStringLiteral("ng"));
        EXPECT_TRUE(answer.msg.value_or(QString()).startsWith(QStringLiteral("No implementation found for method mn.zarv.terminal.")))
            << answer.msg.value_or(QString()).toStdString();
        // With no handler the call never left, so the failure is certain, unlike a missing answer,
        // which leaves the outcome unknown.
        EXPECT_EQ(answer.delivery, Delivery::notSent);
    }
    EXPECT_FALSE(runTask(QirAndroidConnection().isTerminalApplicationInstalled()));
}
