// The facade's catalogue writes, code suggestions, stock QR check and floor plan.
#include "api_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Holds ApiService's catalogue and floor-plan calls against the requests they must produce. The
// first test hands a table of calls, with the expected method, path, body and timeout, to
// runCases. The later tests run single calls through runTask and read the recorded request with
// onlyRequest(backend) or look at the reply. The backend keeps what earlier calls did to it, so a
// table deleted in one step is gone in the next, and the order of the steps is part of the test.
class ApiServiceCatalogueTest : public ApiFixture {};

// The key order here is part of the expected result: ordered_json keeps insertion order, so these
// keys must stay in step with the text of `item` in the first test.
Json product()
{
    return Json{{"name", "Сүү 1л"}, {"barcode", "8650012345678"}, {"sale_price", 4500.0}, {"category_id", 12}};
}

// Builds the floor-plan payload for a single table. Without a pk it describes a new table, as
// addTab needs; with one it names the table that putTab changes.
Json table(std::optional<int> pk)
{
    // The doubles carry a decimal point so that they are written as 120.0 and not 120, and nullptr
    // becomes a JSON null rather than a missing key.
    Json t{{"sector", 41}, {"name", "Ширээ 5"}, {"x_position", 120.0}, {"y_position", 80.5}, {"chair", 4},
           {"width", 100.0}, {"height", 100.0}, {"shape", "circle"}, {"rotation", 0.0}, {"table_type", "normal"},
           {"inventory_item_id", nullptr}, {"time_rate", 0.0}};
    // A new key goes to the end of an ordered_json object, so table(501) ends in
    // "time_rate":0.0,"pk":501.
    if (pk)
        t["pk"] = *pk;
    // Json::array spells out that the value is a list of one, since compilers differ in how they
    // read bare braces around a single JSON value.
    return Json{{"tabs", Json::array({t})}};
}

// Gives the compact dump, without spaces and in key order. The addTab and putTab cases build their
// expected bodies with it from the map they send, so they check the "hdr" wrapping and not the
// spelling of the table's own keys.
QString text(const Json& json)
{
    return QString::fromStdString(json.dump());
}

} // namespace

// The order of the cases matters. putTab changes table 501 while it still exists, the first
// deleteTab removes it, and the same call is then repeated and must fail. Sector 41 is likewise
// edited before it is deleted.
TEST_F(ApiServiceCatalogueTest, EveryOperationSendsItsOneRequest)
{
    // The product's fields without the surrounding braces, so that a case can append what the
    // facade adds: first brc, then item_id as a string for an edit.
    const QString item = R"("name":"Сүү 1л","barcode":"8650012345678","sale_price":4500.0,"category_id":12)";
    // A case without storedBrc expects the code B01 where the operation sends one. With nothing
    // stored, addProduct sends "brc":null but stockQrStockCheck sends "brc":"", and both are
    // refused. The table and sector operations send no branch code. The timeouts follow the
    // method, 45 s for POST and 30 s for GET and DELETE, except for putTab with its 3 s.
    const ApiCase cases[] = {
        {.name = "addProduct",
         .call = [](ApiService& a) { return a.addProduct(product()); },
         .method = "POST",
         .path = "/m25_new/item_insert/",
         .body = "{\"hdr\":{" + item + ",\"brc\":\"B01\"}}",
         .timeout = 45s},
        {.name = "addProduct without a branch code",
         .call = [](ApiService& a) { return a.addProduct(product()); },
         .method = "POST",
         .path = "/m25_new/item_insert/",
         .body = "{\"hdr\":{" + item + ",\"brc\":null}}",
         .timeout = 45s,
         .storedBrc = std::nullopt,
         .succeeds = false},
        {.name = "editProduct",
         .call = [](ApiService& a) { return a.editProduct(seed::productId, product()); },
         .method = "POST",
         .path = "/m25_new/item_edit/",
         .body = "{\"hdr\":{" + item + ",\"brc\":\"B01\",\"item_id\":\"1001\"}}",
         .timeout = 45s},
        // Below the generated catalogue's pks (from 100000), which the fake accepts edits of.
        {.name = "editProduct of an unknown product",
         .call = [](ApiService& a) { return a.editProduct("99", product()); },
         .method = "POST",
         .path = "/m25_new/item_edit/",
         .body = "{\"hdr\":{" + item + ",\"brc\":\"B01\",\"item_id\":\"99\"}}",
         .timeout = 45s,
         .succeeds = false},
        {.name = "addCategory",
         .call = [](ApiService& a) { return a.addCategory(Json{{"name", "Хүнс"}, {"parent_id", nullptr}}); },
         .method = "POST",
         .path = "/m25_new/item_category_insert/",
         .body = R"({"hdr":{"name":"Хүнс","parent_id":null,"brc":"B01"}})",
         .timeout = 45s},
        {.name = "addCategory without a name",
         .call = [](ApiService& a) { return a.addCategory(Json::object()); },
         .method = "POST",
         .path = "/m25_new/item_category_insert/",
         .body = R"({"hdr":{"brc":"B01"}})",
         .timeout = 45s,
         .succeeds = false},
        {.name = "editCategory",
         .call = [](ApiService& a) { return a.editCategory(seed::categoryId, Json{{"name", "Ундаа, шүүс"}}); },
         .method = "POST",
         .path = "/m25_new/item_category_edit/",
         .body = R"({"hdr":{"name":"Ундаа, шүүс","brc":"B01","category_id":"12"}})",
         .timeout = 45s},
        {.name = "addUom",
         .call = [](ApiService& a) { return a.addUom(Json{{"name", "кг"}, {"factor", 1.0}}); },
         .method = "POST",
         .path = "/m25_new/item_uom_insert/",
         .body = R"({"hdr":{"name":"кг","factor":1.0,"brc":"B01"}})",
         .timeout = 45s},
        {.name = "editUom",
         .call = [](ApiService& a) { return a.editUom(seed::unitId, Json{{"name", "ширхэг"}, {"ratio", 1.0}}); },
         .method = "POST",
         .path = "/m25_new/item_uom_edit/",
         .body = R"({"hdr":{"name":"ширхэг","ratio":1.0,"brc":"B01","uom_id":"3"}})",
         .timeout = 45s},
        {.name = "getB10SuggestCode ITE",
         .call = [](ApiService& a) { return a.getB10SuggestCode("ITE"); },
         .method = "GET",
         .path = "/b10/suggest_code/ITE/",
         .timeout = 30s},
        {.name = "getB10SuggestCode customer_code",
         .call = [](ApiService& a) { return a.getB10SuggestCode("customer_code"); },
         .method = "GET",
         .path = "/b10/suggest_code/customer_code/",
         .timeout = 30s},
        {.name = "stockQrStockCheck",
         .call = [](ApiService& a) { return a.stockQrStockCheck(seed::stockQr); },
         .method = "POST",
         .path = "/m25_new/tank_stock_qr_check/",
         .body = R"({"hdr":{"stock_qr":"TANK-92-0001","brc":"B01"}})",
         .timeout = 45s},
        {.name = "stockQrStockCheck without a branch code",
         .call = [](ApiService& a) { return a.stockQrStockCheck(seed::stockQr); },
         .method = "POST",
         .path = "/m25_new/tank_stock_qr_check/",
         .body = R"({"hdr":{"stock_qr":"TANK-92-0001","brc":""}})",
         .timeout = 45s,
         .storedBrc = std::nullopt,
         .succeeds = false},
        {.name = "addTab",
         .call = [](ApiService& a) { return a.addTab(table(std::nullopt)); },
         .method = "POST",
         .path = "/m25_new/pos_tab_insert/",
         .body = "{\"hdr\":" + text(table(std::nullopt)) + "}",
         .timeout = 45s},
        {.name = "putTab",
         .call = [](ApiService& a) { return a.putTab(table(501)); },
         .method = "PUT",
         .path = "/m25_new/pos_tab_insert/",
         .body = "{\"hdr\":" + text(table(501)) + "}",
         .timeout = 3s},
        {.name = "deleteTab",
         .call = [](ApiService& a) { return a.deleteTab(seed::tableId); },
         .method = "DELETE",
         .path = "/m25_new/pos_tab_view/501/",
         .timeout = 30s},
        {.name = "deleteTab of a deleted table",
         .call = [](ApiService& a) { return a.deleteTab(seed::tableId); },
         .method = "DELETE",
         .path = "/m25_new/pos_tab_view/501/",
         .timeout = 30s,
         .succeeds = false},
        {.name = "addSector",
         .call = [](ApiService& a) { return a.addSector(Json{{"name", "Дээд давхар"}}); },
         .method = "POST",
         .path = "/m25_new/pos_sector_insert/",
         .body = R"({"hdr":{"name":"Дээд давхар"}})",
         .timeout = 45s},
        {.name = "editSector",
         .call = [](ApiService& a) { return a.editSector(seed::hallId, "VIP заал"); },
         .method = "POST",
         .path = "/m25_new/pos_sector_view/41/",
         .body = R"({"hdr":{"name":"VIP заал"}})",
         .timeout = 45s},
        {.name = "deleteSector",
         .call = [](ApiService& a) { return a.deleteSector(seed::hallId); },
         .method = "DELETE",
         .path = "/m25_new/pos_sector_view/41/",
         .timeout = 30s},
    };
    runCases(cases);
}

TEST_F(ApiServiceCatalogueTest, AWriteSetsTheFacadeKeysOnACopyOfTheCallersMap)
{
    // Both facade keys are already present with wrong values, item_id first and brc in the middle.
    // Assigning to an existing ordered_json key keeps its place, which is why the expected body
    // starts with item_id instead of ending with it.
    Json form{{"item_id", "stale"}, {"name", "Талх"}, {"brc", "X99"}, {"sale_price", 1500.0}};
    const Json before = form;
    const GenericResponse r = runTask(api->editProduct(seed::productId, form));
    EXPECT_EQ(onlyRequest(backend).body,
              QByteArray(R"({"hdr":{"item_id":"1001","name":"Талх","brc":"B01","sale_price":1500.0}})"))
        << "the facade's values win, in the places the caller's keys held";
    EXPECT_EQ(form, before) << "the caller's map is unchanged";
    EXPECT_TRUE(r.success) << r.body.toStdString();

    // A map that is not an object is sent as the empty object, without a crash.
    backend.clearRequests();
    // The two numbers are dropped and the facade's brc is added to an empty object. The reply is
    // not looked at, because a category without a name is refused anyway.
    runTask(api->addCategory(Json::array({1, 2})));
    EXPECT_EQ(onlyRequest(backend).body, QByteArray(R"({"hdr":{"brc":"B01"}})"));
}

TEST_F(ApiServiceCatalogueTest, CodesAreSuggestedInTurnAndCreatedRecordsCanBeEdited)
{
    // The default "" makes a reply without a code fail the comparison. Each prefix has its own
    // counter: ITE goes from 002401 to 002402, and CAT then starts at 000016, untouched by the two
    // calls before it.
    EXPECT_EQ(runTask(api->getB10SuggestCode("ITE")).ret.value("code", ""), "ITE002401");
    EXPECT_EQ(runTask(api->getB10SuggestCode("ITE")).ret.value("code", ""), "ITE002402");
    EXPECT_EQ(runTask(api->getB10SuggestCode("CAT")).ret.value("code", ""), "CAT000016");
    EXPECT_FALSE(runTask(api->getB10SuggestCode("XYZ")).success);

    const GenericResponse created = runTask(api->addProduct(product()));
    ASSERT_TRUE(created.success) << created.body.toStdString();
    // The edit needs the pk that the insert has just answered; a made-up one such as "99" is
    // refused in the first test.
    const QString pk = QString::fromStdString(created.ret.value("pk", ""));
    EXPECT_TRUE(runTask(api->editProduct(pk, product())).success);

    const GenericResponse tableCreated = runTask(api->addTab(table(std::nullopt)));
    ASSERT_TRUE(tableCreated.success);
    // The reply carries the pk as text while table() takes an int. The assertion above must come
    // first, since indexing a const JSON value requires that the key exists.
    const int tablePk = std::stoi(tableCreated.ret["tabs"][0].value("pk", "0"));
    EXPECT_TRUE(runTask(api->putTab(table(tablePk))).success);
    EXPECT_TRUE(runTask(api->deleteTab(QString::number(tablePk))).success);
    EXPECT_FALSE(runTask(api->putTab(table(tablePk))).success) << "the deleted table is gone";
}

TEST_F(ApiServiceCatalogueTest, IdentifiersArePercentEncodedAsOnePathSegment)
{
    // An identifier cannot reach another path: "/", "?" and "#" stay inside its segment.
    struct Case {
        const char* name;
        std::function<QCoro::Task<GenericResponse>(ApiService&)> call;
        QString path;
    };
    // The dots in "501/../../item_insert" stay as they are, but each slash becomes %2F, so no ".."
    // segment arises that could be resolved to a parent path.
    const Case cases[] = {
        {"deleteTab", [](ApiService& a) { return a.deleteTab("501/../../item_insert"); }, "/m25_new/pos_tab_view/501%2F..%2F..%2Fitem_insert/"},
        {"editSector", [](ApiService& a) { return a.editSector("41?x=1#y", "A"); }, "/m25_new/pos_sector_view/41%3Fx%3D1%23y/"},
        {"getB10SuggestCode", [](ApiService& a) { return a.getB10SuggestCode("ITE/ "); }, "/b10/suggest_code/ITE%2F%20/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        const GenericResponse r = runTask(c.call(*api));
        const fake::RecordedRequest sent = onlyRequest(backend);
        // An unescaped "?" in "41?x=1#y" would have started a query and left x=1 here.
        EXPECT_TRUE(sent.query.isEmpty());
        // The encoded form is compared because after decoding %2F and a real "/" look the same.
        EXPECT_EQ(sent.encodedPath, c.path);
        EXPECT_FALSE(r.success) << "no such record";
    }
}
