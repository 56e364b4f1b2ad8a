/*
 * Checks how two catalogue records read and write JSON and how they compare. An input that parses
 * is checked by its members and then written back, so one text tests both directions. The records
 * differ in equality: stock rows are equal by their fields, while a price line equals only itself,
 * so its content has to be compared through members or JSON.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/records/catalogue/product_price_line_model.h"

using namespace zarv;
using namespace zarv::test;

TEST(ItemStockQuantModel, JsonForms)
{
    // The integer 4 becomes the real 4.0 on reading, so it is written back as 4.0. The flag is a
    // text and keeps its quotes.
    const auto row = ItemStockQuantModel::fromJson(Json::parse(R"({"item_id": "7", "quantity": 4, "flag": "10"})"));
    ASSERT_TRUE(row.ok()) << row.error().message.toStdString();
    EXPECT_EQ(row.value().quantity, 4.0);
    EXPECT_EQ(row.value().toJson().dump(), R"({"item_id":"7","quantity":4.0,"flag":"10"})");
    EXPECT_EQ((ItemStockQuantModel{.itemId = "7"}).toJson().dump(), R"({"item_id":"7"})");

    // Each object holds one value of the wrong kind: a text for a number, a number for a text, a
    // boolean for a text. None is converted.
    for (const char* json : {R"({"quantity": "4"})", R"({"item_id": 7})", R"({"flag": true})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(ItemStockQuantModel::fromJson(Json::parse(json)).ok());
    }
}

TEST(ItemStockQuantModel, EqualByItsFields)
{
    const ItemStockQuantModel a{.itemId = "7", .quantity = 4.0};
    const ItemStockQuantModel b{.itemId = "7", .quantity = 4.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (ItemStockQuantModel{.itemId = "7"}));
    EXPECT_EQ(a.toString(), "ItemStockQuantModel(itemId: 7, quantity: 4.0, flag: null)");
}

TEST(ProductPriceLineModel, JsonForms)
{
    const auto line = ProductPriceLineModel::fromJson(Json::parse(R"({
        "brc": "b1", "pk": 15, "reference": false, "item": {"key": "7", "value": "Ус"},
        "price": 15, "wholesale_price": 12.5, "wholesale_qty": 10})"));
    ASSERT_TRUE(line.ok()) << line.error().message.toStdString();
    // The next line dereferences pk, so an absent one must end the test here.
    ASSERT_TRUE(line.value().pk);
    EXPECT_TRUE(line.value().pk->isInteger());
    EXPECT_EQ(line.value().price, 15.0);
    EXPECT_EQ(line.value().item, (KeyValuePair{.key = "7", .value = "Ус"}));
    EXPECT_EQ(line.value().toJson().dump(),
              R"({"brc":"b1","pk":15,"reference":false,"item":{"key":"7","value":"Ус"},)"
              R"("price":15.0,"wholesale_price":12.5,"wholesale_qty":10.0})");
    // pk keeps either kind of number: 15 stays an integer above, and 15.5 is written as a real.
    EXPECT_EQ((ProductPriceLineModel{.pk = Number(15.5)}).toJson().dump(), R"({"pk":15.5})");

    for (const char* json : {R"({"reference": "x"})", R"({"pk": "15"})", R"({"item": "7"})", R"({"price": "15"})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(ProductPriceLineModel::fromJson(Json::parse(json)).ok());
    }
}

TEST(ProductPriceLineModel, EqualsOnlyItself)
{
    const ProductPriceLineModel a{.pk = Number(15)};
    const ProductPriceLineModel b{.pk = Number(15)};
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
}
