/*
 * Sends card payments through ThirdPartyPayment to a fake IPPOS bridge on a local port and checks
 * both directions. On the way out, a TppRequest becomes a JSON message of texts, packed as Base64
 * into the query of a GET. On the way back, the answer is unpacked layer by layer into a status
 * code, a message, the decoded data and a Delivery value. Failures come back as a TppResponse with
 * "ng", not as exceptions, and the timeout tests move the fixture's clock instead of waiting.
 */
#include "qr_fixture.h"

#include "backend/payment_connectors/third_party/ippos_service.h"
#include "backend/payment_connectors/third_party/third_party_payment.h"

#include "fake_ippos.h"

#include <QTcpServer>

using namespace zarv;
using namespace zarv::test;
using namespace zarv::third_party_payment;

namespace {

const QString kBridgePath = QStringLiteral("/requestToPos/message");

// Owns the fake bridge and points the deployment's IPPOS port at it before a test body runs.
class IpposTest : public QrFixture {
protected:
    IpposTest()
    {
        const quint16 port = bridge.start();
        // Port 0 means that the bridge did not start. EXPECT is used because ASSERT returns from
        // the function, which a constructor does not allow.
        EXPECT_NE(port, 0);
        changePayments([port](PaymentDeployment& payments) { payments.ipposPort = port; });
    }

    // A request with every field the message needs. The requestId "B-17" does not appear in the
    // message, whose requestID is a text made from the clock.
    static TppRequest sale(double amount)
    {
        return TppRequest{.mode = third_party_payment::DevelopmentMode::TESTING, .action = PaymentAction::create, .provider = PaymentProvider::ippos,
                          .requestId = QStringLiteral("B-17"), .amount = amount, .cardEntryMode = QStringLiteral("1"),
                          .operationCode = QStringLiteral("1"), .terminalId = QStringLiteral("13000123"),
                          .terminalPort = QStringLiteral("COM3")};
    }
    // Runs the payment to its end, so it suits only bridges that answer or refuse. The silent ones
    // below use keepResult and move the clock while the task is pending.
    static TppResponse call(TppRequest request) { return runTask(ThirdPartyPayment::thirdPartyPayment(std::move(request))); }

    fake::FakeIppos bridge;
};

} // namespace

TEST_F(IpposTest, TheMessageCarriesThirteenTextsInOrderAsBase64)
{
    const TppResponse approved = call(sale(1500.75));
    ASSERT_TRUE(approved.isSuccess()) << approved.msg.value_or(QString()).toStdString();
    ASSERT_EQ(bridge.requests().size(), 1);
    EXPECT_TRUE(bridge.lastFormatError().isEmpty()) << bridge.lastFormatError().toStdString();

    const fake::RecordedRequest request = bridge.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Numbers travel as texts too: 1500.75 goes as "150075", in hundredths, and the 540 s for the
    // terminal as "540000" milliseconds. Fields without a value are sent as empty texts and not
    // left out.
    const Json expected = Json::parse(R"({"requestID":"20250307010509","portNo":"COM3","timeout":"540000","terminalID":"13000123",
        "amount":"150075","currencyCode":"496","operationCode":"1","bandWidth":"115200","cMode":"","cMode2":"",
        "additionalData":"","cardEntryMode":"1","fileData":""})");
    EXPECT_EQ(bridge.messages().first().dump(), expected.dump()) << "the hour is on the 12-hour clock";
    // Built from the expected message and compared in encoded form, so the Base64 must follow
    // "data=" with no percent escapes added.
    EXPECT_EQ(request.query.query(QUrl::FullyEncoded),
              QStringLiteral("data=") + QString::fromLatin1(QByteArray::fromStdString(expected.dump()).toBase64()));
    EXPECT_EQ(IpposService::requestUrl(expected).host(), QStringLiteral("127.0.0.1"));

    // The reference text is year, month, day, hour, minute and second, with nothing to mark
    // morning or afternoon: 00:30:00 and 12:00:01 both give the hour 12.
    clock.setNow(DateTime::local(2025, 3, 7, 1, 5, 9));
    EXPECT_EQ(consts::getRefNo(), QStringLiteral("20250307010509"));
    clock.setNow(DateTime::local(2025, 3, 7, 0, 30, 0));
    EXPECT_EQ(consts::getRefNo(), QStringLiteral("20250307123000"));
    clock.setNow(DateTime::local(2025, 3, 7, 12, 0, 1));
    EXPECT_EQ(consts::getRefNo(), QStringLiteral("20250307120001"));

    ASSERT_TRUE(approved.ret);
    // `ret` is the decoded content of the answer's "data", not the outer envelope. A success
    // leaves `msg` unset.
    EXPECT_EQ((*approved.ret)["responseCode"], "00");
    EXPECT_EQ((*approved.ret)["amount"], "150075");
    EXPECT_FALSE(approved.msg);
}

TEST_F(IpposTest, AmountsGoInHundredthsRoundedToTheNearest)
{
    // 0.29 times 100 falls just under 29 in binary, so cutting off would give 28; rounding gives
    // 29. 0.125 is exact, and its 12.5 goes up to 13. 1.005 is stored slightly below its written
    // value, so it comes to 100 and not 101. Negative amounts become 0.
    const std::pair<double, const char*> cases[] = {
        {0.29, "29"}, {1500.75, "150075"}, {0.125, "13"}, {1.005, "100"}, {0.004, "0"}, {0, "0"}, {-5, "0"}, {49999.99, "4999999"},
    };
    for (const auto& [amount, sent] : cases)
        EXPECT_EQ(IpposService::formatAmount(amount), QLatin1String(sent)) << amount;
    ASSERT_TRUE(call(sale(0.29)).isSuccess());
    EXPECT_EQ(bridge.messages().last()["amount"], "29");
}

TEST_F(IpposTest, AnswersAreReadThroughTheirData)
{
    bridge.setOutcome(fake::IpposOutcome::refuse);
    const TppResponse refused = call(sale(1000));
    // A refusal passes the terminal's code and description through. It counts as answered, since
    // the data could be decoded and the outcome is known.
    EXPECT_EQ(refused.statusCode, QStringLiteral("05"));
    EXPECT_EQ(refused.msg, QStringLiteral("Do not honour"));
    EXPECT_EQ(refused.delivery, Delivery::answered);
    ASSERT_TRUE(refused.ret);
    EXPECT_EQ((*refused.ret)["responseCode"], "05");

    // An approval without data: reported as a failure, and as an answer that could not be
    // read, for the terminal may have charged the card.
    bridge.setOutcome(fake::IpposOutcome::noData);
    const TppResponse noData = call(sale(1000));
    EXPECT_EQ(noData.statusCode, QStringLiteral("ng"));
    EXPECT_EQ(noData.msg, QStringLiteral("PosResult has no \"data\""));
    EXPECT_FALSE(noData.ret);
    EXPECT_EQ(noData.delivery, Delivery::outcomeUnknown);

    // The connection check: operation 26, amount 0, no card entry mode.
    TppRequest check = sale(0);
    check.operationCode = QStringLiteral("26");
    // An unset entry mode must still reach the bridge as an empty text, which the last check of
    // this test confirms.
    check.cardEntryMode.clear();
    EXPECT_TRUE(call(check).isSuccess());
    EXPECT_EQ(bridge.messages().last()["amount"], "0");
    EXPECT_EQ(bridge.messages().last()["cardEntryMode"], "");
}

TEST_F(IpposTest, UnreadableAnswersAreFailuresWithTheirReason)
{
    // "PosResult" is a text that itself holds JSON, so the inner object is dumped first and then
    // quoted inside the outer one.
    const auto posResult = [](const Json& result) {
        return QByteArray::fromStdString(Json{{"PosResult", result.dump()}}.dump());
    };
    const QByteArray base64Json = QByteArray(R"({"rrn":"1"})").toBase64();
    struct Case {
        const char* name;
        QByteArray body;
        int status = 200;
        const char* status_code = "ng";
        const char* message = "";
    };
    // The first six rows each break one layer further in: the outer JSON, the presence and type of
    // "PosResult", its JSON, the Base64 of "data" and the JSON inside that. The last two have good
    // data: a 500 with code "00" is still "ok", and an answer without a code is "ng" with a
    // default text.
    const Case cases[] = {
        {"not JSON", "<html>", 200, "ng", "The IPPOS answer is not JSON"},
        {"no PosResult", "{}", 200, "ng", "The IPPOS answer has no \"PosResult\""},
        {"PosResult not a text", R"({"PosResult":{"responseCode":"00"}})", 200, "ng", "The IPPOS answer \"PosResult\" is not a text"},
        {"PosResult not JSON", R"({"PosResult":"ok"})", 200, "ng", "PosResult is not JSON"},
        {"data not Base64", posResult({{"responseCode", "00"}, {"data", "***"}}), 200, "ng", "PosResult \"data\" is not Base64"},
        {"data not JSON", posResult({{"responseCode", "00"}, {"data", QByteArray("hello").toBase64().toStdString()}}), 200, "ng",
         "PosResult \"data\" is not JSON"},
        {"status not looked at", posResult({{"responseCode", "00"}, {"data", base64Json.toStdString()}}), 500, "ok", ""},
        {"no code, no description", posResult({{"data", base64Json.toStdString()}}), 200, "ng", "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.overrideReply("GET", kBridgePath, fake::Reply::json(c.body, c.status), 1);
        const TppResponse read = call(sale(10));
        EXPECT_EQ(read.statusCode, QLatin1String(c.status_code));
        if (*c.message) {
            EXPECT_EQ(read.msg, QString::fromUtf8(c.message));
        }
        // Delivery follows the data and not the status code. The row without a code is "ng" yet
        // answered, because its data was decoded.
        const bool decoded = read.ret.has_value();
        EXPECT_EQ(read.delivery, decoded ? Delivery::answered : Delivery::outcomeUnknown);
    }
}

TEST_F(IpposTest, ABridgeThatIsDownOrSilentIsNeverAnException)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The setting is changed between calls, so the port must be read again for each payment.
    changePayments([port](PaymentDeployment& payments) { payments.ipposPort = port; });
    const TppResponse down = call(sale(10));
    EXPECT_EQ(down.statusCode, QStringLiteral("ng"));
    EXPECT_EQ(down.msg, QStringLiteral("Connection refused"));
    // Nothing reached a terminal, so a caller can tell this from a payment that may have been
    // taken.
    EXPECT_EQ(down.delivery, Delivery::notSent);

    changePayments([this](PaymentDeployment& payments) { payments.ipposPort = bridge.port(); });
    fake::Reply silent = fake::Reply::json("{}");
    silent.delay = std::chrono::hours(1);
    bridge.overrideReply("GET", kBridgePath, silent, 1);
    std::optional<TppResponse> outcome;
    auto waiting = keepResult(ThirdPartyPayment::thirdPartyPayment(sale(10)), outcome);
    // The refused call above never reached the bridge, so the first request it sees is this one.
    ASSERT_TRUE(waitForRequests(bridge, 1));
    // 541 s is just past the terminal's 540 s, and 59 s more make 600 s. The client's bound must
    // therefore lie after 541 s and no later than 600 s; giving up sooner could lose the result of
    // a payment still running at the terminal.
    clock.advance(541s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome) << "the bridge gives the terminal 540 s; the client waits longer";
    clock.advance(59s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(outcome->statusCode, QStringLiteral("ng"));
    EXPECT_EQ(outcome->msg, timeoutErrorText());
    EXPECT_EQ(outcome->delivery, Delivery::outcomeUnknown);
}

TEST_F(IpposTest, ASilentConnectionCheckGivesUpWithinItsOwnShortBound)
{
    fake::Reply silent = fake::Reply::json("{}");
    silent.delay = std::chrono::hours(1);
    bridge.overrideReply("GET", kBridgePath, silent, 1);
    TppRequest check = sale(0);
    // The operation code marks the request as a check and so selects the short bound; the rest
    // goes the same way as a sale.
    check.operationCode = QString::fromLatin1(IpposService::kConnectionCheckCode);
    check.cardEntryMode = QString();
    std::optional<TppResponse> outcome;
    auto waiting = keepResult(ThirdPartyPayment::thirdPartyPayment(check), outcome);
    ASSERT_TRUE(waitForRequests(bridge, 1));
    // Uses the service's own constant plus one second, so the test follows a changed bound. It
    // sets an upper limit and does not check for giving up too early.
    clock.advance(IpposService::kConnectionCheckTimeout + 1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000))
        << "a check that hangs holds the card payment no longer than its own bound, not a sale's";
    EXPECT_EQ(outcome->statusCode, QStringLiteral("ng"));
    EXPECT_EQ(outcome->msg, timeoutErrorText());
}
