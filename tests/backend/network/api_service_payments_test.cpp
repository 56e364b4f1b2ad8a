// The facade's loans, bank statement, QPay merchant and Pass wallet orders.
#include "api_fixture.h"
#include "erp_routes.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Drives the facade's payment calls against a fake backend and checks both the request that goes
// out and the answer that comes back. A table holds the plain request shapes; the other tests
// cover what a table row can't show: the caller's filter left unchanged, the duplicate-check
// header, and an inquiry that outlives its facade. The fixture supplies the facade, clock and
// backend, and runTask turns a facade task into its response. Sent requests collect in the
// backend's record, so a check for the only request needs a single call since the record was last
// cleared.
class ApiServicePaymentsTest : public ApiFixture {};

// The header is either present with the value "true" or left out altogether; it is not sent as
// "false", so the tests check for its absence and not for another value.
const QByteArray kSkipDuplicate = "http_skip_duplicate";

} // namespace

// Covers request bodies in three forms: fields under "hdr" with a branch code added, fields under
// "hdr" as given, and a JSON-RPC envelope for the bank statement. Rows with succeeds set to false
// still expect their request to go out, because the refusal comes from the backend's answer.
TEST_F(ApiServicePaymentsTest, EveryOperationSendsItsOneRequest)
{
    // The Json arguments in these lambdas are temporaries that end when the lambda returns,
    // possibly before the task has finished, so a facade method must not refer to them after its
    // first suspension. Expected bodies follow insertion order, as ordered_json keeps it: a key
    // the facade adds comes after the caller's own keys.
    const ApiCase cases[] = {
        {.name = "getLoanList of the loans",
         .call = [](ApiService& a) { return a.getLoanList(Json::object(), QStringLiteral("12")); },
         .method = "POST",
         .path = "/inv/invoice_list/",
         .body = R"({"hdr":{"invoice_type":"in_invoice","is_remaining_amount":false,"location_id":"12","brc":"B01"}})",
         .timeout = 45s},
        {.name = "getLoanList of the returned invoices over a filter holding the facade's keys",
         .call = [](ApiService& a) {
             // The facade's values win over the caller's, but an overwritten key keeps its place.
             // So "brc" stays first and turns from "X99" into null, as no branch code is stored,
             // "invoice_type" becomes "in_refund", "search" passes through, and the two missing
             // keys are appended.
             return a.getLoanList(Json{{"brc", "X99"}, {"invoice_type", "out_invoice"}, {"search", "Мөнх"}}, QStringLiteral("12"),
                                  QStringLiteral("in_refund"));
         },
         .method = "POST",
         .path = "/inv/invoice_list/",
         .body = R"({"hdr":{"brc":null,"invoice_type":"in_refund","search":"Мөнх","is_remaining_amount":false,"location_id":"12"}})",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "getLoanDetail",
         .call = [](ApiService& a) { return a.getLoanDetail(seed::loanInvoiceId); },
         .method = "POST",
         .path = "/m25_new/get_invoice_by_id/",
         .body = R"({"hdr":{"invoice_id":"INV/2025/0042","is_detailed":true}})",
         .timeout = 45s},
        {.name = "closeLoan",
         .call = [](ApiService& a) {
             // The amount has to be a double: nlohmann writes 45000.0 with its decimal part, while
             // an integer literal would give 45000 and differ from the expected text.
             return a.closeLoan(Json{{"invoice_id", "INV/2025/0042"}, {"amount", 45000.0}, {"payment_type", "CASH"}});
         },
         .method = "POST",
         .path = "/m25_new/inv/payment_insert/",
         .body = R"({"hdr":{"invoice_id":"INV/2025/0042","amount":45000.0,"payment_type":"CASH","brc":"B01"}})",
         .timeout = 45s},
        {.name = "closeLoan without a stored branch code is refused",
         .call = [](ApiService& a) { return a.closeLoan(Json{{"invoice_id", "INV/2025/0043"}, {"amount", 45000.0}}); },
         .method = "POST",
         .path = "/m25_new/inv/payment_insert/",
         .body = R"({"hdr":{"invoice_id":"INV/2025/0043","amount":45000.0,"brc":null}})",
         .timeout = 45s,
         .storedBrc = std::nullopt,
         .succeeds = false},
        {.name = "closeManyLoanByBuyer",
         .call = [](ApiService& a) { return a.closeManyLoanByBuyer(Json{{"customer_id", "2001"}, {"amount", 90000.0}}); },
         .method = "POST",
         .path = "/inv/payment_by_customer_id/",
         .body = R"({"hdr":{"customer_id":"2001","amount":90000.0,"brc":"B01"}})",
         .timeout = 45s},
        {.name = "bankStatementFetch",
         .call = [](ApiService& a) { return a.bankStatementFetch(QStringLiteral("B01"), 2); },
         .method = "POST",
         .path = "/m25_new/bank_statement_fetch/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"brc":"B01"},"id":1})",
         .timeout = 45s},
        {.name = "bankStatementFetch without a branch code",
         .call = [](ApiService& a) { return a.bankStatementFetch(std::nullopt, 2); },
         .method = "POST",
         .path = "/m25_new/bank_statement_fetch/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"brc":null},"id":1})",
         .timeout = 45s},
        {.name = "createQPayMerchant",
         .call = [](ApiService& a) {
             // The merchant fields go out exactly as given, without a branch code, and the
             // Cyrillic name stays plain UTF-8 because nlohmann does not escape it by default.
             return a.createQPayMerchant(Json{{"register_number", "5123456"}, {"name", "Номин Трейд ХХК"}, {"mcc_code", "5411"}});
         },
         .method = "POST",
         .path = "/m25_new/qpay/create_merchant/",
         .body = R"({"hdr":{"register_number":"5123456","name":"Номин Трейд ХХК","mcc_code":"5411"}})",
         .timeout = 45s},
        {.name = "passCreateOrder",
         .call = [](ApiService& a) { return a.passCreateOrder(Json{{"amount", 15000.0}, {"bill_no", "B01-0307-0042"}}); },
         .method = "POST",
         .path = "/m25/pass_order/",
         .body = R"({"hdr":{"amount":15000.0,"bill_no":"B01-0307-0042"}})",
         .timeout = 45s},
        {.name = "passOrderInquiry",
         .call = [](ApiService& a) { return a.passOrderInquiry(seed::passOrderId); },
         .method = "POST",
         .path = "/m25/pass_inquiry/",
         .body = R"({"hdr":{"order_id":"PASS-20250307-0001"}})",
         .timeout = 45s},
        {.name = "passCancelOrder",
         .call = [](ApiService& a) { return a.passCancelOrder(seed::passOrderId); },
         .method = "POST",
         .path = "/m25/pass_cancel/",
         .body = R"({"hdr":{"order_id":"PASS-20250307-0001"}})",
         .timeout = 45s},
        {.name = "passVoidOrder of an unknown order",
         .call = [](ApiService& a) { return a.passVoidOrder(QStringLiteral("PASS-0000")); },
         .method = "POST",
         .path = "/m25/pass_void/",
         .body = R"({"hdr":{"order_id":"PASS-0000"}})",
         .timeout = 45s,
         .succeeds = false},
    };
    runCases(cases);
}

TEST_F(ApiServicePaymentsTest, TheCallersLoanFilterStaysAsItWas)
{
    // Both keys are ones the facade sets itself, so a write through to the caller's object would
    // show up in the comparison below.
    const Json filter{{"brc", "X99"}, {"invoice_type", "out_invoice"}};
    const Json before = filter;
    const GenericResponse r = runTask(api->getLoanList(filter, QStringLiteral("12")));
    EXPECT_TRUE(r.success) << r.body.toStdString();
    EXPECT_EQ(filter, before);
    // Proves that the override did happen: the request carries "in_invoice" although the filter
    // said "out_invoice", so the unchanged filter is not just the result of nothing being
    // replaced.
    EXPECT_EQ(fake::hdrOf(onlyRequest(backend))["invoice_type"], "in_invoice");
}

// An inquiry repeats the same body for the same order, whereas create, cancel and void change
// something and must go without the header.
TEST_F(ApiServicePaymentsTest, OnlyThePassInquirySkipsTheDuplicateCheck)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<GenericResponse>(ApiService&)> call;
        bool skipsDuplicates;
    };
    // The rows share one backend and run in this order, so the seeded order is inquired, then
    // cancelled, then voided, and each step is expected to succeed.
    const Case cases[] = {
        {"inquiry", [](ApiService& a) { return a.passOrderInquiry(seed::passOrderId); }, true},
        {"cancel", [](ApiService& a) { return a.passCancelOrder(seed::passOrderId); }, false},
        {"void", [](ApiService& a) { return a.passVoidOrder(seed::passOrderId); }, false},
        {"create", [](ApiService& a) { return a.passCreateOrder(Json{{"amount", 15000.0}}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, onlyRequest would also see the requests of the earlier rows.
        backend.clearRequests();
        const GenericResponse r = runTask(c.call(*api));
        EXPECT_TRUE(r.success) << r.body.toStdString();
        const fake::RecordedRequest sent = onlyRequest(backend);
        expectHeaderSet(sent, HeaderType::user);
        if (c.skipsDuplicates)
            EXPECT_EQ(sent.header(kSkipDuplicate), "true");
        else
            EXPECT_FALSE(sent.headers.contains(kSkipDuplicate));
    }
}

TEST_F(ApiServicePaymentsTest, APassInquiryGoesOnAfterItsFacadeIsGone)
{
    // A dialog's own facade, the only owner of its HTTP service, is destroyed while the
    // inquiry waits for its header set: the back-office renews the expired token late.
    auto ownHttp = std::make_shared<HttpService>();
    // A weak pointer watches the service without keeping it alive.
    const std::weak_ptr<HttpService> watched = ownHttp;
    // The move leaves the test without a share of its own; a copy would keep the service alive and
    // make the last check fail.
    auto facade = std::make_unique<ApiService>(std::move(ownHttp), getIt.find<StorageService>());
    fake::Reply lateToken = fake::Reply::json(
        R"({"access_token":"late-Zq8r","refresh_token":"refresh-late","token_type":"Bearer","expires_in":36000})");
    // The delay keeps the inquiry suspended long enough for the facade to be destroyed in the
    // middle of it.
    lateToken.delay = 300ms;
    backend.overrideReply("POST", QStringLiteral("/oauth2/token/"), lateToken, 1);
    backend.overrideReply("POST", QStringLiteral("/m25/pass_inquiry/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{"status":"paid"}})"), 1);
    clock.setNow(DateTime::local(2025, 3, 8, 10, 0, 0)); // past the stored token's life time

    // QCoro tasks start at once, so the token request leaves before anything awaits the inquiry.
    auto inquiry = facade->passOrderInquiry(seed::passOrderId);
    // The first request is the token grant. Destroying the facade before it arrives would not
    // prove that the inquiry was already under way.
    ASSERT_TRUE(waitForRequests(backend, 1));
    facade.reset();
    EXPECT_FALSE(watched.expired()) << "the inquiry holds the HTTP service";
    // Runs the event loop until the delayed reply has been handled; the limit of 5 seconds is far
    // above the delay of 300 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inquiry.isReady(); }, 5000));
    // The task is moved because a QCoro task cannot be copied.
    const GenericResponse r = runTask(std::move(inquiry));
    EXPECT_TRUE(r.success) << r.body.toStdString();
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QStringLiteral("/m25/pass_inquiry/"));
    ASSERT_EQ(sent.size(), 1);
    // The late token shows that the inquiry took the renewed header set after its facade was gone,
    // and not the expired token.
    EXPECT_EQ(sent.first().header("authorization"), "Bearer  late-Zq8r");
    EXPECT_EQ(sent.first().header(kSkipDuplicate), "true");
    EXPECT_TRUE(watched.expired()) << "and lets it go once it ended";
}
