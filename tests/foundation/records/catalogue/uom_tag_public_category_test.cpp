/*
 * Checks three catalogue records in their JSON form and their stored form. The fixture registers
 * the three record types before each test, because the storing and reading helpers are handed that
 * registry; the JSON calls take none. Stored forms are compared as whole hex strings, so a changed
 * type byte, index or tag fails the test. Units and tags equal only themselves, so their round
 * trips are compared through JSON or single members, while a public category compares by content.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class MasterDataRecords : public ::testing::Test {
protected:
    void SetUp() override { registerAll<UomModel, ItemTagModel, PublicItemCategoryModel>(registry); }
    AdapterRegistry registry;
};

} // namespace

TEST_F(MasterDataRecords, UnitJson)
{
    const auto unit = UomModel::fromJson(Json::parse(R"({
        "pk": "u1", "name": "ш", "uom_type": {"key": "main_uom"}, "uom_category": {"key": "unit", "value": "Нэгж"},
        "factor": 1, "rounding": 0.01, "ratio": 2, "is_active": true,
        "created_date": "not a date", "last_updated_date": "2024-05-01 10:00"})"));
    ASSERT_TRUE(unit.ok()) << unit.error().message.toStdString();
    EXPECT_EQ(unit.value().factor, 1.0);
    // A unit's created date is a plain text, kept as given even when it is no date. A tag's
    // created date is parsed, and TagDates shows it refusing such a text.
    EXPECT_EQ(unit.value().createdDate, "not a date");

    const Json written = unit.value().toJson();
    // The key order comes from the record and not from the input: is_active is written before
    // ratio, although the input has them the other way round.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"pk", "name", "uom_type", "uom_category", "factor", "rounding",
                                                         "is_active", "ratio", "created_date", "last_updated_date"}));
    EXPECT_EQ(written["factor"].dump(), "1.0");
    EXPECT_EQ(written["ratio"].dump(), "2.0");
    EXPECT_EQ(written["last_updated_date"], "2024-05-01 10:00");

    // Absent fields are left out rather than written as null, so an empty unit gives an empty
    // object.
    EXPECT_EQ((UomModel{.pk = "u1", .name = "кг"}).toJson().dump(), R"({"pk":"u1","name":"кг"})");
    EXPECT_EQ(UomModel{}.toJson().dump(), "{}");

    // Only the kind of a value is checked here, not its content: the number 20240501 is refused as
    // a date, while the text "not a date" passes above.
    for (const char* json : {R"({"factor": "1"})", R"({"uom_type": "main_uom"})", R"({"is_active": 1})",
                             R"({"created_date": 20240501})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(UomModel::fromJson(Json::parse(json)).ok());
    }
}

TEST_F(MasterDataRecords, UnitStoredForm)
{
    // Thirteen absent fields, indices 0 to 12.
    EXPECT_EQ(hexOf(storedBytes(UomModel{}, registry)),
              hexOf(hexBytes("4c 0d 0000 0100 0200 0300 0400 0500 0600 0700 0800 0900 0a00 0b00 0c00")));

    // The expected bytes start with the type 4c and the field count 0d, which is 13. Each field
    // then has its index, a tag and its value, and an absent field still takes its index and the
    // tag 00. Numbers are little-endian: the length 02000000 is 2, and 0000000000002840 is the
    // double 0x4028000000000000, which is 12.0.
    const UomModel unit{.pk = "u1", .uomType = ValueMap{{"key", "bigger"}}, .factor = 12.0, .createdDate = "x"};
    EXPECT_EQ(hexOf(storedBytes(unit, registry)),
              hexOf(hexBytes("4c 0d"
                             "00 04 02000000 7531"                                    // pk "u1"
                             "01 00"                                                  // name
                             "02 0b 01000000 04 03000000 6b6579 04 06000000 626967676572" // uomType {"key": "bigger"}
                             "03 00 04 00"                                            // uomCategory, flag
                             "05 02 0000000000002840"                                 // factor 12.0
                             "06 00 07 00 08 00 09 00 0a 00"                          // 6 to 10
                             "0b 04 01000000 78"                                      // createdDate "x", a text
                             "0c 00")));                                              // lastUpdatedDate
    // The unit read back is another object and so never equal to the first, even with the same
    // fields. Comparing the JSON of both compares their content instead.
    const UomModel back = readBack<UomModel>(storedBytes(unit, registry), registry);
    EXPECT_EQ(back.toJson(), unit.toJson());
}

TEST_F(MasterDataRecords, UnitsAndTagsEqualOnlyThemselves)
{
    // The names and keys match on purpose: only identity can make the second comparison differ.
    const UomModel unit{.pk = "u1", .name = "ш"};
    const UomModel same{.pk = "u1", .name = "ш"};
    EXPECT_EQ(unit, unit);
    EXPECT_NE(unit, same);
    const ItemTagModel tag{.name = "Шинэ", .pk = "t1"};
    const ItemTagModel sameTag{.name = "Шинэ", .pk = "t1"};
    EXPECT_EQ(tag, tag);
    EXPECT_NE(tag, sameTag);
}

TEST_F(MasterDataRecords, TagDates)
{
    const auto tag = ItemTagModel::fromJson(Json::parse(R"({
        "brc": "b1", "created_date": "2024-05-01T14:03:07.250Z", "is_active": true,
        "last_updated_date": "yesterday", "name": "Шинэ", "pk": "t1"})"));
    ASSERT_TRUE(tag.ok()) << tag.error().message.toStdString();
    // The created date is a real date-time here, so it is compared with a UTC value that includes
    // the 250 milliseconds, while the last updated date stays a text.
    EXPECT_EQ(tag.value().createdDate, DateTime::utc(2024, 5, 1, 14, 3, 7, 250));
    EXPECT_EQ(tag.value().lastUpdatedDate, "yesterday");
    EXPECT_EQ(tag.value().toJson().dump(),
              R"({"brc":"b1","created_date":"2024-05-01T14:03:07.250Z","is_active":true,)"
              R"("last_updated_date":"yesterday","name":"Шинэ","pk":"t1"})");

    // The word accepted above for last_updated_date is refused for created_date, because only that
    // member must parse as a date-time.
    EXPECT_FALSE(ItemTagModel::fromJson(Json::parse(R"({"created_date": "yesterday"})")).ok());
    EXPECT_FALSE(ItemTagModel::fromJson(Json::parse(R"({"is_active": "true"})")).ok());
}

TEST_F(MasterDataRecords, TagStoredForm)
{
    // 500 microseconds are less than one millisecond, and the stored form keeps whole
    // milliseconds. The date is therefore written as 0, followed by 01 for UTC.
    const ItemTagModel tag{.brc = "b", .createdDate = DateTime::fromMicrosecondsSinceEpoch(500, true),
                           .lastUpdatedDate = "y", .pk = "t1"};
    const std::string hex = "4f 08"
                            "00 04 01000000 62"          // brc "b"
                            "01 12 0000000000000000 01"  // createdDate: 500 us after the epoch is 0 ms, UTC
                            "02 00 03 00"                // flag, isActive
                            "04 04 01000000 79"          // lastUpdatedDate "y", a text
                            "05 00"                      // name
                            "06 04 02000000 7431"        // pk "t1"
                            "07 00";                     // reference
    EXPECT_EQ(hexOf(storedBytes(tag, registry)), hexOf(hexBytes(hex)));
    const ItemTagModel back = readBack<ItemTagModel>(hexBytes(hex), registry);
    // The microseconds are lost in storing, so the expected date is the epoch itself and not the
    // date the tag was made with.
    EXPECT_EQ(back.createdDate, DateTime::fromMillisecondsSinceEpoch(0, true));
    EXPECT_EQ(back.pk, "t1");
    EXPECT_EQ(back.lastUpdatedDate, "y");
    // A date-time at index 4 is not the text this form holds there.
    EXPECT_FALSE(decodeRecord<ItemTagModel>(hexBytes("4f 01 04 12 0000000000000000 01"), registry).ok());
}

TEST_F(MasterDataRecords, PublicCategory)
{
    const PublicItemCategoryModel empty{};
    // Type 50, a count of 3, then the indices 0, 1 and 2, each with the tag 00 for an absent
    // value.
    EXPECT_EQ(hexOf(storedBytes(empty, registry)), hexOf(hexBytes("50 03 00 00 01 00 02 00")));
    EXPECT_EQ(empty.toString(), "PublicItemCategoryModel(pk: null, name: null, code: null)");
    EXPECT_EQ(empty.toJson().dump(), "{}");

    const auto read = PublicItemCategoryModel::fromJson(Json::parse(R"({"pk": "p1", "code": "2349"})"));
    ASSERT_TRUE(read.ok());
    const PublicItemCategoryModel same{.pk = "p1", .code = "2349"};
    EXPECT_EQ(read.value(), same);
    EXPECT_EQ(qHash(read.value()), qHash(same));
    // An empty name is a value and an absent one is not, so the two records differ.
    EXPECT_NE(read.value(), (PublicItemCategoryModel{.pk = "p1", .name = "", .code = "2349"}));
    EXPECT_EQ(read.value().toJson().dump(), R"({"pk":"p1","code":"2349"})");
    EXPECT_EQ(readBack<PublicItemCategoryModel>(storedBytes(same, registry), registry), same);
    EXPECT_FALSE(PublicItemCategoryModel::fromJson(Json::parse(R"({"code": 2349})")).ok());

    // A record of another type with equal fields is not equal.
    const ItemStockQuantModel row{};
    EXPECT_NE(Value::fromRecord(PublicItemCategoryModel{}), Value::fromRecord(row));
    EXPECT_EQ(Value::fromRecord(PublicItemCategoryModel{}), Value::fromRecord(empty));
}
