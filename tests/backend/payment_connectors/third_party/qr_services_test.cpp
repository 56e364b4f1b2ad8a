/*
 * Drives payment requests from ThirdPartyPayment::thirdPartyPayment over the loopback network to
 * the fake back-office and judges the outcome in three places: the TppResponse returned, the
 * requests the fake recorded, and the payment log on disk. The reply reader is tested first on its
 * own, without a fixture. The other tests share one fake and one log for their whole length, so
 * the order of calls within a test decides what "first" and "last" mean in its checks. Invoices
 * live in the fake, which is why an invoice is created before it is checked or cancelled.
 */
#include "qr_fixture.h"

#include "backend/payment_connectors/third_party/third_party_payment.h"

#include "fake_ippos.h"

using namespace zarv;
using namespace zarv::test;
using namespace zarv::third_party_payment;

namespace {

// These paths select recorded requests and also name the replies to override. The plain path keeps
// its closing slash because a check's expected path is built from it as path + id + "/".
const QString kPlainPath = QStringLiteral("/m25_new/qpay/invoice/");
const QString kQuickCreate = QStringLiteral("/m25_new/qpay_quick_qr/invoice/");
const QString kQuickCheck = QStringLiteral("/m25_new/qpay_quick_qr/payment/check/");
const QString kQuickCancel = QStringLiteral("/m25_new/qpay_quick_qr/cancel_invoice/");

// Adds to the paired terminal of QrFixture a QPay request builder and a blocking call, so that a
// test reads as a plain sequence of steps.
class QrServicesTest : public QrFixture {
protected:
    // Builds a request that is complete by default, so a test spoils just the value it is about.
    // The request id means the invoice id for check and cancel; the plain create passes the bill
    // number there and the Quick-QR create leaves it empty. The default amount has a fraction on
    // purpose: 1500.5 must reach the request body unchanged, while the log shows it as "~1500".
    TppRequest qpay(PaymentAction action, bool quick, QString requestId = QString(), double amount = 1500.5)
    {
        return TppRequest{.mode = third_party_payment::DevelopmentMode::TESTING, .action = action, .provider = PaymentProvider::qpay,
                          .requestId = std::move(requestId), .amount = amount, .billNo = QStringLiteral("B-17"),
                          .brc = QLatin1String(kBranch), .token = token, .useQuickQr = quick};
    }
    // Returns only when the task has finished, so the fake's records and the response can be
    // compared straight after it.
    static TppResponse call(TppRequest request) { return runTask(ThirdPartyPayment::thirdPartyPayment(std::move(request))); }
    static QString invoiceIdOf(const TppResponse& created)
    {
        // Looks at the top level of "ret", which fits a QPay create, where the invoice object
        // itself is handed back. A check hands back the whole reply, with the invoice one level
        // deeper. No "ret", or no such key, gives an empty text, so callers assert on the result
        // before using it.
        return created.ret ? QString::fromStdString(created.ret->value("invoice_id", std::string())) : QString();
    }
};

} // namespace

// The rules the rows pin down: the status is lower-cased and becomes "ng" when absent; "data"
// becomes the result, or the whole reply when there is no "data"; "message" wins over "msg" unless
// it is null. A reply that is no map counts as success with a fixed message.
TEST(TppResponse, BackOfficeRepliesReadAsResults)
{
    struct Case {
        const char* name;
        const char* reply;
        const char* status;
        const char* data; // the expected "ret" as JSON text
        // No value means that no message was found, which is kept apart from an empty message.
        std::optional<QString> msg;
    };
    const Case cases[] = {
        {"not a map", "[1,2]", "ok", "[1,2]", QStringLiteral("Operation completed")},
        {"status upper case, data, message", R"({"status_code":"OK","data":{"a":1},"message":"done"})", "ok", R"({"a":1})",
         QStringLiteral("done")},
        {"msg text, no data", R"({"status_code":"error","msg":"Олдсонгүй"})", "error", R"({"status_code":"error","msg":"Олдсонгүй"})",
         QStringLiteral("Олдсонгүй")},
        {"null message falls to msg", R"({"status_code":"ok","message":null,"msg":"m"})", "ok",
         R"({"status_code":"ok","message":null,"msg":"m"})", QStringLiteral("m")},
        {"nothing at all", "{}", "ng", "{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TppResponse read = TppResponse::fromQirResponse(Json::parse(c.reply));
        EXPECT_EQ(read.statusCode, QLatin1String(c.status));
        // The next check dereferences the optional, so a missing result has to end the test here.
        ASSERT_TRUE(read.ret);
        // Json keeps the order of its keys, so comparing the dumped text also checks that a reply
        // passed through whole is not reordered.
        EXPECT_EQ(read.ret->dump(), c.data);
        EXPECT_EQ(read.msg, c.msg);
    }

    // Here "msg" is an object where text is expected. The reading fails as a whole: "ok" turns
    // into "ng", but the full reply stays in "ret" for the caller. The cancel replies in the tests
    // below take this same path.
    const Json objectMessage = Json::parse(R"({"status_code":"ok","msg":{"code":"200","level":"success","body":"Цуцлагдлаа"}})");
    const TppResponse broken = TppResponse::fromQirResponse(objectMessage);
    EXPECT_EQ(broken.statusCode, QStringLiteral("ng"));
    EXPECT_FALSE(broken.isSuccess());
    ASSERT_TRUE(broken.msg);
    EXPECT_TRUE(broken.msg->startsWith(QStringLiteral("Error parsing response: "))) << broken.msg->toStdString();
    EXPECT_EQ(broken.ret, objectMessage);

    EXPECT_TRUE(TppResponse::success(Json::object()).isSuccess());
    // The status is set directly here, not lower-cased by the reader, so isSuccess itself has to
    // ignore case.
    EXPECT_TRUE(TppResponse{.statusCode = QStringLiteral("OK")}.isSuccess());
    // An absent result is written as null; the key is not left out.
    EXPECT_EQ(TppResponse::error(QStringLiteral("x")).toJson().dump(), R"({"statusCode":"ng","ret":null,"msg":"x"})");
    EXPECT_EQ(toString(PaymentProvider::MostMoney), QStringLiteral("PaymentProvider.MostMoney"));
    EXPECT_EQ(toString(PaymentAction::cancel), QStringLiteral("PaymentAction.cancel"));
}

// Bad input has to be refused before anything leaves the terminal. Each case is checked for its
// exact text and for Delivery::notSent, and at the end both fakes must have seen no request.
TEST_F(QrServicesTest, RefusedRequestsSendNothing)
{
    fake::FakeIppos bridge;
    const quint16 bridgePort = bridge.start();
    // The bridge has to listen, and its port has to be in the settings, before the first IPPOS
    // case runs. A request let through by mistake then reaches the fake and shows up in its
    // records.
    changePayments([bridgePort](PaymentDeployment& payments) { payments.ipposPort = bridgePort; });
    const auto mostMoney = [](PaymentAction action, QString brc, QString tokenText, double amount, QString billNo) {
        return TppRequest{.action = action, .provider = PaymentProvider::MostMoney, .amount = amount, .billNo = billNo,
                          .brc = brc, .token = tokenText};
    };
    // Id and port are optional so that a missing value and an empty one can be tried separately;
    // for the port both are refused with the same text.
    const auto ippos = [](PaymentAction action, QString requestId, std::optional<QString> id, std::optional<QString> port) {
        return TppRequest{.action = action, .provider = PaymentProvider::ippos, .requestId = requestId, .amount = 1000,
                          .operationCode = QStringLiteral("1"), .terminalId = id, .terminalPort = port};
    };
    // Nearly every row breaks one rule and keeps the rest valid, so the message shows which rule
    // fired. The MostMoney check also has amount 0 and no bill number, yet the unsupported action
    // is what gets reported. The last two rows matter because a plain check puts the invoice id
    // into the URL path: "../" or a blank there would change the address.
    const std::pair<TppRequest, const char*> cases[] = {
        {qpay(PaymentAction::create, false, QStringLiteral("B-17"), 0), "Valid amount is required for QPay"},
        {qpay(PaymentAction::create, true, QString(), -5), "Valid amount is required for QPay"},
        {mostMoney(PaymentAction::create, QString(), token, 10, QStringLiteral("B")), "BRC is required for MostMoney"},
        {mostMoney(PaymentAction::create, QStringLiteral("B01"), QString(), 10, QStringLiteral("B")), "Token is required for MostMoney"},
        {mostMoney(PaymentAction::create, QStringLiteral("B01"), token, 0, QStringLiteral("B")), "Valid amount is required for MostMoney"},
        {mostMoney(PaymentAction::create, QStringLiteral("B01"), token, 10, QString()), "Valid billNo is required for MostMoney"},
        {mostMoney(PaymentAction::check, QStringLiteral("B01"), token, 0, QString()), "PaymentAction.check is not offered for MostMoney"},
        {ippos(PaymentAction::create, QString(), QStringLiteral("T1"), QStringLiteral("COM3")), "RequestId is required"},
        {ippos(PaymentAction::create, QStringLiteral("B-17"), std::nullopt, QStringLiteral("COM3")), "Terminal ID is required for IPPOS"},
        {ippos(PaymentAction::create, QStringLiteral("B-17"), QStringLiteral("T1"), std::nullopt), "Terminal Port is required for IPPOS"},
        {ippos(PaymentAction::create, QStringLiteral("B-17"), QStringLiteral("T1"), QString()), "Terminal Port is required for IPPOS"},
        {ippos(PaymentAction::check, QStringLiteral("B-17"), QStringLiteral("T1"), std::nullopt), "Terminal Port is required for IPPOS"},
        {qpay(PaymentAction::check, false, QStringLiteral("../../m25_new/x")), "Invalid invoice id"},
        {qpay(PaymentAction::cancel, false, QStringLiteral("inv 1")), "Invalid invoice id"},
    };
    for (const auto& [request, message] : cases) {
        SCOPED_TRACE(message);
        const TppResponse refused = call(request);
        EXPECT_EQ(refused.statusCode, QStringLiteral("ng"));
        EXPECT_EQ(refused.msg, QString::fromUtf8(message));
        EXPECT_EQ(refused.delivery, Delivery::notSent);
    }
    // Empty only because the fixture clears the records after fetching its token, which is itself
    // a request to this fake.
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(bridge.requests().isEmpty());

    // A check or cancel with amount 0 is no create: it goes out.
    const TppResponse created = call(qpay(PaymentAction::create, false, QStringLiteral("B-17")));
    ASSERT_TRUE(created.isSuccess());
    EXPECT_TRUE(call(qpay(PaymentAction::check, false, invoiceIdOf(created), 0)).isSuccess());
}

// Follows one invoice through its life. The steps build on each other: the id comes from the
// create, the state moves on between the two checks, and the log is compared line by line at the
// end.
TEST_F(QrServicesTest, PlainQPayCreatesChecksAndCancelsAnInvoice)
{
    const TppResponse created = call(qpay(PaymentAction::create, false, QStringLiteral("B-17")));
    ASSERT_TRUE(created.isSuccess()) << created.msg.value_or(QString()).toStdString();
    EXPECT_EQ(created.msg, QStringLiteral("Order created"));
    const QString id = invoiceIdOf(created);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(backend.requestsTo(kPlainPath).size(), 1);
    // The exact body: the bill number and the unrounded amount, with no branch code, unlike the
    // Quick-QR body.
    EXPECT_EQ(bodyOf(backend.requestsTo(kPlainPath).first()).dump(), R"({"hdr":{"amount":1500.5,"bill_no":"B-17"}})");

    // The check reports "ok" whatever the invoice's state; the caller reads it.
    const TppResponse pending = call(qpay(PaymentAction::check, false, id));
    // The same question again, with a different answer: the first check of this invoice sees
    // PENDING and the second PAID. Another check placed before these two would shift the states.
    const TppResponse paid = call(qpay(PaymentAction::check, false, id));
    for (const auto& [checked, state] : {std::pair{pending, "PENDING"}, std::pair{paid, "PAID"}}) {
        EXPECT_EQ(checked.statusCode, QStringLiteral("ok"));
        ASSERT_TRUE(checked.ret);
        EXPECT_EQ((*checked.ret)["ret"]["invoice_status"], state);
    }
    // A plain check carries the id in the path. This has to be looked at before the cancel, which
    // then becomes the last request.
    EXPECT_EQ(backend.requests().last().encodedPath, kPlainPath + id + QLatin1Char('/'));

    // The back-office's cancel reply carries its message object, which is no text.
    const TppResponse cancelled = call(qpay(PaymentAction::cancel, false, id));
    EXPECT_EQ(cancelled.statusCode, QStringLiteral("ng"));
    EXPECT_TRUE(cancelled.msg.value_or(QString()).startsWith(QStringLiteral("Error parsing response: ")));
    EXPECT_EQ(backend.requests().last().method, "DELETE");

    // The first and last four characters stay readable: "abcdefghijkl" would be logged as
    // "abcd...ijkl".
    const QString masked = id.left(4) + QStringLiteral("...") + id.right(4);
    // Compares the full list, so an extra, missing or reordered QPay line fails. The blank before
    // the name in the filter matches the source that follows the level in "LEVEL source: message".
    EXPECT_EQ(paymentLogLines().filter(QStringLiteral(" QPay: ")),
              QStringList({QStringLiteral("INFO QPay: Creating order - Amount: ~1500, Bill: B-17"),
                           QStringLiteral("INFO QPay: Checking payment - Invoice: ") + masked,
                           QStringLiteral("INFO QPay: Payment check completed"),
                           QStringLiteral("INFO QPay: Checking payment - Invoice: ") + masked,
                           QStringLiteral("INFO QPay: Payment check completed"),
                           QStringLiteral("INFO QPay: Canceling payment - Invoice: ") + masked,
                           QStringLiteral("INFO QPay: Payment canceled successfully")}));
    EXPECT_FALSE(paymentLog().contains(id)) << "invoice ids are masked";
}

// A plain create succeeds only if the status is ok, in either case, and "ret" is present.
// Otherwise the text comes from the body inside "msg" if there is one, else from a fixed message,
// and an empty map has a message of its own.
TEST_F(QrServicesTest, PlainQPayCreateRepliesAreReadByTheirStatusAndRet)
{
    struct Case {
        const char* name;
        const char* reply;
        const char* status;
        const char* message;
    };
    const Case cases[] = {
        {"upper-case OK with ret", R"({"status_code":"OK","ret":{"invoice_id":"abc"}})", "ok", "Order created"},
        {"ok without ret, with a message body", R"({"status_code":"ok","msg":{"body":"Гэрээ идэвхгүй"}})", "ng", "Гэрээ идэвхгүй"},
        {"ok without ret", R"({"status_code":"ok"})", "ng", "QPay order creation failed"},
        {"error with ret", R"({"status_code":"error","ret":{}})", "ng", "QPay order creation failed"},
        {"empty map", "{}", "ng", "QPay: Empty response received from server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew before each call, so that every row's create meets its own reply.
        backend.overrideReply("POST", kPlainPath, fake::Reply::json(c.reply), 1);
        const TppResponse created = call(qpay(PaymentAction::create, false, QStringLiteral("B-17")));
        EXPECT_EQ(created.statusCode, QLatin1String(c.status));
        EXPECT_EQ(created.msg, QString::fromUtf8(c.message));
        // Even a refused create counts as answered, because the back-office did reply. That
        // separates it from a request never sent and from one whose outcome is unknown.
        EXPECT_EQ(created.delivery, Delivery::answered);
    }
    EXPECT_TRUE(paymentLog().contains(QStringLiteral("[ERROR] [Payment:QPay] Order creation failed: Гэрээ идэвхгүй")));
    EXPECT_TRUE(paymentLog().contains(QStringLiteral("[ERROR] [Payment:QPay] Empty response received")));
}

// The Quick-QR service differs from the plain one in its paths, its bodies and its log source, and
// it takes the invoice id in a POST body where the plain check has it in the path.
TEST_F(QrServicesTest, QuickQrSendsItsOwnBodyAndChecksByPost)
{
    const TppResponse created = call(qpay(PaymentAction::create, true));
    ASSERT_TRUE(created.isSuccess()) << created.msg.value_or(QString()).toStdString();
    EXPECT_EQ(created.msg, QStringLiteral("Invoice created"));
    ASSERT_EQ(backend.requestsTo(kQuickCreate).size(), 1);
    // The bill number travels as the description, and the branch code is part of the body.
    EXPECT_EQ(bodyOf(backend.requestsTo(kQuickCreate).first()).dump(),
              R"({"hdr":{"company_id":1,"brc":"B01","amount":1500.5,"currency":"MNT","description":"B-17"}})");
    EXPECT_TRUE(backend.requestsTo(kPlainPath).isEmpty()) << "useQuickQr picks the Quick-QR service";

    // A missing bill number does not stop a Quick-QR create: the description is still sent, as an
    // empty text.
    TppRequest withoutBill = qpay(PaymentAction::create, true);
    withoutBill.billNo.clear();
    ASSERT_TRUE(call(withoutBill).isSuccess());
    EXPECT_EQ(bodyOf(backend.requestsTo(kQuickCreate).last())["hdr"]["description"], "");

    const QString id = invoiceIdOf(created);
    const TppResponse pending = call(qpay(PaymentAction::check, true, id));
    EXPECT_TRUE(pending.isSuccess());
    EXPECT_EQ((*pending.ret)["ret"]["invoice_status"], "PENDING");
    EXPECT_EQ(bodyOf(backend.requestsTo(kQuickCheck).first()).dump(), R"({"hdr":{"invoice_id":")" + id.toStdString() + R"("}})");

    // An id that no create returned. The lookup fails with "ng", whereas the pending invoice above
    // still counted as a success.
    const TppResponse unknown = call(qpay(PaymentAction::check, true, QStringLiteral("no-such-invoice")));
    EXPECT_EQ(unknown.statusCode, QStringLiteral("ng"));
    EXPECT_EQ(unknown.msg, QStringLiteral("Нэхэмжлэл олдсонгүй"));

    const TppResponse cancelled = call(qpay(PaymentAction::cancel, true, id));
    EXPECT_TRUE(cancelled.msg.value_or(QString()).startsWith(QStringLiteral("Error parsing response: ")));
    EXPECT_EQ(backend.requestsTo(kQuickCancel).size(), 1);

    // A failed request is logged with its step's prefix and comes back with the client's text.
    fake::Reply maintenance = fake::Reply::json("<!DOCTYPE html><title>503</title>", 503);
    // Reply::json only serves to build the reply; the type is replaced so that the client meets an
    // HTML page with status 503.
    maintenance.contentType = "text/html";
    backend.overrideReply("POST", kQuickCreate, maintenance, 1);
    const TppResponse down = call(qpay(PaymentAction::create, true));
    EXPECT_EQ(down.statusCode, QStringLiteral("ng"));
    EXPECT_EQ(down.msg, QStringLiteral("Сервер засварт байна (Service Unavailable). Дахин оролдоно уу."));

    const QStringList quick = paymentLogLines().filter(QStringLiteral(" QuickQR: "));
    // The first line belongs to the first create of this test. It names the branch, where the
    // plain service logs the bill number.
    EXPECT_EQ(quick.first(), QStringLiteral("INFO QuickQR: Creating invoice - Amount: ~1500, BRC: B01"));
    EXPECT_EQ(quick.filter(QStringLiteral("ERROR QuickQR: Payment check failed: Нэхэмжлэл олдсонгүй")).size(), 1);
    EXPECT_EQ(quick.last(),
              QStringLiteral("ERROR QuickQR: Create invoice failed: Сервер засварт байна (Service Unavailable). Дахин оролдоно уу."));
}

// Covers the MostMoney create first, then uses a damaged QPay reply full of sensitive values to
// see what reaches the log.
TEST_F(QrServicesTest, MostMoneyCreatesAndTheLogHoldsNoSecret)
{
    backend.overrideReply("POST", QStringLiteral("/m25_new/most_money/create_qr/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{"qr":"MM-QR-1"}})"), 1);
    // Neither action nor mode is given. The request must still arrive at the create path, so
    // create is the default action, and the fixture points every environment at the same fake.
    const TppResponse created = call(TppRequest{.provider = PaymentProvider::MostMoney, .amount = 99.5,
                                                .billNo = QStringLiteral("B-9"), .brc = QLatin1String(kBranch), .token = token});
    EXPECT_TRUE(created.isSuccess());
    EXPECT_EQ((*created.ret)["ret"]["qr"], "MM-QR-1");
    EXPECT_EQ(bodyOf(backend.requests().last()).dump(), R"({"hdr":{"amount":99.5,"bill_no":"B-9"}})");

    // A broken reply is previewed in the log, masked.
    backend.overrideReply("POST", kPlainPath,
                          fake::Reply::json(R"({"status_code":"ok","ret":{"card_no":"4622123456781234","token":")"
                                            + token.toUtf8() + R"(",)"),
                          1);
    // The reply breaks off after the token, before its braces close, so it cannot be parsed
    // although its text begins with an ok status.
    const TppResponse broken = call(qpay(PaymentAction::create, false, QStringLiteral("B-18")));
    EXPECT_EQ(broken.msg, QStringLiteral("Сервер буруу форматтай хариу буцаалаа"));
    // The request did reach the server, so an invoice may exist there. The caller must not treat
    // this like a request that was never sent.
    EXPECT_EQ(broken.delivery, Delivery::outcomeUnknown);

    const QString log = paymentLog();
    // The tie 99.5 is logged as 100, while 1500.5 above gives 1500; neither cutting off nor
    // rounding half up yields both.
    EXPECT_TRUE(log.contains(QStringLiteral("Creating payment - Amount: ~100, Bill: B-9")));
    // Proves that the reply was logged at all; without it the checks for absent secrets could pass
    // on an empty preview.
    EXPECT_TRUE(log.contains(QStringLiteral("Response preview: ")));
    // Only the last four digits remain. The masking has to work on raw text, since this reply
    // never became JSON.
    EXPECT_TRUE(log.contains(QStringLiteral(R"("card_no":"***1234")")));
    for (const QString& secret : {token, QString::fromLatin1(kStoredPrc), QStringLiteral("4622123456781234")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}
