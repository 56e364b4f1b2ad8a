/*
 * Checks one line of a sale cart: which price it sells at, how a changed copy is made, and its
 * JSON and stored forms. The two helpers build a line around a shared item with wholesale terms,
 * and the tests then set further members directly. An amount follows from the line's price,
 * quantity and discount together with the item's wholesale terms, so the item has to survive
 * storage for the amount to come out the same.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/cart_item_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using CartItemModelTest = SaleRecordTest;

// The item's own price stays at 1000 whatever price the line gets; amounts follow the line, as the
// rows at 0.1 show.
std::shared_ptr<ItemModel> itemWith(std::optional<double> wholeSaleQty, std::optional<double> wholeSalePrice)
{
    return std::make_shared<ItemModel>(ItemModel{.pk = "item-1", .name = "Ус", .price = 1000.0,
                                                 .wholeSalePrice = wholeSalePrice, .wholeSaleQty = wholeSaleQty});
}

CartItemModel lineOf(std::shared_ptr<ItemModel> item, double price, double quantity)
{
    return CartItemModel{.item = std::move(item), .quantity = quantity, .price = price, .status = "status_draft"};
}

} // namespace

TEST_F(CartItemModelTest, PriceInForce)
{
    struct Case {
        const char* name;
        std::optional<double> wholeSaleQty;
        std::optional<double> wholeSalePrice;
        double price;
        double quantity;
        std::optional<double> discountedPrice;
        double amount;
        double currentPrice;
        double mainPrice; // getCurrentPrice(MainPrice::needed)
    };
    // Wholesale is in force when the item has a non-zero wholesale quantity and price and the line
    // reaches that quantity: 10 does, 9.999 does not. amount() then charges it even over a
    // discount: 3 at 900 gives 2700, while getCurrentPrice() returns the discounted 800. Asking
    // for the main price leaves the discount out and gives 900. Without wholesale the discount
    // counts, 3 at 800 being 2400. Amounts are rounded to eight decimals, halves away from zero,
    // so 3 times 0.1 is 0.3 and 0.000000005 becomes 0.00000001.
    const Case cases[] = {
        {"wholesale reached exactly", 10, 900, 1000, 10, {}, 9000, 900, 900},
        {"wholesale above the quantity", 10, 900, 1000, 9.999, {}, 9999, 1000, 1000},
        {"wholesale passed", 10, 900, 1000, 12, {}, 10800, 900, 900},
        {"wholesale quantity 0 never applies", 0, 900, 1000, 50, {}, 50000, 1000, 1000},
        {"no wholesale quantity", {}, 900, 1000, 50, {}, 50000, 1000, 1000},
        // A wholesale quantity without a wholesale price sells at the regular price.
        {"wholesale quantity without price", 5, {}, 1000, 6, {}, 6000, 1000, 1000},
        {"wholesale quantity with a zero price", 5, 0, 1000, 6, {}, 6000, 1000, 1000},
        {"no wholesale price keeps the discount", 5, {}, 1000, 6, 800, 4800, 800, 1000},
        {"discounted, wholesale not in force", {}, {}, 1000, 3, 800, 2400, 800, 1000},
        {"discount while wholesale is in force", 2, 900, 1000, 3, 800, 2700, 800, 900},
        {"rounding removes the floating-point remainder", {}, {}, 0.1, 3, {}, 0.3, 0.1, 0.1},
        {"halves round away from zero", {}, {}, 0.000000005, 1, {}, 0.00000001, 0.000000005, 0.000000005},
        {"a returned line", {}, {}, 0.1, -3, {}, -0.3, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartItemModel line = lineOf(itemWith(c.wholeSaleQty, c.wholeSalePrice), c.price, c.quantity);
        line.discountedPrice = c.discountedPrice;
        EXPECT_EQ(line.amount(), c.amount);
        EXPECT_EQ(line.getCurrentPrice(), c.currentPrice);
        EXPECT_EQ(line.getCurrentPrice(MainPrice::needed), c.mainPrice);
    }
    // Whatever the quantity, a line whose item has no wholesale quantity sells at its price.
    for (double quantity : {0.5, 1.0, 5.0, 1000.0}) {
        SCOPED_TRACE(quantity);
        // A bare test of quantity against wholesale quantity would let 0 through at once and
        // charge 900, so 0 has to count as no wholesale quantity.
        EXPECT_EQ(lineOf(itemWith(0, 900), 1000, quantity).amount(), 1000 * quantity);
    }
}

TEST_F(CartItemModelTest, CopyWithReplacesOnlyWhatIsGiven)
{
    CartItemModel line = lineOf(itemWith({}, {}), 1000, 2);
    line.vat = 90.91;
    line.cityTax = 18.18;
    line.discountedPrice = 800.0;
    line.promotionNames = QList<QString>{"Хямдрал"};
    line.fixedAmount = 5.0;

    const CartItemModel moreOf = line.copyWith({.quantity = 5.0});
    EXPECT_EQ(moreOf.quantity, 5.0);
    EXPECT_EQ(moreOf.status, line.status);
    EXPECT_EQ(moreOf.price, 1000.0);
    EXPECT_EQ(moreOf.discountedPrice, 800.0);
    EXPECT_EQ(moreOf.promotionNames, line.promotionNames);
    EXPECT_EQ(moreOf.vat, 90.91);
    EXPECT_EQ(moreOf.cityTax, 18.18);
    EXPECT_EQ(moreOf.fixedAmount, 5.0);
    EXPECT_EQ(moreOf.item, line.item) << "the copy shares the item";
    EXPECT_NE(moreOf, line) << "a copy is another line";

    // A price of 0.0 is a given value and replaces the 1000; an omitted one would keep it.
    const CartItemModel reward = line.copyWith({.price = 0.0, .status = QString("status_promo"), .isPromotionItem = true});
    EXPECT_EQ(reward.price, 0.0);
    EXPECT_EQ(reward.status, QStringLiteral("status_promo"));
    EXPECT_EQ(reward.isPromotionItem, true);
    EXPECT_EQ(reward.quantity, 2.0);
    EXPECT_EQ(reward.copyWith({}).isPromotionItem, true) << "not given keeps the flag";
}

TEST_F(CartItemModelTest, JsonFormWritesEveryKey)
{
    const CartItemModel line = lineOf(std::make_shared<ItemModel>(ItemModel{.pk = "p"}), 1500, 2);
    const Json json = line.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"item", "quantity", "price", "vat", "cityTax", "status",
                                                      "fixedAmount", "discountedPrice", "discountedTotalPrice",
                                                      "isPromotionItem", "discountAmount", "promotionNames"}));
    EXPECT_EQ(json["item"], ItemModel{.pk = "p"}.toJson());
    // The number's text is compared because 0 and 0.0 are equal as values; a whole amount must
    // still be written with its decimal. Absent fields appear as null and keep their key.
    EXPECT_EQ(json["vat"].dump(), "0.0");
    EXPECT_EQ(json["quantity"].dump(), "2.0");
    EXPECT_TRUE(json["discountedPrice"].is_null());
    EXPECT_TRUE(json["promotionNames"].is_null());
    EXPECT_EQ(line.toString(), QStringLiteral("Instance of 'CartItemModel'"));
}

TEST_F(CartItemModelTest, StoredFormRoundTripsAndRequiresTheFirstSevenFields)
{
    CartItemModel line = lineOf(itemWith(10, 900), 1000, 3);
    line.vat = 90.9;
    line.discountedTotalPrice = 2500.0;
    line.isPromotionItem = false;
    // The second name takes two bytes in UTF-8, so its stored length is 2: lengths count bytes,
    // not characters.
    line.promotionNames = QList<QString>{"A", "Б"};
    const QByteArray bytes = storedBytes(line, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 53);
    EXPECT_EQ(storedIndexOrder(bytes, registry), indexRange(0, 11));
    // The promotion names are a text list (tag 9), at the very end.
    EXPECT_TRUE(hexOf(bytes).ends_with("0b 09 02 00 00 00 01 00 00 00 41 02 00 00 00 d0 91"));

    const CartItemModel back = readBack<CartItemModel>(bytes, registry);
    // back is another line with another item, so == would be false here; only the content can
    // match.
    EXPECT_TRUE(records::equalContent(back, line));
    EXPECT_EQ(back.item->wholeSaleQty, 10.0);
    EXPECT_EQ(back.amount(), line.amount());

    // Index 1 (quantity) written absent makes the line unreadable, and so does each of the
    // first seven indices when it is missing.
    for (int required = 0; required <= 6; ++required) {
        SCOPED_TRACE(required);
        ValueWriter writer(registry);
        writer.writeByte(32 + 53);
        writer.writeByte(7);
        for (int index = 0; index <= 6; ++index) {
            // Index 99 is unknown to the reader and gets ignored. The count of 7 and the body stay
            // well formed, so the failure comes from the missing field and not from a lack of
            // bytes.
            writer.writeByte(quint8(index == required ? 99 : index));
            if (index == 0)
                writer.writeRecord(*line.item);
            else if (index == 5)
                writer.writeText(QStringLiteral("status_draft"));
            else
                writer.writeReal(1.0);
        }
        EXPECT_FALSE(decodeRecord<CartItemModel>(writer.bytes(), registry).ok());
    }
    QByteArray absentQuantity = bytes;
    const qsizetype quantityAt = absentQuantity.indexOf(QByteArray::fromHex("01 02 00 00 00 00 00 00 08 40"));
    // indexOf gives -1 when the pattern, index 1 with tag 2 and the real 3.0, is not there, and
    // the replacement below needs a real position.
    ASSERT_GT(quantityAt, 0);
    absentQuantity.replace(quantityAt, 10, QByteArray::fromHex("01 00"));
    const auto refused = decodeRecord<CartItemModel>(absentQuantity, registry);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, QStringLiteral("CartItemModel.quantity (index 1) is required but absent."));
}
