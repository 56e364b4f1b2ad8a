/*
 * Checks an item category in its stored form, in JSON, in the parent tree, in comparisons and as
 * debug text. One sample category and its hand-written bytes are compared in both directions, so
 * writing and reading are each held to a fixed layout and not merely to each other. The JSON tests
 * read text, write it again and compare the keys in order. The tree tests work on a plain list and
 * follow the parent map. The fixture provides a registry with the category adapter, which the
 * stored tests need before they encode or decode.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/item_category_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class ItemCategoryModelTest : public ::testing::Test {
protected:
    // The category adapter is enough here: the maps inside a category are stored as plain maps,
    // not as records with type ids.
    void SetUp() override { registerAll<ItemCategoryModel>(registry); }
    AdapterRegistry registry;
};

// Leaves code, description, picturePath and publicInventoryCategory absent, so set and absent
// fields stand side by side. parentId and the key in parent differ on purpose, which shows which
// of them a lookup uses.
ItemCategoryModel drinks()
{
    return ItemCategoryModel{
        .pk = "c2",
        .flag = "10",
        .name = "Ундаа",
        .itemCount = 4,
        .parentId = 12,
        .itemType = "product",
        .vatType = "vat_free",
        .parent = ValueMap{{"key", "c1"}},
        .taxProductCode = ValueMap{{"key", "vf"}, {"value", "123"}},
        .isCapitalTaxable = true,
        .erembe = 2,
        .lastUpdatedDate = DateTime::fromMillisecondsSinceEpoch(1500, false),
    };
}

// drinks() as stored: tag 32 + 25, count 16, then the pairs in the order 0-8, 12-15, 9-11.
const std::string drinksHex = "39 10"
                              "00 04 02000000 6332"                      // pk "c2"
                              "01 04 02000000 3130"                      // flag "10"
                              "02 04 0a000000 d0a3d0bdd0b4d0b0d0b0"      // name "Ундаа"
                              "03 00 04 00"                              // code, description
                              "05 01 0000000000001040"                   // itemCount 4
                              "06 01 0000000000002840"                   // parentId, the integer 12
                              "07 04 07000000 70726f64756374"            // itemType "product"
                              "08 04 08000000 7661745f66726565"          // vatType "vat_free"
                              "0c 03 01"                                 // isCapitalTaxable true
                              "0d 00"                                    // picturePath
                              "0e 01 0000000000000040"                   // erembe 2
                              "0f 12 0000000000709740 00"                // lastUpdatedDate 1500 ms, local
                              "09 0b 01000000 04 03000000 6b6579 04 02000000 6331" // parent {"key": "c1"}
                              "0a 0b 02000000 04 03000000 6b6579 04 02000000 7666" // taxProductCode {"key": "vf",
                              "   04 05000000 76616c7565 04 03000000 313233"       //   "value": "123"}
                              "0b 00";                                   // publicInventoryCategory

// JSON keeps the three maps in the middle, before is_capital_taxable, while the stored form puts
// them last. The two orders are independent and must not be aligned.
const std::vector<std::string> categoryKeys{
    "pk",        "flag",   "name",      "code",   "description",     "item_count", "parent_id",
    "item_type", "vat_type", "parent", "tax_product_code", "public_inventory_category", "is_capital_taxable",
    "picture_path", "erembe", "last_updated_date"};

} // namespace

TEST_F(ItemCategoryModelTest, StoredBodyWritesTheMapsLast)
{
    // The order of the pairs matters for writing: reading accepts any order, so only this
    // comparison of bytes notices a changed one.
    EXPECT_EQ(hexOf(storedBytes(drinks(), registry)), hexOf(hexBytes(drinksHex)));
    EXPECT_EQ(readBack<ItemCategoryModel>(hexBytes(drinksHex), registry), drinks());

    // With every field absent the order shows alone: 0-8, 12-15, 9, 10, 11.
    EXPECT_EQ(hexOf(storedBytes(ItemCategoryModel{}, registry)),
              hexOf(hexBytes("39 10 0000 0100 0200 0300 0400 0500 0600 0700 0800 0c00 0d00 0e00 0f00 0900 0a00 0b00")));
}

TEST_F(ItemCategoryModelTest, StoredReadingTakesPairsInAnyOrder)
{
    // Ascending order, an unknown index 40, and index 2 twice (the later one wins).
    const auto back = readBack<ItemCategoryModel>(
        hexBytes("39 04 02 04 01000000 61 09 0b 00000000 28 03 01 02 04 01000000 62"), registry);
    // The value of the unknown index 40 (hex 28) has to be consumed as well, or the pair after it
    // would be read from the wrong place. The parent comes back as an empty map, which is not the
    // same as absent.
    EXPECT_EQ(back, (ItemCategoryModel{.name = "b", .parent = ValueMap{}}));
}

TEST_F(ItemCategoryModelTest, StoredValuesOfAnotherKindAreRefused)
{
    // The kind byte decides, not the value: the item count here has the same eight bytes as the
    // accepted 4 in the sample, but kind 02 instead of 01. The last body promises 16 pairs and
    // ends after two.
    expectRefused<ItemCategoryModel>(
        {
            {"a real item count", "39 01 05 02 0000000000001040", "ItemCategoryModel.itemCount (index 5)"},
            {"a list where the parent map is expected", "39 01 09 0a 00000000", "ItemCategoryModel.parent (index 9)"},
            {"a text flag for isCapitalTaxable", "39 01 0c 04 01000000 31", "ItemCategoryModel.isCapitalTaxable (index 12)"},
            {"a text date", "39 01 0f 04 01000000 31", "ItemCategoryModel.lastUpdatedDate (index 15)"},
            {"ends early", "39 10 00 00 01 00", "Not enough bytes available."},
        },
        registry);
}

TEST_F(ItemCategoryModelTest, ParentIdKeepsItsKindOnEveryPath)
{
    struct Case {
        const char* json;
        const char* written;
    };
    // A parent id may be an integer, a text, a real, a boolean or a map, and each must come out in
    // the kind it came in.
    const Case cases[] = {
        {R"({"pk": "c2", "parent_id": 12})", "12"},
        {R"({"pk": "c2", "parent_id": "12"})", R"("12")"},
        {R"({"pk": "c2", "parent_id": 12.5})", "12.5"},
        {R"({"pk": "c2", "parent_id": false})", "false"},
        {R"({"pk": "c2", "parent_id": {"key": "c1", "n": [1, "2"]}})", R"({"key":"c1","n":[1,"2"]})"},
    };
    QList<ItemCategoryModel> read;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto category = ItemCategoryModel::fromJson(Json::parse(c.json));
        ASSERT_TRUE(category.ok()) << category.error().message.toStdString();
        EXPECT_EQ(category.value().toJson()["parent_id"].dump(), c.written);

        const ItemCategoryModel stored = readBack<ItemCategoryModel>(storedBytes(category.value(), registry), registry);
        EXPECT_EQ(stored, category.value());
        // Equality alone would not notice an integer that came back as a real, since 12 equals
        // 12.0, so the written text is compared too.
        EXPECT_EQ(stored.toJson()["parent_id"].dump(), c.written);
        read.append(category.value());
    }
    // 12 and "12" are different parent ids.
    EXPECT_NE(read[0], read[1]);
    // The first two cases in the table; the list was filled in the same order.
    EXPECT_EQ(read[0].parentId.kind(), ValueKind::integer);
    EXPECT_EQ(read[1].parentId.kind(), ValueKind::text);
}

TEST_F(ItemCategoryModelTest, JsonReading)
{
    // Fractions are cut toward zero, so 4.9 gives 4 and -2.7 gives -2. The unknown key is ignored,
    // and a date without a zone is taken as local time.
    const auto read = ItemCategoryModel::fromJson(Json::parse(R"({
        "pk": "c2", "item_count": 4.9, "erembe": -2.7, "parent": {"key": "c1", "value": "Хүнс"},
        "last_updated_date": "2024-05-01T14:03:07", "unknown": [1]})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read.value().itemCount, 4);
    EXPECT_EQ(read.value().erembe, -2);
    EXPECT_EQ(read.value().parentKey(), "c1");
    EXPECT_EQ(read.value().lastUpdatedDate, DateTime::local(2024, 5, 1, 14, 3, 7));

    // Nothing is converted to fit: the text "4" is not a count, 1 is not a boolean, and a month 13
    // fails the read instead of rolling over into the next year.
    const char* failing[] = {
        R"({"name": 5})",
        R"({"item_count": "4"})",
        R"({"parent": "c1"})",
        R"({"parent": [{"key": "c1"}]})",
        R"({"is_capital_taxable": 1})",
        R"({"last_updated_date": "2024-13-01"})",
    };
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(ItemCategoryModel::fromJson(Json::parse(json)).ok());
    }
}

TEST_F(ItemCategoryModelTest, JsonWritingListsEverySixteenKeys)
{
    const Json empty = ItemCategoryModel{}.toJson();
    EXPECT_EQ(keysOf(empty), categoryKeys);
    // Absent fields are written as null, so an empty category still has its full set of keys.
    for (const auto& [key, value] : empty.items()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(value.is_null());
    }
    const Json written = drinks().toJson();
    EXPECT_EQ(keysOf(written), categoryKeys);
    EXPECT_EQ(written["parent"].dump(), R"({"key":"c1"})");
    // A local time: no zone.
    EXPECT_EQ(written["last_updated_date"], DateTime::fromMillisecondsSinceEpoch(1500).toIso8601().toStdString());
    // A trailing Z would mark the time as UTC, and reading it back would then give a date that
    // differs from the local one.
    EXPECT_FALSE(written["last_updated_date"].get<std::string>().ends_with("Z"));
    const auto back = ItemCategoryModel::fromJson(written);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), drinks());
}

TEST_F(ItemCategoryModelTest, ANullParentIsTopLevel)
{
    const auto read = ItemCategoryModel::fromJson(Json::parse(R"({"pk": "c2", "parent": null, "parent_id": 12})"));
    ASSERT_TRUE(read.ok());
    // The null parent alone makes it top level; the parent_id of 12 has no say.
    EXPECT_TRUE(read.value().isTopLevel());
    EXPECT_FALSE(read.value().parentKey().has_value());
    EXPECT_FALSE(drinks().isTopLevel());
}

TEST_F(ItemCategoryModelTest, TheTreeFollowsTheParentKey)
{
    // Has a parentId but no parent map, so it counts as top level and no parent is looked up for
    // it.
    const ItemCategoryModel food{.pk = "c1", .name = "Хүнс", .parentId = "c9"};
    // Points to a key that is not in the list. It is still not top level: a parent that cannot be
    // found differs from having none.
    const ItemCategoryModel other{.pk = "c3", .parent = ValueMap{{"key", "c404"}}};
    // The key is a number and not a text, so it matches no pk, but the parent map is there and
    // keeps the category out of the top level.
    const ItemCategoryModel numericKey{.pk = "c4", .parent = ValueMap{{"key", 1}}};
    const ItemCategoryModel service{.pk = "c5"};
    const QList<ItemCategoryModel> all{food, drinks(), other, numericKey, service};

    EXPECT_EQ(topLevelCategories(all), (QList<ItemCategoryModel>{food, service}));
    // The parent key "c1" is matched against the pks in the list and finds food. The three lookups
    // below give null for different reasons: no parent, a key without a match, and a key that is
    // not a text.
    const ItemCategoryModel* parent = findParentCategory(drinks(), all);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(*parent, food);
    EXPECT_EQ(findParentCategory(food, all), nullptr);
    EXPECT_EQ(findParentCategory(other, all), nullptr);
    EXPECT_EQ(findParentCategory(numericKey, all), nullptr);
}

TEST_F(ItemCategoryModelTest, EqualityAndHashByContent)
{
    ItemCategoryModel reordered = drinks();
    // Same entries, inserted the other way round; neither the equality nor the hash may depend on
    // that.
    reordered.taxProductCode = ValueMap{{"value", "123"}, {"key", "vf"}};
    EXPECT_EQ(reordered, drinks());
    EXPECT_EQ(qHash(reordered), qHash(drinks()));

    struct Case {
        const char* name;
        ItemCategoryModel other;
    };
    // Each case changes a single field of the sample, so one left out of the comparison shows by
    // name. The last date is the same millisecond with the other zone flag, and that alone makes
    // it different.
    const Case differing[] = {
        {"another map value", copyWith(drinks(), with(&ItemCategoryModel::parent, ValueMap{{"key", "c9"}}))},
        {"an empty map instead of none", copyWith(drinks(), with(&ItemCategoryModel::publicInventoryCategory, ValueMap{}))},
        {"the parent id as a text", copyWith(drinks(), with(&ItemCategoryModel::parentId, Value("12")))},
        {"no parent id", copyWith(drinks(), with(&ItemCategoryModel::parentId, Value()))},
        {"another rank", copyWith(drinks(), with(&ItemCategoryModel::erembe, std::optional<qint64>(3)))},
        {"another date", copyWith(drinks(), with(&ItemCategoryModel::lastUpdatedDate,
                                                 std::optional(DateTime::fromMillisecondsSinceEpoch(1500, true))))},
    };
    for (const Case& c : differing) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.other, drinks());
    }
    // The integer 12 and the real 12.0 are the same number.
    EXPECT_EQ(copyWith(drinks(), with(&ItemCategoryModel::parentId, Value(12.0))), drinks());
    // Equal records need equal hashes, or a hash container could hold both as separate entries.
    // The hash therefore has to treat 12 and 12.0 alike.
    EXPECT_EQ(qHash(copyWith(drinks(), with(&ItemCategoryModel::parentId, Value(12.0)))), qHash(drinks()));
}

TEST_F(ItemCategoryModelTest, MapsCannotBeChangedThroughTheRecord)
{
    const ItemCategoryModel category = drinks();
    // Checked at compile time: if a const category handed out a map that can be changed, this test
    // would not build.
    static_assert(std::is_const_v<std::remove_reference_t<decltype(*category.parent)>>,
                  "a const category hands out its maps read-only");
    // A copy of the map, so the insert below must leave the category as it was.
    ValueMap taken = *category.parent;
    taken.insert("key", "changed");
    EXPECT_EQ(category.parentKey(), "c1");
    EXPECT_EQ(category, drinks());
}

TEST_F(ItemCategoryModelTest, DebugText)
{
    // Worked out at run time, because the text of a local time depends on the zone of the machine
    // that runs the test.
    const QString when = DateTime::fromMillisecondsSinceEpoch(1500).toIso8601(DateTime::Separator::Blank);
    EXPECT_EQ(drinks().toString(),
              "ItemCategoryModel(pk: c2, flag: 10, name: Ундаа, code: null, description: null, itemCount: 4, "
              "parentId: 12, itemType: product, vatType: vat_free, parent: {key: c1}, "
              "taxProductCode: {key: vf, value: 123}, publicInventoryCategory: null, isCapitalTaxable: true, "
              "picturePath: null, erembe: 2, lastUpdatedDate: "
                  + when + ")");
}
