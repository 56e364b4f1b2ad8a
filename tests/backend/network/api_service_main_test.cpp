// The facade's main road: pairing and access token, master-data sync, POS users and shifts,
// returns, discounts and promotions.
#include "api_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Runs the calls a till makes from pairing to discounts and checks both the requests and the
// replies. A large table goes through runCases; the other tests change one condition at a time,
// such as a stored setting, the clock, the credentials, the network state or the size of a reply.
// The facade reads the settings when a call is made, so storeConfig has to come before the call it
// should affect. Recorded requests pile up in the backend, which is why a test clears them before
// it asks for the one request of a further call.
class ApiServiceMainTest : public ApiFixture {};

// Serves both as the expected text inside the discount bodies and as the source of lines(), so the
// two cannot drift apart.
const QString kLines = QStringLiteral(R"([{"product_id":1001,"qty":2.0,"price_unit":1500.0},{"product_id":1002,"qty":1.0,"price_unit":3200.5}])");

// Parsing into ordered_json keeps the key order, and 2.0 or 1500.0 stay floating-point numbers, so
// a compact dump gives kLines back unchanged.
Json lines()
{
    return Json::parse(kLines.toStdString());
}

} // namespace

// Several operations share a path and differ in the body or query. getCategories sends its filter
// flat while getInventorItemCategoryList wraps it in "hdr", and the server list is the user list
// with a user_level added.
TEST_F(ApiServiceMainTest, EveryOperationSendsItsOneRequest)
{
    // Text, not a number, as the query must repeat it digit for digit. Cases that do not name it
    // run without a stored download time.
    const Value stored(QStringLiteral("1741330000.123"));
    // The two sync calls treat the stored time differently. syncStart sends ldd for an incremental
    // start with a time that is not empty; a full start ignores the stored time, and an empty one
    // counts as none. syncEnd without a stored time still sends the parameter, as an empty ldd. In
    // the discount cases an empty customer drops customer_id, whereas a missing branch code goes
    // out as null. Their date_order is not passed by the caller but taken from the clock.
    const ApiCase cases[] = {
        {.name = "initialSeq",
         .call = [](ApiService& a) { return a.initialSeq(seed::connectionKey); },
         .method = "POST",
         .path = "/b01/pos/initial_sequence/",
         .headers = HeaderType::initial,
         .body = R"({"hdr":{"initial_seq_token":"ZRV-7Q4M-2K9D-B01"}})",
         .timeout = 45s},
        {.name = "initialSeq with an unknown key",
         .call = [](ApiService& a) { return a.initialSeq(QStringLiteral("ZRV-0000")); },
         .method = "POST",
         .path = "/b01/pos/initial_sequence/",
         .headers = HeaderType::initial,
         .body = R"({"hdr":{"initial_seq_token":"ZRV-0000"}})",
         .timeout = 45s,
         .succeeds = false},
        {.name = "fetchInfos",
         .call = [](ApiService& a) { return a.fetchInfos(); },
         .method = "GET",
         .path = "/m25_new/inventory_pos_info/",
         .timeout = 30s},
        {.name = "insertUlvamarkTerminalLink",
         .call = [](ApiService& a) {
             // The three values are strings, so naming the fields keeps them from being swapped
             // unnoticed. The terminal id stays text and is quoted in the body although it
             // consists of digits.
             return a.insertUlvamarkTerminalLink({.terminalId = "13052877", .terminalName = "Номин Трейд", .merchantId = "MRC-0042"});
         },
         .method = "POST",
         .path = "/m25_new/pos_ulvamark_terminal_id_insert/",
         .body = R"({"hdr":{"terminal_id":"13052877","terminal_name":"Номин Трейд","merchant_id":"MRC-0042"}})",
         .timeout = 45s},
        {.name = "syncStart incremental with a stored time",
         .call = [](ApiService& a) { return a.syncStart(); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_start/",
         .query = QueryPairs{{"ldd", "1741330000.123"}},
         .timeout = 30s,
         .storedLastDateTime = stored},
        {.name = "syncStart full with a stored time",
         .call = [](ApiService& a) { return a.syncStart(SyncScope::full); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_start/",
         .timeout = 30s,
         .storedLastDateTime = stored},
        {.name = "syncStart incremental without a stored time",
         .call = [](ApiService& a) { return a.syncStart(SyncScope::incremental); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_start/",
         .timeout = 30s},
        {.name = "syncStart incremental with an empty stored time",
         .call = [](ApiService& a) { return a.syncStart(); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_start/",
         .timeout = 30s,
         .storedLastDateTime = Value(QString())},
        {.name = "syncEnd with a stored time",
         .call = [](ApiService& a) { return a.syncEnd(); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_end/",
         .query = QueryPairs{{"ldd", "1741330000.123"}},
         .timeout = 30s,
         .storedLastDateTime = stored},
        {.name = "syncEnd without a stored time",
         .call = [](ApiService& a) { return a.syncEnd(); },
         .method = "GET",
         .path = "/m25_new/v2/inventory_pos_sync_end/",
         .query = QueryPairs{{"ldd", ""}},
         .timeout = 30s},
        {.name = "getBankLists",
         .call = [](ApiService& a) { return a.getBankLists(); },
         .method = "GET",
         .path = "/b01/bank_list/",
         .timeout = 30s},
        {.name = "getCategories",
         .call = [](ApiService& a) { return a.getCategories(); },
         .method = "POST",
         .path = "/m20/public_inventory_item_category_list_new/",
         .body = R"({"vat_type":"all"})",
         .timeout = 45s},
        {.name = "getInventorItemCategoryList with a time",
         .call = [](ApiService& a) { return a.getInventorItemCategoryList("has_vat", QStringLiteral("1741330000.123")); },
         .method = "POST",
         .path = "/m20/public_inventory_item_category_list_new/",
         .body = R"({"hdr":{"vat_type":"has_vat","ldd":"1741330000.123"}})",
         .timeout = 45s},
        {.name = "getInventorItemCategoryList with an empty time",
         .call = [](ApiService& a) { return a.getInventorItemCategoryList("vat_free", QString()); },
         .method = "POST",
         .path = "/m20/public_inventory_item_category_list_new/",
         .body = R"({"hdr":{"vat_type":"vat_free"}})",
         .timeout = 45s},
        {.name = "getInventorItemCategoryList without a time",
         .call = [](ApiService& a) { return a.getInventorItemCategoryList("vat_zero"); },
         .method = "POST",
         .path = "/m20/public_inventory_item_category_list_new/",
         .body = R"({"hdr":{"vat_type":"vat_zero"}})",
         .timeout = 45s},
        {.name = "fetchInventoryPosUser",
         .call = [](ApiService& a) { return a.fetchInventoryPosUser(); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_user_list/",
         .timeout = 45s},
        {.name = "fetchInventoryPosServer",
         .call = [](ApiService& a) { return a.fetchInventoryPosServer(); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_user_list/",
         .body = R"({"hdr":{"user_level":"server"}})",
         .timeout = 45s},
        {.name = "startShift",
         .call = [](ApiService& a) { return a.startShift(); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_shift_start/",
         .body = "{}",
         .timeout = 45s},
        {.name = "checkShiftSessionStatus",
         .call = [](ApiService& a) { return a.checkShiftSessionStatus(); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_shift_session_status/",
         .body = "{}",
         .timeout = 45s},
        {.name = "changePosShift",
         .call = [](ApiService& a) { return a.changePosShift(3, "2025-03-07"); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_shift_change_sync/",
         .body = R"({"hdr":{"shift_index":3,"shift_date":"2025-03-07"}})",
         .timeout = 45s},
        {.name = "shiftIndexGet",
         .call = [](ApiService& a) { return a.shiftIndexGet("2025-03-07"); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_shift_list/",
         .body = R"({"hdr":{"shift_date":"2025-03-07"}})",
         .timeout = 45s},
        {.name = "returnTransaction with an invoice",
         .call = [](ApiService& a) { return a.returnTransaction(seed::returnCode, seed::returnInvoiceId); },
         .method = "GET",
         .path = "/m25_new/inventory_pos_transaction_return/",
         .query = QueryPairs{{"return_code", seed::returnCode}, {"invoice_id", seed::returnInvoiceId}},
         .timeout = 30s},
        {.name = "returnTransaction with an empty invoice",
         .call = [](ApiService& a) { return a.returnTransaction(seed::returnCode, QString()); },
         .method = "GET",
         .path = "/m25_new/inventory_pos_transaction_return/",
         .query = QueryPairs{{"return_code", seed::returnCode}},
         .timeout = 30s},
        {.name = "returnTransaction of an unknown sale",
         .call = [](ApiService& a) { return a.returnTransaction("B01 0307"); },
         .method = "GET",
         .path = "/m25_new/inventory_pos_transaction_return/",
         .query = QueryPairs{{"return_code", "B01 0307"}},
         .timeout = 30s,
         .succeeds = false},
        {.name = "returnTransactionCheck",
         .call = [](ApiService& a) { return a.returnTransactionCheck(seed::returnCode); },
         .method = "GET",
         .path = "/m25_new/inventory_pos_transaction_return_check/",
         .query = QueryPairs{{"return_code", seed::returnCode}},
         .timeout = 30s},
        {.name = "computeDiscountPromotion with a customer",
         .call = [](ApiService& a) { return a.computeDiscountPromotion(lines(), "12", "2001"); },
         .method = "POST",
         .path = "/m25_new/compute_discount_promotion/",
         .body = R"({"hdr":{"brc":"B01","date_order":"2025-03-07","location_id":"12","available_on_pos":true,"order_lines":)" + kLines
             + R"(,"customer_id":"2001"}})",
         .timeout = 45s},
        {.name = "computeDiscountPromotion without a customer or branch code",
         .call = [](ApiService& a) { return a.computeDiscountPromotion(lines(), "12", QString()); },
         .method = "POST",
         .path = "/m25_new/compute_discount_promotion/",
         .body = R"({"hdr":{"brc":null,"date_order":"2025-03-07","location_id":"12","available_on_pos":true,"order_lines":)" + kLines
             + "}}",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "discountList",
         .call = [](ApiService& a) { return a.discountList(); },
         .method = "POST",
         .path = "/m25_new/sale_discount_promotion_list/",
         .body = R"({"hdr":{"brc":"B01"}})",
         .timeout = 45s},
        {.name = "discountList without a branch code",
         .call = [](ApiService& a) { return a.discountList(); },
         .method = "POST",
         .path = "/m25_new/sale_discount_promotion_list/",
         .body = R"({"hdr":{"brc":null}})",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "discountDetail",
         .call = [](ApiService& a) { return a.discountDetail(seed::discountId); },
         .method = "POST",
         .path = "/m25_new/sale_discount_promotion_get_by_id/",
         .body = R"({"hdr":{"brc":"B01","discount_id":"7"}})",
         .timeout = 45s},
    };
    // An empty invoice leaves invoice_id out of the return query instead of sending it empty,
    // unlike the ldd of syncEnd.
    runCases(cases);
}

TEST_F(ApiServiceMainTest, StoredValuesOfOtherKindsGoOutAsTheirText)
{
    // The last download time as the sync end hands it over: a number.
    storeConfig(SettingsKey::lastDateTime, Value(1741330000.5));
    // syncEnd sends the stored number as query text, which must keep its digits: 1741330000.5 and
    // not a rounded form such as 1.74133e+09.
    runTask(api->syncEnd());
    EXPECT_EQ(onlyRequest(backend).query.queryItemValue("ldd"), QStringLiteral("1741330000.5"));

    // A branch code stored as a number is sent as stored.
    storeConfig(SettingsKey::brcCode, Value(qint64(101)));
    // Without this the syncEnd request would still be recorded and the next onlyRequest would find
    // two.
    backend.clearRequests();
    runTask(api->discountList());
    // In a JSON body the stored number stays a number, 101 without quotes; text is needed just in
    // the query.
    EXPECT_EQ(onlyRequest(backend).body, QByteArray(R"({"hdr":{"brc":101}})"));
}

TEST_F(ApiServiceMainTest, QueryValuesArePercentEncoded)
{
    // The value holds the characters that would split a query: "&" and "=" would start a second
    // parameter, and "#" would end the query.
    storeConfig(SettingsKey::lastDateTime, Value(QStringLiteral("2025-03-07 09:30:00&page=9#x")));
    runTask(api->syncStart());
    fake::RecordedRequest sent = onlyRequest(backend);
    // Compares the decoded pairs. Had "&" gone out unescaped, there would be a second pair, page
    // with the value 9. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(queryOf(sent), (QueryPairs{{"ldd", "2025-03-07 09:30:00&page=9#x"}})) << "one value, nothing injected";
    // Checks the text as sent: the blank is %20 and the colon %3A. The return queries in the next
    // test write a blank as "+" instead.
    EXPECT_EQ(sent.query.query(QUrl::FullyEncoded), QStringLiteral("ldd=2025-03-07%2009%3A30%3A00%26page%3D9%23x"));

    backend.clearRequests();
    runTask(api->syncEnd());
    EXPECT_EQ(queryOf(onlyRequest(backend)), (QueryPairs{{"ldd", "2025-03-07 09:30:00&page=9#x"}}));
}

TEST_F(ApiServiceMainTest, AReturnCodeTravelsAsAnHtmlFormQuery)
{
    // A blank becomes "+", "&" and "+" are escaped: the code arrives whole and the sale is found.
    const GenericResponse r = runTask(api->returnTransaction(seed::returnCode, QStringLiteral("INV/2025 &1")));
    const fake::RecordedRequest sent = onlyRequest(backend);
    // The code "B01 0307&A+0042" becomes B01+0307%26A%2B0042. Its own plus sign has to be escaped
    // as %2B, since a form decoder reads a bare "+" as a blank and the sale would not be found.
    EXPECT_EQ(sent.query.query(QUrl::FullyEncoded),
              QStringLiteral("return_code=B01+0307%26A%2B0042&invoice_id=INV%2F2025+%261"));
    ASSERT_TRUE(r.success) << r.body.toStdString();
    // The reply repeats the values as the back-office decoded them, so equality here proves the
    // round trip and not just the spelling of the query.
    EXPECT_EQ(r.ret.value("return_code", ""), seed::returnCode.toStdString());
    EXPECT_EQ(r.ret.value("invoice_id", ""), "INV/2025 &1");

    backend.clearRequests();
    const GenericResponse check = runTask(api->returnTransactionCheck(seed::returnCode));
    EXPECT_TRUE(check.success);
    // The default false makes a reply without the key fail.
    EXPECT_EQ(check.ret.value("is_returnable", false), true);
}

TEST_F(ApiServiceMainTest, TheDiscountDateIsTheLocalDateWhenTheRequestIsMade)
{
    // One second before midnight, so that a small step changes the date. The time is built as
    // local time because the date sent is the local one.
    clock.setNow(DateTime::local(2025, 3, 7, 23, 59, 59));
    grantToken();
    // An empty cart is enough here, as this call is made for its date alone.
    runTask(api->computeDiscountPromotion(Json::array(), "12", QString()));
    EXPECT_EQ(Json::parse(onlyRequest(backend).body.toStdString())["hdr"]["date_order"], "2025-03-07");

    // 23:59:59 plus two seconds is 00:00:01 on 8 March. A date kept from the first call would
    // still read 2025-03-07.
    clock.advance(2s);
    backend.clearRequests();
    const GenericResponse r = runTask(api->computeDiscountPromotion(lines(), "12", QString()));
    EXPECT_EQ(Json::parse(onlyRequest(backend).body.toStdString())["hdr"]["date_order"], "2025-03-08")
        << "a cart recalculated after midnight sends the new date";
    ASSERT_TRUE(r.success) << r.body.toStdString();
    // The first line is 2.0 pieces at 1500.0, together 3000.0, and the fake answers a discount of
    // 300.0 on it. This needs the call with lines(), as the empty cart has no first line to read.
    EXPECT_EQ(r.ret["data"]["order_line"][0]["discount_amount"], 300.0) << "the back-office prices the lines it received";
}

TEST_F(ApiServiceMainTest, TheAccessTokenComesFromThePasswordGrantWithThePairingCredentials)
{
    storeConfig(SettingsKey::authUser, Value(seed::pairedUser));
    storeConfig(SettingsKey::authPass, Value(seed::pairedPassword));
    // Takes no arguments: the user name and password come from the two settings stored just
    // before.
    const GenericResponse granted = runTask(api->fetchAccessToken());
    ASSERT_TRUE(granted.success) << granted.body.toStdString();
    QList<QUrlQuery> grants = backend.tokens().grants();
    // Stops the test before grants[0] is read from a list that may be empty.
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].queryItemValue("grant_type"), QStringLiteral("password"));
    // FullyDecoded is asked for because the default form of queryItemValue may leave some
    // characters percent-encoded, and the comparison would then depend on the characters in the
    // credentials.
    EXPECT_EQ(grants[0].queryItemValue("username", QUrl::FullyDecoded), seed::pairedUser);
    EXPECT_EQ(grants[0].queryItemValue("password", QUrl::FullyDecoded), seed::pairedPassword);
    // The caller does not have to store the token: after a successful grant the shared HTTP
    // service already holds the one issued last.
    EXPECT_EQ(sharedHttp->storedToken()->accessToken, backend.tokens().lastAccessToken());

    // Missing credentials are sent as the text "null"; a refused grant comes back failed.
    storeConfig(SettingsKey::authUser, std::nullopt);
    storeConfig(SettingsKey::authPass, std::nullopt);
    // Registers the paired account, so the pair null/null sent next matches no known account and
    // is refused. The first grant above was made before this step.
    backend.tokens().addAccount(seed::pairedUser, seed::pairedPassword);
    const GenericResponse refused = runTask(api->fetchAccessToken());
    EXPECT_FALSE(refused.success);
    // The list is a copy taken earlier and does not grow, so it has to be fetched again to see the
    // second grant.
    grants = backend.tokens().grants();
    ASSERT_EQ(grants.size(), 2);
    // A missing setting does not stop the call or send an empty field. The four letters go out as
    // if they were a user name, and the refusal comes from the server.
    EXPECT_EQ(grants[1].queryItemValue("username"), QStringLiteral("null"));
    EXPECT_EQ(grants[1].queryItemValue("password"), QStringLiteral("null"));
}

TEST_F(ApiServiceMainTest, RepliesReachTheCallerAsThePipelineMadeThem)
{
    // The seeded data as the callers read it.
    const GenericResponse paired = runTask(api->initialSeq(seed::connectionKey));
    // ret holds std::string values, hence the conversion of the seeded QString.
    EXPECT_EQ(paired.ret.value("auth_user", ""), seed::pairedUser.toStdString());
    EXPECT_EQ(paired.ret.value("brc", ""), "B01");
    const GenericResponse banks = runTask(api->getBankLists());
    EXPECT_EQ(banks.ret["list"].size(), 4u);
    const GenericResponse categories = runTask(api->getCategories());
    // Both category calls use the same path but answer under different keys: six entries in
    // "categories" here, and the four with has_vat in "data" below.
    EXPECT_EQ(categories.ret["categories"].size(), 6u);
    const GenericResponse hasVat = runTask(api->getInventorItemCategoryList("has_vat"));
    EXPECT_EQ(hasVat.ret["data"].size(), 4u);
    const GenericResponse waiters = runTask(api->fetchInventoryPosServer());
    // Exactly one entry is required before [0] is read. It is one of the three users that the
    // unfiltered list returns further down.
    ASSERT_EQ(waiters.ret["data"].size(), 1u);
    EXPECT_EQ(waiters.ret["data"][0]["user_level"], "server");
    EXPECT_EQ(runTask(api->fetchInventoryPosUser()).ret["data"].size(), 3u);
    const GenericResponse session = runTask(api->checkShiftSessionStatus());
    EXPECT_EQ(session.ret.value("session_id", 0), 41);
    // Without a stored time the incremental start would send no ldd, the same request as a full
    // one, and the two counts of 12 and 2400 could not be told apart.
    storeConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1741330000.123")));
    const GenericResponse changes = runTask(api->syncStart());
    EXPECT_EQ(changes.ret["item"]["sync_item_count"], 12) << "an incremental start counts the changes only";
    EXPECT_EQ(runTask(api->syncStart(SyncScope::full)).ret["item"]["sync_item_count"], 2400);

    // Failures: a refused key, a 401 after every renewal, offline.
    const GenericResponse refused = runTask(api->initialSeq(QStringLiteral("nope")));
    EXPECT_FALSE(refused.success);
    // The text comes from the back-office's reply; value_or covers a message without a body, which
    // then fails the comparison.
    EXPECT_EQ(refused.msg->body.value_or(QString()), QStringLiteral("Connection key not found"));
    // The reply stays in force for the repeated requests too, so no renewal of the token can help
    // and the call has to end with the 401.
    backend.overrideReply("GET", QStringLiteral("/b01/bank_list/"), fake::Reply::json(R"({"detail":"x"})", 401));
    backend.clearRequests();
    const GenericResponse unauthorised = runTask(api->getBankLists());
    EXPECT_FALSE(unauthorised.success);
    EXPECT_EQ(unauthorised.httpStatusCode, 401);
    // The first request and three resends make four. A retry loop in the facade on top of that
    // would raise the number.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/b01/bank_list/")).size(), 4) << "the pipeline's resends, none of the facade's";
    // The replaced bank list reply is removed before the next check, which is about the network
    // state.
    backend.clearOverrides();
    // An empty report means there is no network. It comes last because it stays in effect for
    // whatever follows in this test.
    network.report({});
    backend.clearRequests();
    const GenericResponse offline = runTask(api->fetchInfos());
    EXPECT_FALSE(offline.success);
    EXPECT_EQ(offline.msg->body.value_or(QString()), HttpService::offlineMessage());
    // Offline, the call fails before anything is sent, so the message is the client's own.
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ApiServiceMainTest, TwoInstancesBuiltAtDifferentTimesSendTheSameRequests)
{
    storeConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1741330000.123")));
    // Built while the old download time and the fixture's own branch code are still stored. If the
    // constructor copied settings, this instance would go on sending them.
    ApiService early;
    storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B02")));
    storeConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1741339999.0")));
    // Built after the change and given the HTTP service explicitly, where `early` uses the default
    // constructor. Both ways must lead to the same requests.
    ApiService late(sharedHttp);

    // The fixture's own instance is the third one and was also created before the settings
    // changed.
    for (ApiService* instance : {&early, &late, api.get()}) {
        backend.clearRequests();
        runTask(instance->discountDetail(seed::discountId));
        runTask(instance->syncStart());
        const QList<fake::RecordedRequest> sent = backend.requests();
        // Checked before indexing; the requests are recorded in the order of the calls, so [0] is
        // the discount detail and [1] the sync start.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0].body, QByteArray(R"({"hdr":{"brc":"B02","discount_id":"7"}})")) << "read at the call, not cached";
        EXPECT_EQ(sent[1].query.queryItemValue("ldd"), QStringLiteral("1741339999.0"));
    }
}

TEST_F(ApiServiceMainTest, ListsAndReportsMayAnswerMoreThanTheOtherOperations)
{
    // Five megabytes: more than a record or a short list takes, within what a list may.
    const QByteArray head = R"({"status_code":"ok","ret":{"data":[],"junk":")";
    // 5 * 1024 * 1024 is 5,242,880 filler characters between a valid head and tail. The reply is
    // well-formed and says "ok", so its size is the one reason left to refuse it.
    const QByteArray reply = head + QByteArray(5 * 1024 * 1024, 'j') + R"("}})";
    struct Case {
        const char* name;
        std::function<QCoro::Task<GenericResponse>(ApiService&)> call;
        QString path;
        // Whether a reply of this size is accepted by the operation.
        bool taken;
    };
    // Two operations from each side of the limit: the users and the POS information refuse the
    // reply, the customers and the shift report take it.
    const Case cases[] = {
        {"the users", [](ApiService& a) { return a.fetchInventoryPosUser(); },
         QStringLiteral("/m25_new/inventory_pos_user_list/"), false},
        {"the POS information", [](ApiService& a) { return a.fetchInfos(); }, QStringLiteral("/m25_new/inventory_pos_info/"),
         false},
        {"the customers", [](ApiService& a) { return a.customerList(CustomerFilter::all); },
         QStringLiteral("/b10/pos/customer_list/"), true},
        {"the shift report", [](ApiService& a) { return a.getPosShiftReport(QStringLiteral("2025-03-07"), 1); },
         QStringLiteral("/m25_new/v2/inventory_pos_shift_report/"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "*" matches any method, as the paths in the table are not all requested with the same
        // one.
        backend.overrideReply("*", c.path, fake::Reply::json(reply), 1);
        const GenericResponse r = runTask(c.call(*api));
        EXPECT_EQ(r.success, c.taken);
        if (!c.taken) {
            // The message must exist before its code is read. The code 505 is the client's, since
            // the reply itself reports no error.
            ASSERT_TRUE(r.msg);
            EXPECT_EQ(r.msg->code, QStringLiteral("505"));
        }
    }
}
