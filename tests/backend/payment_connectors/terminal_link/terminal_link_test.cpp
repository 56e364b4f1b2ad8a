/*
 * Drives the facade against a fake terminal-link program over a loopback connection and checks
 * both what is sent and how replies are judged. A typical test scripts the reply, runs a call to
 * its end, then compares the ConnectResponse and the recorded requests. The recurring question is
 * delivery: a failure may be an answer, a request that was never sent, or an unknown outcome that
 * must not be taken for a decline. The fake's request list grows through a test, so counts are
 * cumulative, and time-outs are driven by the fixture's manual clock.
 */
#include "terminal_link_fixture.h"

#include "backend/payment_connectors/terminal_link/api_requester.h"
#include "backend/payment_connectors/terminal_link/payment_service.h"
#include "utilities/app_version.h"

#include <QSysInfo>

using namespace zarv;
using namespace zarv::test;
using namespace zarv::qir_connect;

namespace {

// Sample sale for the tests that need a filled request. The figures need not agree, since they are
// only compared as JSON: the outer amount is 1500, the loyalty amount 1500.75 and the stock line's
// total 10800.
PaymentRequest saleRequest()
{
    LoyaltyData loyalty{.cityTax = QStringLiteral("0.0"), .posNo = QStringLiteral("POS-01"), .taxType = QStringLiteral("1"),
                        .vat = QStringLiteral("0.0"), .customerNo = QString(), .billType = QStringLiteral("1"),
                        .amount = QStringLiteral("1500.75"), .nonCashAmount = QStringLiteral("1500.75"),
                        .cashAmount = QStringLiteral("0.0"),
                        .stocks = {StockItem{.pk = QStringLiteral("1001"), .name = QStringLiteral("Сүү 1л"),
                                             .code = QStringLiteral("C1"), .barCode = QStringLiteral("8650001"), .qty = 12,
                                             .measureUnit = 1000, .vat = 90.91, .cityTax = 0, .totalAmount = 10800}}};
    return PaymentRequest{.serviceName = QStringLiteral("doSaleTransaction"),
                          .serviceParams = PaymentServiceParams{.dbRefNo = QStringLiteral("20250307"),
                                                                .amount = QStringLiteral("1500"),
                                                                .vatpsBillType = QStringLiteral("1"),
                                                                .loyaltyData = loyalty}};
}

/// The program name header as this build sends it.
QByteArray programName()
{
    const AppVersion version = AppVersion::running();
    return (QStringLiteral("Zarvpos/") + version.release + QLatin1Char('.') + version.buildNumber
            + QStringLiteral(", (Ravelin Desktop ") + QSysInfo::prettyProductName() + QLatin1Char(')'))
        .toUtf8();
}

} // namespace

TEST(TerminalLinkRecords, JsonFormsKeepTheirKeyOrder)
{
    // The dump is compared as text, so key order counts as well as the values. The stock item's
    // numbers print as floating point even when whole, so 12 becomes 12.0, and the empty
    // customerNo is kept as "".
    EXPECT_EQ(saleRequest().toJson().dump(),
              R"({"service_name":"doSaleTransaction","service_params":{"db_ref_no":"20250307","amount":"1500",)"
              R"("vatps_bill_type":"1","loyalty_data":{"cityTax":"0.0","posNo":"POS-01","taxType":"1","vat":"0.0",)"
              R"("customerNo":"","billType":"1","amount":"1500.75","nonCashAmount":"1500.75","cashAmount":"0.0",)"
              R"("stocks":[{"pk":"1001","name":"Сүү 1л","code":"C1","barCode":"8650001","qty":12.0,"measureUnit":1000.0,)"
              R"("vat":90.91,"cityTax":0.0,"totalAmount":10800.0}]}}})");
    EXPECT_EQ((MPMRequest{QStringLiteral("1500"), QStringLiteral("20250307")}).toJson().dump(),
              R"({"amount":"1500","db_ref_no":"20250307"})");
    EXPECT_EQ((CPMRequest{QStringLiteral("20250307"), QStringLiteral("tok-1"), QStringLiteral("1500")}).toJson().dump(),
              R"({"db_ref_no":"20250307","payment_token":"tok-1","amount":"1500"})");
    EXPECT_FALSE(CPMRequest{.paymentToken = QStringLiteral("tok-1")}.toString().contains(QStringLiteral("tok-1")));
    // Fields left unset are still written, as empty strings, unlike in the Android request.
    EXPECT_EQ(InquiryRequest{.dbRefNo = QStringLiteral("20250307")}.toJson().dump(),
              R"({"qr_data":"","db_ref_no":"20250307","payment_request_id":""})");
}

TEST_F(TerminalLinkFixture, OnlySaleAndVoidCarryTheProgramName)
{
    const ConnectResponse sale = runTask(link.pinPadSaleTransaction(saleRequest()));
    ASSERT_TRUE(sale.isSuccess()) << sale.msg.value_or(QString()).toStdString();
    ASSERT_TRUE(sale.ret);
    EXPECT_EQ((*sale.ret)["response"]["response_code"], "000");
    EXPECT_EQ((*sale.ret)["response"]["pan"], "4622********1234");
    EXPECT_TRUE(runTask(link.pinPadVoidTransaction(QStringLiteral("20250307"), QStringLiteral("000121"))).isSuccess());
    EXPECT_TRUE(runTask(link.pinPadMpm(MPMRequest{QStringLiteral("1500"), QStringLiteral("20250307")})).isSuccess());
    EXPECT_TRUE(runTask(link.pinPadCpm(CPMRequest{QStringLiteral("20250307"), QStringLiteral("tok-1"), QStringLiteral("1500")}))
                    .isSuccess());
    EXPECT_TRUE(runTask(link.doSettlement()).isSuccess());

    // Five calls make six requests, because the MPM sends its QR request and then an inquiry; the
    // settlement is therefore at index 5.
    const QList<fake::RecordedRequest> sent = program.requests();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0].body.toStdString(), saleRequest().toJson().dump());
    EXPECT_EQ(bodyOf(sent[1]).dump(),
              R"({"service_name":"voidTransaction","service_params":{"db_ref_no":"20250307","trace_no":"000121"}})");
    // The settlement gets no reference from the caller and takes the clock's time: 2025-03-07
    // 13:05:09 becomes 20250307130509.
    EXPECT_EQ(bodyOf(sent[5]).dump(), R"({"service_name":"doSettlement","service_params":{"db_ref_no":"20250307130509"}})");
    const QByteArray name = programName();
    EXPECT_TRUE(name.startsWith("Zarvpos/2.0.0.1, (Ravelin Desktop ")) << name.constData();
    for (int i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(bodyOf(sent[i])["service_name"].dump());
        EXPECT_EQ(sent[i].path, QStringLiteral("/"));
        EXPECT_EQ(sent[i].header("content-type"), "application/json");
        // Indexes 0 and 1 are the sale and the void; for the others the header must read as empty.
        EXPECT_EQ(sent[i].header("msp_program_name"), i < 2 ? name : QByteArray());
    }
}

namespace {

// Kept at file level because Qt's message handler is a plain function pointer and cannot capture a
// local list.
QStringList consoleLines;

void keepConsoleLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    consoleLines.append(message);
}

} // namespace

TEST_F(TerminalLinkFixture, ConsoleLinesTellCodesAndReferencesButNoCardData)
{
    consoleLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepConsoleLine);
    const ConnectResponse sale = runTask(link.pinPadSaleTransaction(saleRequest()));
    const ConnectResponse voided = runTask(link.pinPadVoidTransaction(QStringLiteral("20250307"), QStringLiteral("000121")));
    // Restored before the first ASSERT, which leaves the function on failure and would keep the
    // handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(sale.isSuccess());
    ASSERT_TRUE(voided.isSuccess());

    const QString console = consoleLines.join(QLatin1Char('\n'));
    const auto& response = (*sale.ret)["response"];
    EXPECT_TRUE(console.contains(QStringLiteral("res: {status: true, response_code: 000, trace_no: ")
                                 + QString::fromStdString(response["trace_no"].get<std::string>())))
        << console.toStdString();
    EXPECT_TRUE(console.contains(QString::fromStdString(response["rrn"].get<std::string>())));
    // Covers field names as well as values: 4622 starts the masked card number in the reply, and
    // 1500 is the amount sent. The search is by substring over all lines, so a longer word
    // containing "pan" would fail too.
    for (const char* hidden : {"pan", "4622", "auth_code", "merchant_id", "db_ref_no", "1500"})
        EXPECT_FALSE(console.contains(QLatin1String(hidden))) << hidden;
}

TEST_F(TerminalLinkFixture, OnlyABooleanTrueAndCode000Approve)
{
    struct Case {
        const char* name;
        const char* reply;
        bool approved;
        const char* message = "Unknown error";
    };
    // Near misses do not pass: the text "true", the code "00" and the number 0 are all declined. A
    // decline's text comes from response_msg or, in the exception row, from
    // Exception.ErrorMessage; without either the default message applies.
    const Case cases[] = {
        {"approval", R"({"status":true,"response":{"response_code":"000"}})", true},
        {"status as text", R"({"status":"true","response":{"response_code":"000"}})", false},
        {"two-digit code", R"({"status":true,"response":{"response_code":"00"}})", false},
        {"code as number", R"({"status":true,"response":{"response_code":0}})", false},
        {"no response", R"({"status":true})", false},
        {"decline text", R"({"status":false,"response":{"response_code":"051","response_msg":"Татгалзсан"}})", false, "Татгалзсан"},
        {"exception only", R"({"status":false,"response":{"Exception":{"ErrorMessage":"Карт уншигдсангүй"}}})", false,
         "Карт уншигдсангүй"},
        {"not a map", R"([true])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.overrideReply("POST", QStringLiteral("/"), fake::Reply::json(c.reply), 1);
        const ConnectResponse sale = runTask(link.pinPadSaleTransaction(saleRequest()));
        EXPECT_EQ(sale.isSuccess(), c.approved);
        // Even a reply of the wrong shape counts as answered here, because each row is readable
        // JSON. Text that is no JSON is covered by the next test.
        EXPECT_EQ(sale.delivery, Delivery::answered);
        if (c.approved) {
            EXPECT_EQ(sale.ret->dump(), c.reply) << "the whole reply";
        } else {
            EXPECT_EQ(sale.status, QStringLiteral("ng"));
            EXPECT_EQ(sale.msg, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(TerminalLinkFixture, DeclinesAndProgramErrorsComeWithTheirMessages)
{
    struct Case {
        const char* name;
        fake::TerminalOutcome outcome;
        QString message;
    };
    const Case cases[] = {
        {"declined", fake::TerminalOutcome::decline, QString::fromUtf8(fake::FakeTerminalLink::declineMessage)},
        {"exception", fake::TerminalOutcome::declineException, QString::fromUtf8(fake::FakeTerminalLink::exceptionMessage)},
        {"500 with a message", fake::TerminalOutcome::serverErrorJson, QString::fromUtf8(fake::FakeTerminalLink::serverErrorMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.script(QStringLiteral("doSaleTransaction"), c.outcome);
        program.script(QStringLiteral("voidTransaction"), c.outcome);
        program.script(QStringLiteral("doSettlement"), c.outcome);
        for (const ConnectResponse& answer : {runTask(link.pinPadSaleTransaction(saleRequest())),
                                              runTask(link.pinPadVoidTransaction(QStringLiteral("1"), QStringLiteral("2"))),
                                              runTask(link.doSettlement())}) {
            EXPECT_EQ(answer.status, QStringLiteral("ng"));
            EXPECT_EQ(answer.msg, c.message);
            EXPECT_EQ(answer.delivery, Delivery::answered);
        }
    }

    // An error status whose body has no message gets its own fixed text, different from the
    // "Unknown error" of an unapproved 200.
    program.overrideReply("POST", QStringLiteral("/"), fake::Reply::json("{}", 503), 1);
    EXPECT_EQ(runTask(link.pinPadSaleTransaction(saleRequest())).msg, QStringLiteral("Unknown error occurred"));

    // The body is not JSON, so the message is the parser's. The error status alone still settles
    // that the program answered, in contrast to the unreadable 200 below.
    program.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::serverErrorText);
    const ConnectResponse text = runTask(link.pinPadSaleTransaction(saleRequest()));
    EXPECT_EQ(text.status, QStringLiteral("ng"));
    EXPECT_TRUE(text.msg.value_or(QString()).contains(QStringLiteral("parse error"))) << text.msg.value_or(QString()).toStdString();
    EXPECT_EQ(text.delivery, Delivery::answered) << "the program said 500";

    program.overrideReply("POST", QStringLiteral("/"), fake::Reply::json("Approved"), 1);
    const ConnectResponse unreadable = runTask(link.pinPadSaleTransaction(saleRequest()));
    EXPECT_EQ(unreadable.status, QStringLiteral("ng"));
    EXPECT_EQ(unreadable.delivery, Delivery::outcomeUnknown) << "a 200 that cannot be read may be an approval";

    // The Pass services have their own texts.
    program.script(QStringLiteral("passCpmSale"), fake::TerminalOutcome::decline);
    // An empty request is enough, since the reply is scripted. The CPM's fixed text takes the
    // place of the program's decline message.
    EXPECT_EQ(runTask(link.pinPadCpm(CPMRequest{})).msg, QStringLiteral("CPM гүйлгээ хийхэд алдаа гарлаа"));
    program.script(QStringLiteral("passMpmSaleQr"), fake::TerminalOutcome::decline);
    const ConnectResponse mpm = runTask(link.pinPadMpm(MPMRequest{}));
    EXPECT_EQ(mpm.status, QStringLiteral("ng"));
    EXPECT_FALSE(mpm.msg) << "the MPM has no message of its own";
}

TEST_F(TerminalLinkFixture, MpmIsTheQrRequestAndOneInquiry)
{
    const ConnectResponse paid = runTask(link.pinPadMpm(MPMRequest{QStringLiteral("1500"), QStringLiteral("20250307")}));
    ASSERT_TRUE(paid.isSuccess());
    const QList<fake::RecordedRequest> sent = program.requests();
    ASSERT_EQ(sent.size(), 2);
    // The QR reply supplies qr_data and payment_request_id for the inquiry, while db_ref_no comes
    // from the caller's request.
    const Json qr = bodyOf(sent[0]);
    const Json inquiry = bodyOf(sent[1]);
    EXPECT_EQ(qr.dump(), R"({"service_name":"passMpmSaleQr","service_params":{"amount":"1500","db_ref_no":"20250307"}})");
    EXPECT_EQ(inquiry["service_name"], "passInquiry");
    EXPECT_EQ(inquiry["service_params"]["qr_data"], (*paid.ret)["response"]["qr_data"]);
    EXPECT_EQ(inquiry["service_params"]["db_ref_no"], "20250307");
    EXPECT_EQ(inquiry["service_params"]["payment_request_id"], (*paid.ret)["response"]["payment_request_id"]);
    EXPECT_TRUE(paid.ret->at("response").contains("qr_data")) << "the answer is the QR request's reply";

    // Only the second step is declined: the QR request succeeds, yet the payment counts as failed
    // because the inquiry decides.
    program.script(QStringLiteral("passInquiry"), fake::TerminalOutcome::decline);
    const ConnectResponse unpaid = runTask(link.pinPadMpm(MPMRequest{QStringLiteral("1500"), QStringLiteral("20250307")}));
    EXPECT_EQ(unpaid.status, QStringLiteral("ng"));
    EXPECT_EQ(unpaid.msg, QStringLiteral("Pass"));
    // Two requests from each of the two calls make four; a repeated inquiry would raise the count.
    EXPECT_EQ(program.requests().size(), 4) << "one inquiry, no polling";
}

TEST_F(TerminalLinkFixture, TheStatusQuerySaysWhetherTheTerminalIsReady)
{
    // The status tells whether the program answered and ret whether the terminal is ready, so a
    // terminal that is not ready still gives "ok", with false.
    ConnectResponse status = runTask(link.getPinPadStatusInfo());
    EXPECT_EQ(status.status, QStringLiteral("ok"));
    EXPECT_EQ(status.ret, Json(true));
    EXPECT_EQ(program.requests().last().path, QStringLiteral("/ajax/get-status-info"));
    EXPECT_EQ(program.requests().last().method, "GET");

    program.setReady(false);
    status = runTask(link.getPinPadStatusInfo());
    EXPECT_EQ(status.status, QStringLiteral("ok")) << "the program answered";
    EXPECT_EQ(status.ret, Json(false));
}

TEST_F(TerminalLinkFixture, AProgramThatIsDownSendsNothingAndSaysSo)
{
    programDown();
    for (ConnectResponse answer : {runTask(link.pinPadSaleTransaction(saleRequest())),
                                   runTask(link.pinPadVoidTransaction(QStringLiteral("1"), QStringLiteral("2"))),
                                   runTask(link.doSettlement()), runTask(link.getPinPadStatusInfo())}) {
        EXPECT_EQ(answer.status, QStringLiteral("ng"));
        EXPECT_EQ(answer.msg, kLinkDown);
        // Nothing accepted the connection, so the request cannot have reached the program and the
        // failure is certain.
        EXPECT_EQ(answer.delivery, Delivery::notSent);
    }
    // The Pass services keep their own wording here as well: the CPM's text hides kLinkDown and
    // the MPM has none, which leaves delivery to tell what happened.
    EXPECT_EQ(runTask(link.pinPadCpm(CPMRequest{})).msg, QStringLiteral("CPM гүйлгээ хийхэд алдаа гарлаа"));
    const ConnectResponse mpm = runTask(link.pinPadMpm(MPMRequest{}));
    EXPECT_FALSE(mpm.msg);
    EXPECT_EQ(mpm.delivery, Delivery::notSent);
}

TEST_F(TerminalLinkFixture, ASaleThatIsNeverAnsweredEndsAfterSixtySecondsOutcomeUnknown)
{
    program.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::none);
    std::optional<ConnectResponse> sale;
    auto waiting = keepResult(link.pinPadSaleTransaction(saleRequest()), sale);
    // The clock may move only after the request has arrived; otherwise the limit could pass with
    // the sale still unsent, which would be a different outcome.
    ASSERT_TRUE(waitForRequests(1));
    clock.advance(59s);
    // Gives a time-out that came too early the chance to show itself before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sale);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sale.has_value(); }, 5000));
    EXPECT_EQ(sale->status, QStringLiteral("ng"));
    EXPECT_EQ(sale->msg, kDeviceTimeout);
    EXPECT_TRUE(sale->outcomeUnknown());

    // The services without a time-out of their own are bounded by the deployment's setting.
    program.script(QStringLiteral("voidTransaction"), fake::TerminalOutcome::none);
    std::optional<ConnectResponse> voided;
    auto voiding = keepResult(link.pinPadVoidTransaction(QStringLiteral("1"), QStringLiteral("2")), voided);
    // The count runs on from the sale, so the void is the second request.
    ASSERT_TRUE(waitForRequests(2));
    clock.advance(DeploymentSettings::current().payments.terminalLinkTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return voided.has_value(); }, 5000));
    EXPECT_EQ(voided->msg, kDeviceTimeout);
    EXPECT_TRUE(voided->outcomeUnknown());
}

TEST_F(TerminalLinkFixture, AConnectionClosedAfterTheSaleWentOutIsNoDecline)
{
    program.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::socketClosed);
    const ConnectResponse sale = runTask(link.pinPadSaleTransaction(saleRequest()));
    EXPECT_EQ(sale.status, QStringLiteral("ng"));
    // The text is the same as when the program is down; only delivery tells the two apart. Here
    // the sale had already gone out, so it may have been carried out.
    EXPECT_EQ(sale.msg, kLinkDown);
    EXPECT_TRUE(sale.outcomeUnknown());
    // A closed connection must not lead to a resend, which could charge the customer twice.
    EXPECT_EQ(program.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1) << "never sent twice";
}
