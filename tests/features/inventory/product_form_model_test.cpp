// The rules of the product and service form: the fill from an item, the price filter, the
// choices and what they clear, the category's tax defaults, the capital-tax switch, the
// checks in their order and the arguments of the save.
#include "features/inventory/domain/product_form_model.h"

#include <gtest/gtest.h>

using namespace zarv;

namespace {

using Json = nlohmann::ordered_json;

// The pk and the code of an entry differ ("h2" against "2212"), which lets a test tell a lookup by
// pk from a lookup by code.
PublicItemCategoryModel entry(const char* pk, const char* code, const char* name)
{
    return PublicItemCategoryModel{.pk = QString::fromUtf8(pk), .name = QString::fromUtf8(name), .code = QString::fromUtf8(code)};
}

// The VAT type defaults to "has_vat", so choosing such a category leaves a new form on its
// starting type. The classification, the tax code and the capital-tax flag stay unset, and a test
// that needs them fills them in itself.
ItemCategoryModel category(const char* pk, const char* type, const char* vat = "has_vat")
{
    ItemCategoryModel c;
    c.pk = QString::fromUtf8(pk);
    // The name is built from the optional pk, which therefore has to be assigned before this line
    // dereferences it.
    c.name = QStringLiteral("Ангилал ") + *c.pk;
    c.itemType = QString::fromUtf8(type);
    c.vatType = QString::fromUtf8(vat);
    return c;
}

UomModel unit(const char* pk, const char* name)
{
    UomModel u;
    u.pk = QString::fromUtf8(pk);
    u.name = QString::fromUtf8(name);
    return u;
}

// The sizes and the order matter to the tests. The first unit is the one a new product starts
// with, two of the three categories are for products, and the tax-code lists have different
// lengths (one VAT-free entry, two zero-rated) so that a count shows which list is offered.
ProductFormCatalogue catalogue()
{
    ProductFormCatalogue c;
    c.units = {unit("3", "ширхэг"), unit("4", "кг")};
    c.activeTags = {ItemTagModel{.pk = QStringLiteral("61")}, ItemTagModel{.pk = QStringLiteral("62")}};
    c.categories = {category("10", "product"), category("11", "service"), category("12", "product")};
    c.hasVat = {entry("h1", "2211", "Сүү"), entry("h2", "2212", "Тараг")};
    c.vatFree = {entry("f1", "0101", "Ногоо")};
    c.vatZero = {entry("z1", "0501", "Эм"), entry("z2", "0502", "Вакцин")};
    return c;
}

/// A new product with everything the checks ask for.
ProductFormModel completeProduct()
{
    // No item means a new entry. The second argument is false for the detail view, and the third
    // picks product (true) or service (false) for a form without an item.
    ProductFormModel form(std::nullopt, true, true, catalogue());
    form.name = QStringLiteral("Сүү 1л");
    form.code = QStringLiteral("ITE000001");
    form.price = QStringLiteral("1500");
    // The category goes first: one without a classification of its own, such as "10", clears the
    // classification already chosen, so the reverse order would leave the form incomplete.
    form.chooseCategory(QStringLiteral("10"));
    form.choosePublicCategory(QStringLiteral("h1"));
    return form;
}

TEST(ProductFormModel, ANewProductStartsWithTheFirstUnitAndVatAndNoCodeTile)
{
    const ProductFormModel form(std::nullopt, true, true, catalogue());
    EXPECT_EQ(form.itemType(), QStringLiteral("product"));
    ASSERT_TRUE(form.unit());
    EXPECT_EQ(form.unit()->name, QStringLiteral("ширхэг"));
    EXPECT_EQ(labelOf(vatTypeList(), form.vatType()), QStringLiteral("НӨАТ тооцно"));
    // Under "has_vat" there is no separate tax code to pick; the list fills for "vat_free" and
    // "vat_zero".
    EXPECT_TRUE(form.taxCodeChoices().isEmpty());
    EXPECT_FALSE(form.isCapitalTaxable());
    EXPECT_EQ(form.loadingText(), QStringLiteral("Бараа бүртгэж байна ..."));
    const ProductFormModel service(std::nullopt, true, false, catalogue());
    EXPECT_EQ(service.loadingText(), QStringLiteral("Үйлчилгээ бүртгэж байна ..."));
}

TEST(ProductFormModel, ThePriceFilter)
{
    // A case holds the text before the key press, the text after it, and what the field should
    // then show.
    struct Case {
        const char* previous;
        const char* typed;
        const char* shown;
    };
    // Two kinds of bad input end differently. A third decimal or a second point brings the
    // previous text back ("12.345" gives "12.34"), while letters are dropped from the typed text:
    // "abc" after "5" gives an empty field, not "5". A leading point gains a zero, and a trailing
    // point stays so that decimals can follow.
    const Case cases[] = {
        {"12.34", "12.345", "12.34"}, {"", ".5", "0.5"}, {"1.2", "1.2.3", "1.2"}, {"12", "12a", "12"},
        {"", "", ""},                 {"5", "abc", ""},  {"", "1500", "1500"},   {"1", "1.", "1."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductFormModel::filterPrice(QString::fromUtf8(c.previous), QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown))
            << c.typed;
    // A whole number keeps one decimal, and a large one is written out in digits without an
    // exponent.
    EXPECT_EQ(ProductFormModel::decimalText(1500), QStringLiteral("1500.0"));
    EXPECT_EQ(ProductFormModel::decimalText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(ProductFormModel::decimalText(2500000), QStringLiteral("2500000.0"));
}

TEST(ProductFormModel, TheChecksInTheirOrder)
{
    // Each change spoils one thing in a form that would otherwise pass, and the toast names the
    // check that must catch it.
    struct Case {
        const char* name;
        std::function<void(ProductFormModel&)> change;
        const char* toast;
    };
    // The key "none" matches nothing in the catalogue, and choosing an unmatched key empties the
    // choice; that is how the cases below take away the unit, the category and the classification.
    // An empty price and a price of 0 are refused with different toasts.
    const Case cases[] = {
        {"no name", [](ProductFormModel& f) { f.name.clear(); }, "Нэр хоосон байна"},
        {"no code", [](ProductFormModel& f) { f.code.clear(); }, "Дотоод код хоосон байна"},
        {"no price", [](ProductFormModel& f) { f.price.clear(); }, "Үнэ хоосон байна"},
        {"price 0", [](ProductFormModel& f) { f.price = QStringLiteral("0"); }, "Борлуулах үнэ 0-ээс их байх ёстой"},
        {"wholesale price without quantity", [](ProductFormModel& f) { f.wholesalePrice = QStringLiteral("100"); },
         "Бөөний тоо хэмжээ 0-ээс их байх ёстой"},
        {"wholesale quantity without price", [](ProductFormModel& f) { f.wholesaleQty = QStringLiteral("10"); },
         "Бөөний үнэ 0-ээс их байх ёстой"},
        {"no unit", [](ProductFormModel& f) { f.chooseUnit(QStringLiteral("none")); }, "Хэмжих нэгж сонгоогүй"},
        {"no category", [](ProductFormModel& f) { f.chooseCategory(QStringLiteral("none")); }, "Ангилал сонгоогүй"},
        {"no unified classification", [](ProductFormModel& f) { f.choosePublicCategory(QStringLiteral("none")); },
         "НӨАТУС нэгдсэн ангиллын код сонгоогүй"},
        {"no tax code", [](ProductFormModel& f) {
             // Leaving "has_vat" clears the classification, so it is chosen again on the next
             // line. That leaves the tax code as the one gap in the form.
             f.chooseVatType(QStringLiteral("vat_zero"));
             f.choosePublicCategory(QStringLiteral("h1"));
         },
         "Татварын ангиллын код сонгоогүй"},
    };
    // An empty result from validate() means the form may be saved; a value is a refusal carrying
    // its toast.
    EXPECT_FALSE(completeProduct().validate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductFormModel form = completeProduct();
        c.change(form);
        const auto refused = form.validate();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->toast, QString::fromUtf8(c.toast));
    }
    // The wholesale price and quantity go together: both empty or both above 0 pass, one alone is
    // refused.
    ProductFormModel both = completeProduct();
    both.wholesalePrice = QStringLiteral("100");
    both.wholesaleQty = QStringLiteral("10");
    EXPECT_FALSE(both.validate());
    // A service needs no unit; the detail view never passes.
    ProductFormModel service(std::nullopt, true, false, catalogue());
    service.name = QStringLiteral("Угаалга");
    service.code = QStringLiteral("ITE2");
    service.price = QStringLiteral("5000");
    service.chooseUnit(QStringLiteral("none"));
    service.chooseCategory(QStringLiteral("11"));
    service.choosePublicCategory(QStringLiteral("h1"));
    EXPECT_FALSE(service.validate());
    ProductFormModel detail(std::nullopt, false, true, catalogue());
    // The refusal is there but its toast is empty: the save is blocked without a message to the
    // user.
    ASSERT_TRUE(detail.validate());
    EXPECT_TRUE(detail.validate()->toast.isEmpty());
}

TEST(ProductFormModel, TheItemTypeSwitchesTheModeAndClearsTheCategory)
{
    ProductFormModel form = completeProduct();
    // The form offers the categories of its current item type, here "10" and "12" out of three.
    EXPECT_EQ(form.categories().size(), 2);
    form.chooseItemType(QStringLiteral("service"));
    EXPECT_FALSE(form.isProduct());
    EXPECT_FALSE(form.category());
    ASSERT_EQ(form.categories().size(), 1);
    EXPECT_EQ(form.categories().first().pk, QStringLiteral("11"));
    form.chooseCategory(QStringLiteral("10")); // a product category is not offered
    EXPECT_FALSE(form.category());
}

TEST(ProductFormModel, VatTypeChangesClearWhatTheyNoLongerNeed)
{
    // Leaving "has_vat" clears the classification, while a move between the other types, or back
    // to "has_vat", keeps it. The tax code goes with each real change of type, since its list
    // depends on the type.
    ProductFormModel form = completeProduct();
    form.chooseVatType(QStringLiteral("has_vat"));
    EXPECT_TRUE(form.publicCategory()); // the same type clears nothing
    form.chooseVatType(QStringLiteral("vat_free"));
    EXPECT_FALSE(form.publicCategory());
    // The one choice is "f1" from the VAT-free list; after the switch to "vat_zero" the count
    // becomes two, "z1" and "z2".
    ASSERT_EQ(form.taxCodeChoices().size(), 1);
    form.choosePublicCategory(QStringLiteral("h2"));
    form.chooseTaxProductCode(QStringLiteral("f1"));
    form.chooseVatType(QStringLiteral("vat_zero"));
    EXPECT_FALSE(form.taxProductCode());
    EXPECT_TRUE(form.publicCategory());
    EXPECT_EQ(form.taxCodeChoices().size(), 2);
    form.chooseTaxProductCode(QStringLiteral("z2"));
    form.chooseVatType(QStringLiteral("has_vat"));
    EXPECT_FALSE(form.taxProductCode());
    ASSERT_TRUE(form.publicCategory());
    EXPECT_EQ(form.publicCategory()->pk, QStringLiteral("h2"));
}

TEST(ProductFormModel, ACategorySetsItsTaxDefaultsInOneStep)
{
    ProductFormCatalogue c = catalogue();
    ItemCategoryModel zero = category("20", "product", "vat_zero");
    // A category points at its classification and its tax code through a map whose "key" holds the
    // pk of a catalogue entry.
    zero.publicInventoryCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("h2"))}};
    zero.taxProductCode = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("z1"))}};
    zero.isCapitalTaxable = true;
    // "other" is not among the known VAT types, and this category has neither a classification nor
    // a tax code nor a flag.
    ItemCategoryModel bare = category("21", "product", "other");
    c.categories = {zero, bare};
    ProductFormModel form(std::nullopt, true, true, c);
    form.chooseCategory(QStringLiteral("20"));
    // The type, the classification and the tax code must all stand after one call. A type change
    // clears choices, so defaults set before it would be lost: "h2" and "z1" have to survive the
    // move from "has_vat" to "vat_zero".
    EXPECT_EQ(form.vatType(), QStringLiteral("vat_zero"));
    EXPECT_EQ(form.publicCategory()->pk, QStringLiteral("h2"));
    EXPECT_EQ(form.taxProductCode()->pk, QStringLiteral("z1"));
    EXPECT_TRUE(form.isCapitalTaxable()); // even on a POS that does not pay the capital-city tax

    // Without a known VAT type the type stays; without a flag the tax is off; without a
    // classification the chosen one goes.
    form.chooseCategory(QStringLiteral("21"));
    EXPECT_EQ(form.vatType(), QStringLiteral("vat_zero"));
    EXPECT_FALSE(form.isCapitalTaxable());
    EXPECT_FALSE(form.publicCategory());
    EXPECT_FALSE(form.taxProductCode());
}

TEST(ProductFormModel, TheCapitalTaxSwitch)
{
    InfoModel payer;
    payer.isCapitalTaxPayer = true;
    const InfoModel other;
    const QString refusal = QStringLiteral("Нийслэл хотын албан татвар төлөгч биш тул сонгох боломжгүй");
    ProductFormModel form = completeProduct();
    // switchCapitalTax() returns the refusal text, or nothing when the switch was accepted.
    // Missing POS information, as in the second call, counts as not being a payer.
    EXPECT_EQ(form.switchCapitalTax(true, other), refusal);
    EXPECT_FALSE(form.isCapitalTaxable());
    EXPECT_EQ(form.switchCapitalTax(true, std::nullopt), refusal);
    EXPECT_FALSE(form.switchCapitalTax(true, payer));
    EXPECT_TRUE(form.isCapitalTaxable());
    EXPECT_FALSE(form.switchCapitalTax(false, payer));
    // A flag a category set on a POS that does not pay switches off without a toast.
    ItemCategoryModel taxed = category("10", "product");
    taxed.isCapitalTaxable = true;
    // The defaults are applied straight from this category, because "10" in the catalogue carries
    // no flag.
    form.applyCategoryDefaults(taxed);
    EXPECT_TRUE(form.isCapitalTaxable());
    EXPECT_FALSE(form.switchCapitalTax(false, other));
    EXPECT_FALSE(form.isCapitalTaxable());
}

TEST(ProductFormModel, AnEditedItemFillsTheFormAndSavesUnchanged)
{
    ItemModel item;
    item.pk = QStringLiteral("1001");
    item.name = QStringLiteral("Витамин");
    item.code = QStringLiteral("ITE1001");
    item.price = 1500;
    // A wholesale price of 0 fills the field with empty text rather than "0.0".
    item.wholeSalePrice = 0;
    item.barcode = QStringLiteral("A");
    // The list repeats the main barcode "A"; the field must show "A, B", with "A" once.
    item.barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("A"))}},
                                    ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("B"))}}};
    item.itemTypeKey = QStringLiteral("product");
    item.inventoryCategoryKey = QStringLiteral("12");
    item.uomId = QStringLiteral("4");
    item.vatType = QStringLiteral("vat_zero");
    item.publicInventoryCategoryCode = QStringLiteral("2212");
    item.taxProductCode = KeyValuePair{.key = QStringLiteral("z2"), .value = QStringLiteral("0502")};
    // "99" is not an active tag, and the other two stand in the reverse of the catalogue's order,
    // so the save shows that the item's own order is kept.
    item.tags = ValueList{Value(QStringLiteral("62")), Value(QStringLiteral("99")), Value(QStringLiteral("61"))};
    item.picturePaths = QList<QString>{QStringLiteral("B01/a.png")};

    // The third argument says service, yet the item's own type "product" decides the mode.
    const ProductFormModel form(item, true, false, catalogue());
    EXPECT_EQ(form.price, QStringLiteral("1500.0"));
    EXPECT_EQ(form.wholesalePrice, QString());
    EXPECT_EQ(form.barcode, QStringLiteral("A, B"));
    EXPECT_TRUE(form.isProduct());
    EXPECT_EQ(form.category()->pk, QStringLiteral("12"));
    EXPECT_EQ(form.unit()->pk, QStringLiteral("4"));
    EXPECT_EQ(form.publicCategory()->pk, QStringLiteral("h2")); // by code
    EXPECT_EQ(form.taxProductCode()->pk, QStringLiteral("z2")); // by pk
    EXPECT_EQ(form.loadingText(), QStringLiteral("Бараа шинэчилж байна ..."));
    EXPECT_FALSE(form.validate());

    const ProductUpsert save = form.upsert();
    EXPECT_EQ(save.barcode, QStringLiteral("A, B"));
    EXPECT_EQ(save.price, 1500.0);
    EXPECT_EQ(save.tags, (QStringList{QStringLiteral("62"), QStringLiteral("61")})); // the unknown tag is dropped
    EXPECT_EQ(save.categoryId, QStringLiteral("12"));
    EXPECT_EQ(save.uomId, QStringLiteral("4"));
    // The keys are collected by iteration because their order is part of what is checked; an
    // ordered JSON object keeps the order of insertion.
    std::vector<std::string> keys;
    for (auto it = save.productData.begin(); it != save.productData.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"publicCategoryValue", "selectedTaxProductCode", "vatType", "isCapitalTaxable",
                                              "barcodeValues", "imageList", "selectedInventoryCategory", "product"}));
    // The field's text "A, B" is split back into separate barcodes for the save.
    EXPECT_EQ(save.productData["barcodeValues"], Json::array({"A", "B"}));
    EXPECT_EQ(save.productData["publicCategoryValue"], "h2");
    EXPECT_EQ(save.productData["selectedTaxProductCode"], "z2");
    EXPECT_EQ(save.productData["product"]["pk"], "1001");
    EXPECT_EQ(save.productData["imageList"], Json::array({Json{{"name", "B01/a.png"}, {"is_uploaded", true}}}));
}

TEST(ProductFormModel, AnUnknownItemTypeOpensWithoutATypeAndTheSuggestionKeepsATypedCode)
{
    ItemModel item;
    item.pk = QStringLiteral("7");
    // "consu" is neither "product" nor "service". The form does not fall back to the mode passed
    // in: it opens without a type, and validate() refuses it with an empty toast.
    item.itemTypeKey = QStringLiteral("consu");
    ProductFormModel form(item, true, true, catalogue());
    EXPECT_FALSE(form.itemType());
    ASSERT_TRUE(form.validate());
    EXPECT_TRUE(form.validate()->toast.isEmpty());

    // A suggested code fills an empty field and gives way to a code already typed.
    ProductFormModel typed(std::nullopt, true, true, catalogue());
    typed.code = QStringLiteral("MY-1");
    typed.suggestCode(QStringLiteral("ITE002401"));
    EXPECT_EQ(typed.code, QStringLiteral("MY-1"));
    ProductFormModel empty(std::nullopt, true, true, catalogue());
    empty.suggestCode(QStringLiteral("ITE002401"));
    EXPECT_EQ(empty.code, QStringLiteral("ITE002401"));
}

} // namespace
