/*
 * Checks purchases in both directions: those read from a JSON list entry, written back and read
 * again, and the bodies built for new purchases and their lines. The read model has value equality
 * and writes every key, null or not. The insert body and its lines leave out absent fields and
 * some members altogether, and an object of either type equals only itself. Each test builds its
 * own records and needs no registry.
 */
#include "foundation/records/system/purchase_hive_model.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

// Holds the 37 keys the model writes plus one it does not know. Amounts appear as integers and as
// reals, and dates with a time, with a Z and as a day alone, because each of these is read or
// written differently.
const char* const kPurchase = R"({
    "brc": "BRC9", "reference": "R-1", "pk": "p-1", "flag": "1",
    "created_date": "2025-03-07T09:05:01.250", "last_updated_format": "2025-03-07T10:00:00Z",
    "origin": "pos", "is_procurement": false, "number": "PO-7",
    "date": "2025-03-06", "payment_date": null,
    "customer_id": "s-1", "customer_name": "Нийлүүлэгч", "customer_code": "SUP1",
    "customer": {"key": "s-1", "value": "Нийлүүлэгч"},
    "description": "", "contract_number": null, "location_id": "loc-1", "location_name": "Main",
    "location": {"key": "loc-1", "value": "Main"}, "branch_id": "b-1", "branch_name": "Салбар",
    "branch": {"key": "b-1", "value": "Салбар"},
    "total_amount": 1500, "total_received_amount": 1500.0, "total_paid": 0, "total_vat": 136.36,
    "untaxed_amount": 1363.64, "expense_amount": null,
    "procurement_cost_method": {"key": "fifo", "value": "FIFO"}, "vat_type": {"key": "has_vat", "value": "НӨАТ-тай"},
    "status": {"key": "done", "value": "Дууссан"}, "can_delete": true,
    "lines": [{"item": {"key": "i-1", "value": "Сүү"}, "qty": 3, "price_unit": 500.0, "amount": 1500.0}, "x", null],
    "invoice_id": null, "invoice_number": "INV-1", "invoice": {"key": "inv-1", "value": null},
    "unknown": [1]
})";

} // namespace

TEST(PurchaseRecords, PurchaseFromTheList)
{
    const auto read = PurchaseHiveModel::fromJson(Json::parse(kPurchase));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const PurchaseHiveModel& purchase = read.value();
    // A day without a time is read as local midnight, while a trailing Z makes the value UTC.
    EXPECT_EQ(purchase.date, DateTime::local(2025, 3, 6));
    EXPECT_EQ(purchase.lastUpdatedFormat, DateTime::utc(2025, 3, 7, 10));
    EXPECT_FALSE(purchase.paymentDate);
    ASSERT_TRUE(purchase.totalAmount);
    // An amount remembers whether it came as an integer or a real, which lets 1500 and 1500.0 go
    // out again unchanged below.
    EXPECT_TRUE(purchase.totalAmount->isInteger());
    EXPECT_TRUE(purchase.totalReceivedAmount->isReal());
    EXPECT_EQ(purchase.vatType, (KeyValuePair{.key = "has_vat", .value = "НӨАТ-тай"}));
    ASSERT_TRUE(purchase.lines);
    // The text and the null count as entries too: lines are kept as raw values and not filtered on
    // reading.
    EXPECT_EQ(purchase.lines->size(), 3);

    const Json written = purchase.toJson();
    // ordered_json keeps keys in the order they were added, so the first and last can be checked.
    // The last is invoice because the unknown key was dropped.
    ASSERT_EQ(written.size(), 37u);
    EXPECT_EQ(written.begin().key(), "brc");
    EXPECT_EQ((--written.end()).key(), "invoice");
    EXPECT_EQ(written["total_amount"].dump(), "1500");
    EXPECT_EQ(written["total_received_amount"].dump(), "1500.0");
    EXPECT_EQ(written["total_paid"].dump(), "0");
    EXPECT_EQ(written["lines"], Json::parse(kPurchase)["lines"]);
    EXPECT_EQ(written["created_date"], "2025-03-07T09:05:01.250");
    // The UTC time keeps its Z and gains milliseconds, so 10:00:00Z becomes 10:00:00.000Z. The
    // local time above goes out without a zone mark.
    EXPECT_EQ(written["last_updated_format"], "2025-03-07T10:00:00.000Z");
    EXPECT_TRUE(written["payment_date"].is_null());
    EXPECT_TRUE(written["expense_amount"].is_null());
    EXPECT_EQ(written["customer"].dump(), R"({"key":"s-1","value":"Нийлүүлэгч"})");

    const auto again = PurchaseHiveModel::fromJson(written);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), purchase);
    EXPECT_EQ(qHash(again.value()), qHash(purchase));

    const QString text = purchase.toString();
    EXPECT_TRUE(text.startsWith("PurchaseHiveModel(brc: BRC9, reference: R-1, ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(", invoice: KeyValuePair(key: inv-1, value: null))"));
}

TEST(PurchaseRecords, PurchaseReadingAndEquality)
{
    const auto withoutLines = PurchaseHiveModel::fromJson(Json::parse(R"({"pk": "p"})"));
    ASSERT_TRUE(withoutLines.ok());
    EXPECT_FALSE(withoutLines.value().lines);
    EXPECT_TRUE(withoutLines.value().toJson()["lines"].is_null());
    EXPECT_EQ(withoutLines.value().toJson().size(), 37u);

    // Missing lines and an empty list are different values and must not compare equal.
    const PurchaseHiveModel absent{.lines = std::nullopt};
    const PurchaseHiveModel empty{.lines = ValueList{}};
    EXPECT_NE(absent, empty);
    // Line order counts, so a and b differ. Numbers compare by value across kinds, so 1 and 1.0
    // leave a and c equal, and equal records must also hash alike.
    const PurchaseHiveModel a{.lines = ValueList{ValueMap{{"qty", 1}}, ValueMap{{"qty", 2}}}};
    const PurchaseHiveModel b{.lines = ValueList{ValueMap{{"qty", 2}}, ValueMap{{"qty", 1}}}};
    const PurchaseHiveModel c{.lines = ValueList{ValueMap{{"qty", 1.0}}, ValueMap{{"qty", 2}}}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(qHash(a), qHash(c));

    // Nothing is converted to fit: a number is no date, a text is no amount, and 1 is no bool. 30
    // February is refused instead of rolling over into March.
    const char* failing[] = {
        R"({"date": "yesterday"})",
        R"({"date": 20250306})",
        R"({"created_date": "2025-02-30"})",
        R"({"customer": "s-1"})",
        R"({"total_amount": "1500"})",
        R"({"lines": {"qty": 1}})",
        R"({"can_delete": 1})",
    };
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(PurchaseHiveModel::fromJson(Json::parse(json)).ok());
    }
}

TEST(PurchaseRecords, NewPurchaseBodies)
{
    EXPECT_EQ(PurchaseInsert{.brc = "BRC9"}.toJson().dump(),
              R"({"brc":"BRC9","is_procurement":false,"is_draft":false,"reference":""})");
    // These four amounts are written even when untouched, as integer zeros: 0, not 0.0.
    EXPECT_EQ(PurchaseLine{}.toJson().dump(), R"({"vat":0,"qty":0,"price_unit":0,"total_amount":0})");

    PurchaseLine line;
    line.itemId = "i-1";
    line.qty = 3.0;
    line.priceUnit = 500.0;
    line.totalAmount = 1500.0;
    line.vat = 136.36;
    line.untaxedAmount = 1363.64;
    line.index = 4;
    line.linePk = "never written";
    // index and linePk are set but stay out of the JSON. The sums agree: 3 times 500 is 1500,
    // which is 1363.64 untaxed plus 136.36 VAT.
    EXPECT_EQ(line.toJson().dump(), R"({"vat":136.36,"item_id":"i-1","qty":3.0,"price_unit":500.0,)"
                                    R"("untaxed_amount":1363.64,"total_amount":1500.0})");
    EXPECT_EQ(line, line);
    // Equality goes by object, not content, so even a fresh copy differs. Compare toJson() to
    // compare contents.
    EXPECT_NE(line, PurchaseLine(line)) << "a line equals only itself";

    // name and paymentLine are set to show that they are not written. The empty paymentDate is
    // present, not absent, so it does go out as an empty text.
    const PurchaseInsert insert{.brc = "BRC9",
                                .name = "never written",
                                .customerId = "s-1",
                                .customerName = "Нийлүүлэгч",
                                .customerCode = "SYS-1",
                                .locationId = "loc-1",
                                .locationName = "Main",
                                .date = "2025-03-07",
                                .paymentDate = "",
                                .description = "Сарын татан авалт",
                                .vatType = "has_vat",
                                .branchId = "b-1",
                                .branchName = "Салбар",
                                .orderLine = QList<PurchaseLine>{line, PurchaseLine{}},
                                .paymentLine = ValueList{1}};
    EXPECT_EQ(insert.toJson().dump(),
              R"({"brc":"BRC9","is_procurement":false,"is_draft":false,"reference":"","customer_id":"s-1",)"
              R"("customer_name":"Нийлүүлэгч","customer_code":"SYS-1","location_id":"loc-1","location_name":"Main",)"
              R"("date":"2025-03-07","payment_date":"","description":"Сарын татан авалт","vat_type":"has_vat",)"
              R"("branch_id":"b-1","branch_name":"Салбар","order_line":[{"vat":136.36,"item_id":"i-1","qty":3.0,)"
              R"("price_unit":500.0,"untaxed_amount":1363.64,"total_amount":1500.0},)"
              R"({"vat":0,"qty":0,"price_unit":0,"total_amount":0}]})");
    EXPECT_NE(insert, PurchaseInsert(insert));
    EXPECT_TRUE(insert.toString().startsWith("PurchaseInsert(brc: BRC9, isProcurement: false, isDraft: false, "));
    // The text form also shows members the JSON leaves out, such as paymentLine.
    EXPECT_TRUE(insert.toString().endsWith(", paymentLine: [1])"));
    EXPECT_TRUE(PurchaseLine{}.toString().startsWith("PurchaseLine(index: null, item: null, uomId: null, vat: 0, "));
    EXPECT_TRUE(PurchaseLine{}.toString().endsWith(", linePk: null)"));
}

TEST(PurchaseRecords, ProductKeyOfALine)
{
    // itemId wins over the key of item: with i-1 and i-2 both set the result is i-1. The key of
    // item serves when itemId is absent, and with neither there is no product key.
    EXPECT_EQ((PurchaseLine{.item = KeyValuePair{.key = "i-2"}, .itemId = "i-1"}.productKey()), "i-1");
    EXPECT_EQ((PurchaseLine{.item = KeyValuePair{.key = "i-2", .value = "Сүү"}}.productKey()), "i-2");
    EXPECT_FALSE(PurchaseLine{}.productKey());
    // Inside a line, a pair still writes its absent value as null, although the line itself omits
    // absent fields.
    EXPECT_EQ(PurchaseLine{.item = KeyValuePair{.key = "i-2"}}.toJson()["item"].dump(), R"({"key":"i-2","value":null})");
}
