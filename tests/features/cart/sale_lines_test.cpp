// The sale lines of a cart for the upload record of the sale.
#include "features/cart/cart_feature.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarv;

namespace {

using Json = nlohmann::ordered_json;

// Sets just an id, a name and a price. The optional fields stay unset, so each test adds only
// those it is about.
std::shared_ptr<ItemModel> saleItem(const QString& pk)
{
    auto item = std::make_shared<ItemModel>();
    item->pk = pk;
    // A name outside ASCII shows that the JSON text carries the letters themselves and not escape
    // sequences.
    item->name = QStringLiteral("Сүү 1л");
    item->price = 1000.0;
    return item;
}

// The line has its own price beside the item's, and the unit price is taken from the line: a
// reward line priced 0 sells at 0 although its item costs 1000. The item is shared, so several
// lines may point to one record.
CartItemModel saleLine(std::shared_ptr<ItemModel> item, double quantity, double price)
{
    CartItemModel line;
    line.item = std::move(item);
    line.quantity = quantity;
    line.price = price;
    line.status = QStringLiteral("status_draft");
    return line;
}

// Builds the state directly, with no store or provider, because the sale lines are worked out from
// the cart alone.
CartState cartOf(QList<CartItemModel> lines)
{
    CartState cart;
    cart.id = QStringLiteral("cart_1");
    cart.items = std::move(lines);
    return cart;
}

} // namespace

TEST(SaleLinesTest, ADiscountedLineAsTheUploadRecordCarriesIt)
{
    auto item = saleItem(QStringLiteral("1001"));
    item->code = QStringLiteral("SU-1");
    item->barcode = QStringLiteral("8650000000017");
    // The barcode type is found by looking up the item's barcode in this list, and is written in
    // capitals.
    item->barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("8650000000017"))},
                                              {QStringLiteral("type"), Value(QStringLiteral("ean13"))}}};
    item->publicInventoryCategoryCode = QStringLiteral("2211");
    // Only the second part, 305, reaches the upload record.
    item->taxProductCode = KeyValuePair{QStringLiteral("41"), QStringLiteral("305")};
    item->decNo = QStringLiteral("D-7");
    item->itemNo = 3;
    item->stockQr = QStringLiteral("TANK-92-0001");
    item->vatType = QStringLiteral("has_vat");
    CartItemModel line = saleLine(item, 3, 1000);
    line.discountedPrice = 900.0;
    line.discountedTotalPrice = 2700.0;
    line.discountAmount = 300.0;
    // The tax of a single unit, not of the line: the unit price becomes 900 - 81.81818182 =
    // 818.18181818, while the total stays 3 x 900 = 2700 with the tax included.
    line.vat = 81.81818182;

    const QList<LinesModel> sale = cartOf({line}).getAllItemLines();
    ASSERT_EQ(sale.size(), 1);
    // The whole text is compared, so key order, number format and the absence of further keys are
    // all part of the expectation. A whole quantity is written as 3.0, while the customs item
    // number stays an integer.
    EXPECT_EQ(sale.first().toJson().dump(),
              R"({"pk":"1001","name":"Сүү 1л","quantity":3.0,"unit_price":818.18181818,"vat":81.81818182,"capital_tax":0.0,)"
              R"("total_price":2700.0,"total_price_undiscounted":3000.0,"barcode":"8650000000017","code":"SU-1",)"
              R"("status":"status_draft","barcode_type":"EAN13","classification_code":"2211","tax_product_code":"305",)"
              R"("customs_dec_no":"D-7","customs_item_no":3,"discount_amount":300.0,"unit_price_undiscounted":1000.0,)"
              R"("stock_qr":"TANK-92-0001","vat_type":"has_vat"})");
}

TEST(SaleLinesTest, PricesTotalsAndBarcodeTypes)
{
    // Members with a default can be left out of a row, so a row names a barcode type or a discount
    // only when it expects one. An empty discountAmount also means that the key is absent from the
    // JSON.
    struct Case {
        const char* name;
        CartItemModel line;
        double unitPrice;
        double totalPrice;
        double totalUndiscounted;
        double unitUndiscounted;
        QString barcodeType = QStringLiteral("UNDEFINED");
        std::optional<double> discountAmount{};
    };
    // The wholesale price applies from exactly 10 units on. 10 x 900 and 9 x 1000 both make 9000,
    // so only the unit price tells the two rows apart.
    auto wholesale = saleItem(QStringLiteral("w"));
    wholesale->wholeSaleQty = 10.0;
    wholesale->wholeSalePrice = 900.0;
    auto noWholesalePrice = saleItem(QStringLiteral("n"));
    noWholesalePrice->wholeSaleQty = 10.0;
    // The first entry has another barcode and no type, so the lookup must pass over it and go on
    // to the second.
    auto lowerCase = saleItem(QStringLiteral("b"));
    lowerCase->barcode = QStringLiteral("123");
    lowerCase->barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("999"))}},
                                          ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("123"))},
                                                   {QStringLiteral("type"), Value(QStringLiteral("code128"))}}};
    // The only entry belongs to another barcode. Its type must not be borrowed, so the result
    // stays UNDEFINED.
    auto noMatch = saleItem(QStringLiteral("m"));
    noMatch->barcode = QStringLiteral("123");
    noMatch->barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("999"))},
                                                 {QStringLiteral("type"), Value(QStringLiteral("ean8"))}}};
    CartItemModel reward = saleLine(saleItem(QStringLiteral("r")), 2, 0);
    reward.status = QStringLiteral("done");
    reward.isPromotionItem = true;
    CartItemModel fixed = saleLine(saleItem(QStringLiteral("f")), 2, 1000);
    // Replaces only the undiscounted total, 5000; the total price is still 2 x 1000 = 2000.
    fixed.fixedAmount = 5000;
    CartItemModel taxed = saleLine(saleItem(QStringLiteral("t")), 3, 1000);
    // Both taxes are per unit and come off the unit price: 1000 - 89.28571429 - 17.85714286 =
    // 892.85714285. The total and the undiscounted unit price keep them.
    taxed.vat = 89.28571429;
    taxed.cityTax = 17.85714286;
    CartItemModel discountedWholesale = saleLine(wholesale, 10, 1000);
    // Has no effect once the wholesale price applies: the total is 10 x 900 = 9000, not 10 x 800.
    discountedWholesale.discountedPrice = 800.0;
    // The 4 in the ninth decimal place is rounded away, so the sale line carries 1000.0.
    discountedWholesale.discountAmount = 1000.000000004;

    const Case cases[] = {
        {.name = "a reward line", .line = reward, .unitPrice = 0, .totalPrice = 0, .totalUndiscounted = 0, .unitUndiscounted = 0},
        {.name = "wholesale from its quantity on", .line = saleLine(wholesale, 10, 1000),
         .unitPrice = 900, .totalPrice = 9000, .totalUndiscounted = 9000, .unitUndiscounted = 900},
        {.name = "below the wholesale quantity", .line = saleLine(wholesale, 9, 1000),
         .unitPrice = 1000, .totalPrice = 9000, .totalUndiscounted = 9000, .unitUndiscounted = 1000},
        {.name = "a wholesale quantity without a wholesale price sells at the price", .line = saleLine(noWholesalePrice, 12, 1000),
         .unitPrice = 1000, .totalPrice = 12000, .totalUndiscounted = 12000, .unitUndiscounted = 1000},
        {.name = "the wholesale price wins over a discounted price", .line = discountedWholesale,
         .unitPrice = 900, .totalPrice = 9000, .totalUndiscounted = 9000, .unitUndiscounted = 900, .discountAmount = 1000.0},
        {.name = "a fixed amount is the undiscounted total", .line = fixed,
         .unitPrice = 1000, .totalPrice = 2000, .totalUndiscounted = 5000, .unitUndiscounted = 1000},
        {.name = "taxes come off the unit price", .line = taxed,
         .unitPrice = 892.85714285, .totalPrice = 3000, .totalUndiscounted = 3000, .unitUndiscounted = 1000},
        {.name = "a matching entry's type in capitals", .line = saleLine(lowerCase, 1, 1000),
         .unitPrice = 1000, .totalPrice = 1000, .totalUndiscounted = 1000, .unitUndiscounted = 1000, .barcodeType = QStringLiteral("CODE128")},
        {.name = "no matching entry", .line = saleLine(noMatch, 1, 1000),
         .unitPrice = 1000, .totalPrice = 1000, .totalUndiscounted = 1000, .unitUndiscounted = 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<LinesModel> sale = cartOf({c.line}).getAllItemLines();
        ASSERT_EQ(sale.size(), 1);
        EXPECT_EQ(sale.first().quantity, c.line.quantity);
        // Doubles are compared exactly, with no tolerance, so stray digits left over from a
        // subtraction or a product would fail the row.
        EXPECT_EQ(sale.first().unitPrice, c.unitPrice);
        EXPECT_EQ(sale.first().totalPrice, c.totalPrice);
        EXPECT_EQ(sale.first().totalPriceUndiscounted, c.totalUndiscounted);
        EXPECT_EQ(sale.first().unitPriceUnDiscounted, c.unitUndiscounted);
        EXPECT_EQ(sale.first().barcodeType, c.barcodeType);
        EXPECT_EQ(sale.first().discountAmount, c.discountAmount);
        EXPECT_EQ(sale.first().status, c.line.status);
        EXPECT_EQ(sale.first().isPromotionItem, c.line.isPromotionItem);
        // Without a discount the key is left out altogether; it is not written as null or 0.
        EXPECT_EQ(sale.first().toJson().contains("discount_amount"), c.discountAmount.has_value());
        EXPECT_FALSE(sale.first().toJson().contains("temp_line_id"));
    }
}

TEST(SaleLinesTest, EveryLineInOrderAndTheItemCount)
{
    EXPECT_TRUE(cartOf({}).getAllItemLines().isEmpty());
    EXPECT_EQ(cartOf({}).calculateItemCount(), 0.0);

    const auto item = saleItem(QStringLiteral("1001"));
    // The three lines share one item and differ in status, quantity or reward flag. Merging them
    // by item would lose what sets them apart, so each must come out as a line of its own, in cart
    // order.
    CartItemModel sent = saleLine(item, 2, 1000);
    sent.status = QStringLiteral("status_done");
    CartItemModel reward = saleLine(item, 0.5, 0);
    reward.isPromotionItem = true;
    const CartState cart = cartOf({sent, saleLine(item, 1.25, 1000), reward});
    const QList<LinesModel> sale = cart.getAllItemLines();
    ASSERT_EQ(sale.size(), 3) << "nothing is merged or left out";
    EXPECT_EQ(sale.at(0).status, QStringLiteral("status_done"));
    EXPECT_EQ(sale.at(1).quantity, 1.25);
    EXPECT_EQ(sale.at(2).isPromotionItem, true);
    // The count adds up quantities, not lines, and includes sent and reward lines: 2 + 1.25 + 0.5
    // = 3.75. These fractions are exact in binary, so the comparison can be exact too.
    EXPECT_EQ(cart.calculateItemCount(), 3.75);
}
