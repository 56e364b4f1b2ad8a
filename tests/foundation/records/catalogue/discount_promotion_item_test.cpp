/*
 * Checks how a discount promotion is read from JSON, written back, compared, hashed and printed.
 * Where a read should succeed, the JSON text goes through a helper that reports a failed read as a
 * test failure; the cases that must be refused call fromJson directly and look at the result. One
 * fully filled sample serves both the round trip and the comparisons. The tests share only
 * constants, so they can run in any order.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/discount_promotion_item.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Compared as a whole with the keys written, so a missing, extra or moved key fails, for the empty
// record as well as for the full one.
const std::vector<std::string> promotionKeys{
    "pk",         "brc",          "reference",          "flag",        "created_date", "last_updated_format",
    "name",       "description",  "start_date",         "end_date",    "available_on_sales", "available_on_pos",
    "available_on_website", "priority", "is_limit_time", "is_limit_weekday", "condition_type",
    "condition_and_or_type", "is_even_level", "condition_qty_type", "condition_amount_qty", "reward_type",
    "discount_percent", "status", "status2", "locations"};

// Fills every key, with some uneven values on purpose: a priority with a fraction, a null inside
// the reference list, pairs without a value, and a second location that has only its key.
const char* fullPromotion = R"({
    "pk": "d1", "brc": "b1", "reference": {"no": 5, "tags": ["a", null]}, "flag": "10",
    "created_date": "2025-03-01 09:00", "last_updated_format": "2025-03-02", "name": "Хямдрал",
    "description": "10%", "start_date": "2025-03-01", "end_date": "2025-03-31",
    "available_on_sales": true, "available_on_pos": true, "available_on_website": false,
    "priority": 2.7, "is_limit_time": false, "is_limit_weekday": true,
    "condition_type": {"key": "product", "value": "Бараа"}, "condition_and_or_type": {"key": "and"},
    "is_even_level": false, "condition_qty_type": {"key": "qty"}, "condition_amount_qty": 3,
    "reward_type": {"key": "discount", "value": "Хөнгөлөлт"}, "discount_percent": 10,
    "status": {"key": "confirmed", "value": "Батлагдсан"}, "status2": "confirmed",
    "locations": [{"key": "l1", "value": "Дэлгүүр"}, {"key": "l2"}]})";

// Uses EXPECT and not ASSERT, because ASSERT can only return from a void function. After a failed
// read the caller goes on with an empty record and the failure stays recorded.
DiscountPromotionItem read(const char* json)
{
    auto item = DiscountPromotionItem::fromJson(Json::parse(json));
    EXPECT_TRUE(item.ok()) << item.error().message.toStdString();
    return item.ok() ? item.value() : DiscountPromotionItem{};
}

} // namespace

TEST(DiscountPromotionItem, NumbersByTheirFieldsKind)
{
    EXPECT_EQ(read(R"({"priority": 2.7})").priority, 2);
    // The fraction is cut toward zero; rounding down would give -3.
    EXPECT_EQ(read(R"({"priority": -2.7})").priority, -2);
    EXPECT_EQ(read(R"({"discount_percent": 10})").discountPercent, 10.0);
    // The integer 10 is written as 10.0 because the field holds a real, whatever number kind was
    // sent.
    EXPECT_EQ(read(R"({"discount_percent": 10})").toJson()["discount_percent"].dump(), "10.0");
    EXPECT_EQ(read(R"({"condition_amount_qty": 3})").toJson()["condition_amount_qty"].dump(), "3.0");
}

TEST(DiscountPromotionItem, ReferenceKeepsWhatWasSent)
{
    for (const char* reference : {"12", "12.5", R"("R-12")", "true", R"([1,"a"])", R"({"k":null})"}) {
        SCOPED_TRACE(reference);
        const std::string json = std::string(R"({"reference":)") + reference + "}";
        const DiscountPromotionItem item = read(json.c_str());
        // Comparing the dumped text also catches a change of kind that keeps the value, such as 12
        // coming back as 12.0, and a null entry dropped from the map.
        EXPECT_EQ(item.toJson()["reference"].dump(), reference);
    }
    EXPECT_NE(read(R"({"reference": 12})"), read(R"({"reference": "12"})"));
}

TEST(DiscountPromotionItem, StatusAndStatus2)
{
    const DiscountPromotionItem paired = read(R"({"status": {"key": "confirmed", "value": "Батлагдсан"}})");
    EXPECT_EQ(paired.status, (KeyValuePair{.key = "confirmed", .value = "Батлагдсан"}));
    EXPECT_FALSE(paired.status2.has_value());
    // Only the status pair decides this. The same word in status2 alone, as below, does not make
    // the promotion confirmed.
    EXPECT_TRUE(paired.isConfirmed());

    const DiscountPromotionItem text = read(R"({"status2": "confirmed"})");
    EXPECT_EQ(text.status2, "confirmed");
    EXPECT_FALSE(text.status.has_value());
    EXPECT_FALSE(text.isConfirmed());
}

TEST(DiscountPromotionItem, JsonWritesAllKeysInOrder)
{
    const Json empty = read("{}").toJson();
    EXPECT_EQ(keysOf(empty), promotionKeys);
    EXPECT_TRUE(empty["locations"].is_null());
    // An absent field is written as null and its key is kept. For locations that means null and
    // not an empty array.
    for (const auto& [key, value] : empty.items()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(value.is_null());
    }

    const DiscountPromotionItem full = read(fullPromotion);
    const Json written = full.toJson();
    EXPECT_EQ(keysOf(written), promotionKeys);
    // A pair is written with both keys, so its missing value becomes null. The locations are open
    // maps written as they came, so l2 below gets no value key.
    EXPECT_EQ(written["condition_and_or_type"].dump(), R"({"key":"and","value":null})");
    EXPECT_EQ(written["locations"].dump(), R"([{"key":"l1","value":"Дэлгүүр"},{"key":"l2"}])");
    EXPECT_EQ(written["priority"].dump(), "2");
    // The first read already cut the priority to 2, and a null reads as absent, so reading the
    // written form gives an equal record.
    EXPECT_EQ(DiscountPromotionItem::fromJson(written).value(), full);
}

TEST(DiscountPromotionItem, AValueOfAnotherKindFailsTheRead)
{
    // One field of the wrong kind fails the whole read. That holds for a single bad element too:
    // the text "l2" after a good location refuses the record and is not skipped.
    const char* cases[] = {
        R"({"priority": "2"})",
        R"({"status": [{"key": "confirmed"}]})",
        R"({"status": "confirmed"})",
        R"({"locations": [{"key": "l1"}, "l2"]})",
        R"({"locations": {"key": "l1"}})",
        R"({"name": 5})",
        R"({"available_on_pos": 1})",
        R"({"discount_percent": "10"})",
        R"({"reward_type": {"key": 1}})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(DiscountPromotionItem::fromJson(Json::parse(json)).ok());
    }
}

TEST(DiscountPromotionItem, EqualityAndHashByContent)
{
    const DiscountPromotionItem a = read(fullPromotion);
    const DiscountPromotionItem b = read(fullPromotion);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // The maps inside the open reference and the locations compare in any key order.
    DiscountPromotionItem reordered = a;
    // Besides the key order this changes the number kind: the sample's integer 5 becomes the real
    // 5.0, and both the equality and the hash must still agree.
    reordered.reference = Value(ValueMap{{"tags", ValueList{"a", Value()}}, {"no", 5.0}});
    reordered.locations = QList<ValueMap>{ValueMap{{"value", "Дэлгүүр"}, {"key", "l1"}}, ValueMap{{"key", "l2"}}};
    EXPECT_EQ(reordered, a);
    EXPECT_EQ(qHash(reordered), qHash(a));

    DiscountPromotionItem swapped = a;
    // The order of the locations themselves does count, unlike the order of keys inside each one.
    swapped.locations = QList<ValueMap>{a.locations->at(1), a.locations->at(0)};
    EXPECT_NE(swapped, a);
    EXPECT_NE(copyWith(a, with(&DiscountPromotionItem::locations, std::nullopt)), a);
    // The same key without its value text is a different pair.
    EXPECT_NE(copyWith(a, with(&DiscountPromotionItem::rewardType, KeyValuePair{.key = "discount"})), a);
}

TEST(DiscountPromotionItem, DebugText)
{
    EXPECT_EQ(read(R"({"pk": "d1", "priority": 2})").toString(),
              "DiscountPromotionItem(pk: d1, brc: null, reference: null, flag: null, createdDate: null, "
              "lastUpdatedFormat: null, name: null, description: null, startDate: null, endDate: null, "
              "availableOnSales: null, availableOnPos: null, availableOnWebsite: null, priority: 2, "
              "isLimitTime: null, isLimitWeekday: null, conditionType: null, conditionAndOrType: null, "
              "isEvenLevel: null, conditionQtyType: null, conditionAmountQty: null, rewardType: null, "
              "discountPercent: null, status: null, status2: null, locations: null)");
}
