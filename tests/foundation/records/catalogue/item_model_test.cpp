/*
 * Pins down how ItemModel behaves on two separate routes: JSON through fromJson and toJson, and
 * the stored bytes through storedBytes and readBack with an adapter registry. The item built by
 * fullItem and the byte text fullItemHex describe the same record by hand, so a change to one has
 * to be matched in the other. Because two items with equal fields still compare unequal, round
 * trips are judged by their JSON and debug text instead of by item equality. The last tests cover
 * the rules worked out from the fields, for the barcode type and the image path, and then saving
 * an item back into an open box on disk.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box_store.h"

#include "support/temp_app_dir.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own registry and
// nothing registered in one can leak into another.
class ItemModelTest : public ::testing::Test {
protected:
    // KeyValuePair is registered beside ItemModel because taxProductCode is stored as a nested
    // record with its own leading tag: byte 48 in the full item is hex for 72, which is 32 + 40.
    void SetUp() override { registerAll<KeyValuePair, ItemModel>(registry); }
    AdapterRegistry registry;
};

/// The keys of the item's JSON form, in the order it writes them.
const std::vector<std::string> itemKeys{
    "pk", "flag", "name", "code", "description", "depreciation", "measure", "item_type", "tags", "is_for_sale",
    "is_package_item", "is_capital_taxable", "is_vat_free", "capital_tax", "price", "price_with_vat",
    "wholesale_price", "wholesale_qty", "picture_path", "small_picture_path", "public_inventory_category_format",
    "public_inventory_category_code", "inventory_category_key", "inventory_category_parent", "vat_type", "barcode",
    "uom_id", "inventory_category_value", "is_for_purchase", "out_of_stock", "picture_paths", "total_qty",
    "public_inventory_category", "item_type_key", "barcodes", "tax_product_code", "customs_dec_no",
    "customs_item_no", "inventory_category_ids", "uom_name", "standard_cost", "is_meat_product", "last_updated_date",
    "is_kblp", "is_easy_mode", "image_path", "stock_qr", "is_locked", "popularity"};

// Builds a new item on each call, so two results have equal fields but are never equal items. The
// values are picked to keep near neighbours apart: isPackageItem is false and not absent (stored
// 03 00 against 00), inventoryCategoryIds is an empty list and not absent (0a 00000000 against
// 00), and capitalTax is an integer where priceWithVat is a real. Fields left out here stay empty
// and appear in fullItemHex as an index followed by 00.
ItemModel fullItem()
{
    // Designated initialisers must follow the declaration order of the members, so a new field has
    // to be inserted at its place in that order and cannot simply be appended.
    return ItemModel{
        .pk = "7",
        .flag = "10",
        .name = "Ус",
        .code = "A1",
        .depreciation = 0.5,
        .tags = ValueList{"t1", 2},
        .isForSale = true,
        .isPackageItem = false,
        .capitalTax = Number(2),
        .price = 1500.0,
        .priceWithVat = Number(1.5),
        .wholeSaleQty = 10.0,
        .picturePath = "p",
        .inventoryCategoryParent = ValueMap{{"key", "c1"}},
        .vatType = "has_vat",
        .barcode = "865",
        .picturePaths = QList<QString>{"a.png"},
        .totalQty = Number(5),
        .itemTypeKey = "product",
        .barcodes = QList<ValueMap>{ValueMap{{"barcode", "865"}, {"type", "ean_13"}}},
        .taxProductCode = KeyValuePair{.key = "k"},
        .itemNo = 12,
        .inventoryCategoryIds = QList<ValueMap>{},
        .lastUpdatedDate = DateTime::fromMillisecondsSinceEpoch(1000, true),
        .isEasyMode = true,
        .isLocked = false,
        .popularity = 3,
    };
}

// The stored form of fullItem(), field by field: tag 32 + 24, count 49, then index and
// tagged value (4-byte little-endian lengths, 8-byte little-endian doubles).
const std::string fullItemHex = "38 31"
                                "00 04 01000000 37"                        // pk "7"
                                "01 04 02000000 3130"                      // flag "10"
                                "02 04 04000000 d0a3d181"                  // name "Ус"
                                "03 04 02000000 4131"                      // code "A1"
                                "04 00"                                    // description
                                "05 02 000000000000e03f"                   // depreciation 0.5
                                "06 00 07 00"                              // measure, itemType
                                "08 0a 02000000 04 02000000 7431"          // tags: list of open kind ["t1",
                                "          01 0000000000000040"            //        2]
                                "09 03 01"                                 // isForSale true
                                "0a 03 00"                                 // isPackageItem false
                                "0b 00 0c 00"                              // isCapitalTaxable, isVatFree
                                "0d 01 0000000000000040"                   // capitalTax integer 2
                                "0e 02 0000000000709740"                   // price 1500.0
                                "0f 02 000000000000f83f"                   // priceWithVat real 1.5
                                "10 00"                                    // wholeSalePrice
                                "11 02 0000000000002440"                   // wholeSaleQty 10.0
                                "12 04 01000000 70"                        // picturePath "p"
                                "13 00 14 00 15 00 16 00"                  // 19 to 22
                                "17 0b 01000000 04 03000000 6b6579"        // inventoryCategoryParent {"key":
                                "          04 02000000 6331"               //        "c1"}
                                "18 04 07000000 6861735f766174"            // vatType "has_vat"
                                "19 04 03000000 383635"                    // barcode "865"
                                "1a 00 1b 00 1c 00 1d 00"                  // 26 to 29
                                "1e 09 01000000 05000000 612e706e67"       // picturePaths: text list ["a.png"]
                                "1f 01 0000000000001440"                   // totalQty integer 5
                                "20 00"                                    // publicInventoryCategory
                                "21 04 07000000 70726f64756374"            // itemTypeKey "product"
                                "22 0a 01000000 0b 02000000"               // barcodes: [{
                                "          04 07000000 626172636f6465 04 03000000 383635" // "barcode": "865",
                                "          04 04000000 74797065 04 06000000 65616e5f3133" // "type": "ean_13"}]
                                "23 48 02 00 04 01000000 6b 01 00"         // taxProductCode KeyValuePair(k, null)
                                "24 00"                                    // decNo
                                "25 01 0000000000002840"                   // itemNo 12
                                "26 0a 00000000"                           // inventoryCategoryIds []
                                "27 00 28 00 29 00"                        // uomName, standardCost, isMeatProduct
                                "2a 12 0000000000408f40 01"                // lastUpdatedDate 1000 ms, UTC
                                "2b 00"                                    // isKblp
                                "2c 03 01"                                 // isEasyMode true
                                "2d 00 2e 00"                              // imagePath, stockQr
                                "2f 03 00"                                 // isLocked false
                                "30 01 0000000000000840";                  // popularity 3

} // namespace

TEST_F(ItemModelTest, JsonWithOnlyPkAndPrice)
{
    // The price is given as the integer 1500, yet the field holds a double, so it has to be
    // accepted here and come back out as a real.
    const auto read = ItemModel::fromJson(Json::parse(R"({"pk": "1", "price": 1500})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const ItemModel& item = read.value();
    ASSERT_TRUE(item.price.has_value());
    EXPECT_EQ(*item.price, 1500.0);

    const Json written = item.toJson();
    // This compares the order as well as the set of keys, so absent fields must still be written,
    // each in its fixed position.
    EXPECT_EQ(keysOf(written), itemKeys);
    EXPECT_TRUE(written["price"].is_number_float());
    // The text form is checked because a JSON comparison counts 1500 and 1500.0 as equal and would
    // not notice a lost decimal part.
    EXPECT_EQ(written["price"].dump(), "1500.0");
    EXPECT_EQ(written["pk"], "1");
    int nulls = 0;
    for (const auto& [key, value] : written.items())
        nulls += value.is_null() ? 1 : 0;
    // Of the 49 keys, pk and price carry values, which leaves 47 written as null.
    EXPECT_EQ(nulls, 47);
}

// Three kinds of number field are told apart. Integer fields drop the fraction, so 12.9 becomes 12
// and 3.7 becomes 3 without rounding. Number fields remember whether the input was an integer or a
// real. Double fields turn any number into a real, so a depreciation of 1 is written as a float.
TEST_F(ItemModelTest, NumbersAreReadByTheirFieldsKind)
{
    const auto read = ItemModel::fromJson(Json::parse(R"({
        "customs_item_no": 12.9, "popularity": 3.7, "total_qty": 5, "capital_tax": 2.5, "price_with_vat": 1100,
        "depreciation": 1, "wholesale_price": 900, "wholesale_qty": 3, "standard_cost": 700})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const ItemModel& item = read.value();
    EXPECT_EQ(item.itemNo, 12);
    EXPECT_EQ(item.popularity, 3);
    // The optionals are asserted before they are dereferenced below; a fatal assertion ends the
    // test here if one is empty.
    ASSERT_TRUE(item.totalQty && item.capitalTax && item.priceWithVat);
    EXPECT_TRUE(item.totalQty->isInteger());
    EXPECT_EQ(item.totalQty->toInteger(), 5);
    EXPECT_TRUE(item.capitalTax->isReal());
    EXPECT_TRUE(item.priceWithVat->isInteger());

    const Json written = item.toJson();
    // The remembered kind decides the text: total_qty is written as 5 and not 5.0, while 2.5 keeps
    // its fraction.
    EXPECT_EQ(written["total_qty"].dump(), "5");
    EXPECT_EQ(written["capital_tax"].dump(), "2.5");
    EXPECT_EQ(written["price_with_vat"].dump(), "1100");
    EXPECT_EQ(written["customs_item_no"].dump(), "12");
    for (const char* real : {"depreciation", "wholesale_price", "wholesale_qty", "standard_cost"}) {
        SCOPED_TRACE(real);
        EXPECT_TRUE(written[real].is_number_float());
    }
}

// One field of the wrong kind makes the whole result an error, even when the other fields are
// readable. Nothing is coerced: 1 is not a flag, "1500" is not a price, and a JSON array packed
// inside a string is not a list. The check reaches inside containers too, so a single 1 among the
// picture paths or a numeric key in the tax pair is enough to fail.
TEST_F(ItemModelTest, AValueOfAnotherKindFailsTheWholeRead)
{
    const char* cases[] = {
        R"({"pk": "1", "is_for_sale": 1})",
        R"({"pk": "1", "is_for_sale": "true"})",
        R"({"pk": "1", "price": "1500"})",
        R"({"pk": 1})",
        R"({"name": ["Ус"]})",
        R"({"total_qty": "5"})",
        R"({"customs_item_no": "12"})",
        R"({"picture_paths": ["a.png", 1]})",
        R"({"picture_paths": "[\"a.png\"]"})",
        R"({"barcodes": [{"barcode": "1"}, "2"]})",
        R"({"inventory_category_ids": [3]})",
        R"({"inventory_category_parent": "c1"})",
        R"({"tags": "t1"})",
        R"({"tax_product_code": "k"})",
        R"({"tax_product_code": {"key": 12}})",
        R"({"last_updated_date": "yesterday"})",
        R"({"last_updated_date": 1700000000})",
    };
    for (const char* json : cases) {
        // Adds the input to any failure message, since all cases share the one assertion below.
        SCOPED_TRACE(json);
        EXPECT_FALSE(ItemModel::fromJson(Json::parse(json)).ok());
    }
}

// Lists and maps of open kind keep whatever they hold, including nulls and deeper nesting, while
// the tax pair and the date are turned into typed values. A pair given without its value is
// accepted, and the missing half is written back as null.
TEST_F(ItemModelTest, NestedValuesFromJson)
{
    const auto read = ItemModel::fromJson(Json::parse(R"({
        "tax_product_code": {"key": "vf1"}, "tags": ["t1", 2, null],
        "barcodes": [{"barcode": "865", "type": "ean_13", "extra": [1, {"a": null}]}],
        "last_updated_date": "2024-05-01T14:03:07.250Z", "is_easy_mode": true})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const ItemModel& item = read.value();
    EXPECT_EQ(item.taxProductCode, (KeyValuePair{.key = "vf1"}));
    EXPECT_EQ(item.tags, (ValueList{"t1", 2, Value()}));
    // The trailing Z makes this a UTC time and the .250 must survive as 250 milliseconds; both are
    // needed for the text written further down to match the input exactly.
    EXPECT_EQ(item.lastUpdatedDate, DateTime::utc(2024, 5, 1, 14, 3, 7, 250));
    EXPECT_EQ(item.isEasyMode, true);

    const Json written = item.toJson();
    EXPECT_EQ(written["tax_product_code"].dump(), R"({"key":"vf1","value":null})");
    EXPECT_EQ(written["barcodes"].dump(), R"([{"barcode":"865","type":"ean_13","extra":[1,{"a":null}]}])");
    EXPECT_EQ(written["last_updated_date"], "2024-05-01T14:03:07.250Z");
    EXPECT_EQ(written["is_easy_mode"], true);

    // An explicit null for the pair means no pair at all, which differs from a pair whose value is
    // null.
    const auto noPair = ItemModel::fromJson(Json::parse(R"({"tax_product_code": null})"));
    ASSERT_TRUE(noPair.ok());
    EXPECT_FALSE(noPair.value().taxProductCode.has_value());
}

TEST_F(ItemModelTest, JsonRoundTripKeepsEveryField)
{
    const ItemModel item = fullItem();
    const auto back = ItemModel::fromJson(item.toJson());
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    // The second comparison, on the debug text, adds what JSON equality overlooks, such as an
    // integer that came back as a real.
    EXPECT_EQ(back.value().toJson(), item.toJson());
    EXPECT_EQ(back.value().toString(), item.toString());
}

// Checks both directions against the handwritten bytes rather than against each other, so a
// mistake made alike in writing and reading would still show up.
TEST_F(ItemModelTest, StoredBodyOfAFullItem)
{
    const QByteArray bytes = storedBytes(fullItem(), registry);
    // The expected text is passed through hexBytes and hexOf so that its spacing does not count
    // and a mismatch is shown as readable hex.
    EXPECT_EQ(hexOf(bytes), hexOf(hexBytes(fullItemHex)));

    const ItemModel back = readBack<ItemModel>(hexBytes(fullItemHex), registry);
    EXPECT_EQ(back.toString(), fullItem().toString());
    EXPECT_EQ(back.toJson(), fullItem().toJson());
    // Integer and real Numbers are both stored as 8-byte doubles and differ by their tag alone, 01
    // or 02. The kinds are therefore asserted directly: capitalTax 2 must not return as 2.0.
    ASSERT_TRUE(back.totalQty && back.capitalTax && back.priceWithVat);
    EXPECT_TRUE(back.totalQty->isInteger());
    EXPECT_TRUE(back.capitalTax->isInteger());
    EXPECT_TRUE(back.priceWithVat->isReal());
    EXPECT_EQ(back.lastUpdatedDate, DateTime::fromMillisecondsSinceEpoch(1000, true));
}

// An item with nothing set is not stored as an empty record. It still writes the count 49 (hex 31)
// and then every index from 0 to 48, each followed by the tag 00.
TEST_F(ItemModelTest, EmptyItemStoresFortyNineAbsentFields)
{
    std::string hex = "38 31";
    // Each index is padded to two hex digits: 5 gives "0500" and 48 gives "3000". Without the
    // padding, indices below 16 would yield a single digit and shift all the bytes after them.
    for (int index = 0; index <= 48; ++index)
        hex += QByteArray::number(index, 16).rightJustified(2, '0').toStdString() + "00";
    EXPECT_EQ(hexOf(storedBytes(ItemModel{}, registry)), hexOf(hexBytes(hex)));
}

// The element type of the field picks the list form, not the elements that happen to be in it.
// Both lists here hold the same two texts, yet tags writes the tag 04 before each one and
// picturePaths writes just length and bytes.
TEST_F(ItemModelTest, TagsAreAListOfOpenKindEvenWhenAllTexts)
{
    const auto read = ItemModel::fromJson(Json::parse(R"({"tags": ["a", "b"], "picture_paths": ["a", "b"]})"));
    ASSERT_TRUE(read.ok());
    const QByteArray bytes = storedBytes(read.value(), registry);
    // tags with tag 10 and a tag per element; picture paths as a text list, tag 9.
    EXPECT_TRUE(bytes.contains(hexBytes("08 0a 02000000 04 01000000 61 04 01000000 62 09 00")));
    // The closing 1f 00 is the next field, totalQty, being absent. Including it proves that the
    // list ends right after its second element, as 09 00 does for the tags above.
    EXPECT_TRUE(bytes.contains(hexBytes("1e 09 02000000 01000000 61 01000000 62 1f 00")));
    EXPECT_EQ(readBack<ItemModel>(bytes, registry).tags, (ValueList{"a", "b"}));
}

// Stored reading is stricter than JSON reading: a price of 1500 is accepted from JSON as an
// integer, but the stored tag 01 is refused where 02 is expected. The error must name the field
// and its index in decimal, so the byte 30 is reported as index 48 and 23 as index 35. The last
// case announces two fields and supplies one pair, so reading runs out of bytes at the second
// index.
TEST_F(ItemModelTest, StoredValuesOfAnotherKindAreRefused)
{
    expectRefused<ItemModel>(
        {
            {"a flag at index 48 (popularity of the older form)", "38 01 30 03 01", "ItemModel.popularity (index 48)"},
            {"an integer where a flag is expected", "38 01 09 01 000000000000f03f", "ItemModel.isForSale (index 9)"},
            {"an integer where a real is expected", "38 01 0e 01 0000000000709740", "ItemModel.price (index 14)"},
            {"a text where the pair is expected", "38 01 23 04 01000000 6b", "ItemModel.taxProductCode (index 35)"},
            {"a non-map element in barcodes", "38 01 22 0a 01000000 04 01000000 31", "ItemModel.barcodes (index 34)"},
            {"ends early", "38 02 00 00", "Not enough bytes available."},
        },
        registry);
}

// The count byte says how many pairs follow, here 2, and each pair carries its own index, so 0 can
// be followed directly by 14 (hex 0e). Records holding fewer fields therefore stay readable.
TEST_F(ItemModelTest, AShorterStoredFormReadsWithTheRestEmpty)
{
    // Only pk and price: every other index is missing.
    const ItemModel item = readBack<ItemModel>(hexBytes("38 02 00 04 01000000 37 0e 02 0000000000709740"), registry);
    EXPECT_EQ(item.pk, "7");
    EXPECT_EQ(item.price, 1500.0);
    // A missing flag reads as absent, not as false.
    EXPECT_FALSE(item.isEasyMode.has_value());
    EXPECT_FALSE(item.popularity.has_value());
}

// Equality is by identity, not by fields: even a plain copy differs from its source. Code that
// searches a list for an item or compares a reread one must use the key or another field instead.
TEST_F(ItemModelTest, AnItemEqualsOnlyItself)
{
    const ItemModel a = fullItem();
    const ItemModel b = fullItem();
    const ItemModel copy = a;
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
    EXPECT_NE(a, copy);
    EXPECT_NE(readBack<ItemModel>(storedBytes(a, registry), registry), a);
    // Equal items must have equal hashes, and the sole item equal to a is a itself, so its hash
    // has to be the same on repeated calls.
    EXPECT_EQ(qHash(a), qHash(a));
}

TEST_F(ItemModelTest, FieldsCanBeAssignedInPlace)
{
    ItemModel item = fullItem();
    item.stockQr = "QR-1";
    // Built from a double, this Number is real although its value is whole. Storage must keep it
    // so and not narrow 4.0 to the integer 4.
    item.totalQty = Number(4.0);
    const ItemModel back = readBack<ItemModel>(storedBytes(item, registry), registry);
    EXPECT_EQ(back.stockQr, "QR-1");
    ASSERT_TRUE(back.totalQty);
    EXPECT_TRUE(back.totalQty->isReal());
}

// Absent fields are printed as null rather than skipped, texts and list elements appear without
// quotes, and whole doubles keep one decimal, as in 1500.0. The date of 1000 ms is printed as one
// second past the epoch.
TEST_F(ItemModelTest, DebugTextListsEveryFieldInOrder)
{
    const QString text = fullItem().toString();
    EXPECT_TRUE(text.startsWith("ItemModel(pk: 7, flag: 10, name: Ус, code: A1, description: null, depreciation: 0.5, "
                                "measure: null, itemType: null, tags: [t1, 2], isForSale: true, "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("price: 1500.0, priceWithVat: 1.5, "));
    EXPECT_TRUE(text.contains("taxProductCode: KeyValuePair(key: k, value: null), "));
    EXPECT_TRUE(text.contains("lastUpdatedDate: 1970-01-01 00:00:01.000Z, isKblp: null, isEasyMode: true, "));
    EXPECT_TRUE(text.endsWith("isLocked: false, popularity: 3)")) << text.toStdString();
}

// The type comes from the first entry in barcodes whose barcode equals the item's own, and is
// upper-cased. With no match, or when the matching entry's type is not a text, the result is
// UNDEFINED. Matching is by kind as well as by content, so the number 865 does not match the text
// "865".
TEST_F(ItemModelTest, BarcodeType)
{
    const ValueMap ean{{"barcode", "865"}, {"type", "ean_13"}};
    const ValueMap qr{{"barcode", "865"}, {"type", "qr"}};
    const ValueMap other{{"barcode", "111"}, {"type", "code_128"}};
    // Lacking the barcode key, this entry counts as having no barcode. It matches an item whose
    // barcode is also absent, giving INTERNAL, but not an item with "865".
    const ValueMap withoutBarcode{{"type", "internal"}};
    struct Case {
        const char* name;
        std::optional<QString> barcode;
        std::optional<QList<ValueMap>> barcodes;
        const char* expected;
    };
    const Case cases[] = {
        {"no list", "865", std::nullopt, "UNDEFINED"},
        {"an empty list", "865", QList<ValueMap>{}, "UNDEFINED"},
        {"no entry matches", "865", QList<ValueMap>{other}, "UNDEFINED"},
        {"the matching entry, upper-cased", "865", QList<ValueMap>{other, ean}, "EAN_13"},
        {"the first of two matching entries", "865", QList<ValueMap>{qr, ean}, "QR"},
        {"an entry without barcode matches an item without one", std::nullopt, QList<ValueMap>{other, withoutBarcode},
         "INTERNAL"},
        {"an entry without barcode does not match an item with one", "865", QList<ValueMap>{withoutBarcode},
         "UNDEFINED"},
        {"a matching entry without a text type", "865", QList<ValueMap>{ValueMap{{"barcode", "865"}, {"type", 3}}},
         "UNDEFINED"},
        {"a number is not the text barcode", "865", QList<ValueMap>{ValueMap{{"barcode", 865}, {"type", "ean_13"}}},
         "UNDEFINED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything but the two fields that matter to the rule is left empty.
        const ItemModel item{.barcode = c.barcode, .barcodes = c.barcodes};
        EXPECT_EQ(item.getBarcodeType().toStdString(), c.expected);
    }
}

// The base is put directly in front of the chosen name, so it has to end with its own slash. The
// first picture path wins, then picturePath if it is not empty. When neither gives a name,
// imagePath keeps its earlier value and is not cleared, as the "old" case shows.
TEST_F(ItemModelTest, ImagePathRule)
{
    const QString base = "https://img.example/";
    struct Case {
        const char* name;
        std::optional<QList<QString>> picturePaths;
        std::optional<QString> picturePath;
        std::optional<QString> imagePathBefore;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"the first of the picture paths", QList<QString>{"a.png", "b.png"}, "p.png", std::nullopt,
         "https://img.example/a.png"},
        {"the picture path when the list is empty", QList<QString>{}, "p.png", std::nullopt,
         "https://img.example/p.png"},
        {"the picture path when the list is absent", std::nullopt, "p.png", std::nullopt, "https://img.example/p.png"},
        {"neither: left as it was", std::nullopt, "", "old", "old"},
        {"neither and nothing before", QList<QString>{}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The initialisers are in ItemModel's member order, which differs from the order in Case,
        // so they are matched by name and not by position.
        ItemModel item{.picturePath = c.picturePath, .picturePaths = c.picturePaths, .imagePath = c.imagePathBefore};
        item.setImagePath(base);
        EXPECT_EQ(item.imagePath, c.expected);
    }
}

// Follows one entry through its life: refused before it has a place in a box, stored, changed in
// place, reread after reopening, and refused again once the box is closed. The steps build on each
// other, so the values expected near the end depend on which of the earlier saves succeeded.
TEST_F(ItemModelTest, SaveWritesTheItemBackUnderItsKey)
{
    // Declared first so that it is destroyed last, after the stores that keep their files in it.
    TempAppDir dir;
    // Held by pointer so that the store can be destroyed halfway through the test, before a second
    // one opens the same directory.
    auto store = std::make_unique<BoxStore>(dir.applicationSupport(), nullptr);
    auto opened = store->open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(sharedRegistry(registry)));
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    const std::shared_ptr<Box<ItemModel>> items = opened.value();

    // Never in a box: refused, nothing written.
    const ItemModel fresh = fullItem();
    const StoreStatus refused = fresh.save();
    ASSERT_FALSE(refused.ok());
    // An item that was never stored reports the same error kind as one whose box has been closed,
    // so callers cannot tell the two apart by the kind.
    EXPECT_EQ(refused.error().kind, StoreErrorKind::boxClosed);
    EXPECT_TRUE(items->isEmpty());

    ItemModel stored = fullItem();
    ASSERT_TRUE(putStored(items, BoxKey(QStringLiteral("7")), stored).ok());
    // putStored also changes the item passed to it: it records the place, which is what save later
    // relies on.
    EXPECT_EQ(stored.storedPlace.key(), BoxKey(QStringLiteral("7")));

    // The stock QR check: set a field on the stored item and save it in place.
    std::optional<ItemModel> read = readStored(items, BoxKey(QStringLiteral("7")));
    ASSERT_TRUE(read);
    read->stockQr = "QR-7";
    ASSERT_TRUE(read->save().ok());
    // The count stays at 1 because save overwrites the entry under key "7" and does not add
    // another.
    EXPECT_EQ(items->count(), 1);
    EXPECT_EQ(items->get(BoxKey(QStringLiteral("7")))->stockQr, "QR-7");

    // A copyWith copy is in no box; a plain copy is the same entry.
    const ItemModel changed = copyWith(*read, with(&ItemModel::price, std::optional(1700.0)));
    // Dropping the place keeps a modified copy from silently overwriting the entry it came from.
    // Its price of 1700 must never reach the box.
    EXPECT_FALSE(changed.storedPlace.isSet());
    EXPECT_FALSE(changed.save().ok());
    // The copy is taken after stockQr was set, so saving it writes both that text and the new
    // quantity. Saving writes the whole item, so a copy taken earlier would have put the old
    // stockQr back.
    ItemModel sameEntry = *read;
    sameEntry.totalQty = Number(2);
    ASSERT_TRUE(sameEntry.save().ok());
    EXPECT_FALSE(readStored(items, BoxKey(QStringLiteral("8"))).has_value());

    // The change is in the file, not only in memory.
    store.reset();
    // The first store is gone by now, so this one has to get its contents from the directory.
    BoxStore reopened(dir.applicationSupport(), nullptr);
    auto again = reopened.open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(sharedRegistry(registry)));
    ASSERT_TRUE(again.ok());
    const std::optional<ItemModel> back = again.value()->get(BoxKey(QStringLiteral("7")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stockQr, "QR-7");
    // Still the original price, which confirms that the refused copyWith copy was not written.
    EXPECT_EQ(back->price, 1500.0);
    EXPECT_EQ(back->totalQty, Number(2));

    // Once its box is closed, an item read from it cannot be saved.
    std::optional<ItemModel> late = readStored(again.value(), BoxKey(QStringLiteral("7")));
    // The item was read while the box was open and its place is still set. save must therefore
    // look at the state of the box when it is called, not when the item was read.
    again.value()->close();
    ASSERT_TRUE(late);
    const StoreStatus closed = late->save();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().kind, StoreErrorKind::boxClosed);
}
