/*
 * Checks the sums and getters of CartState on carts built by hand, with no store, notifier or
 * session behind them. Two helpers make a catalogue item and a cart line; the tests put such lines
 * into an empty cart and compare what the cart derives from them. Amounts are compared exactly
 * rather than within a tolerance, so the expected values also fix where rounding takes place.
 */
#include "features/cart/cart_feature.h"

#include <gtest/gtest.h>

using namespace zarv;

namespace {

// The item's price is 1000 whatever the line sells at. The cart sums use the line's own price, as
// the 3 x 0.1 case below shows, and take only the wholesale terms and the VAT type from the item.
std::shared_ptr<ItemModel> itemOf(std::optional<double> wholesaleQty = std::nullopt,
                                  std::optional<double> wholesalePrice = std::nullopt,
                                  std::optional<QString> vatType = std::nullopt)
{
    auto item = std::make_shared<ItemModel>();
    item->pk = QStringLiteral("p1");
    item->price = 1000.0;
    item->wholeSaleQty = wholesaleQty;
    item->wholeSalePrice = wholesalePrice;
    item->vatType = vatType;
    return item;
}

CartItemModel lineOf(std::shared_ptr<ItemModel> item, double quantity, double price)
{
    CartItemModel line;
    line.item = std::move(item);
    line.quantity = quantity;
    line.price = price;
    line.status = QStringLiteral("status_draft");
    return line;
}

} // namespace

TEST(CartState, EmptyCartHasItsDefaults)
{
    const CartState cart = CartState::empty();
    EXPECT_EQ(cart.id, QString());
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_EQ(cart.type, CartType::regular);
    EXPECT_EQ(cart.status, CartStatus::draft);
    EXPECT_EQ(cart.itemCount(), 0.0);
    // With no first line to take a VAT type from, the tax type falls back to 1.
    EXPECT_EQ(cart.taxType(), 1);
    EXPECT_EQ(cart.calculateTotal(), 0.0);
    EXPECT_EQ(cart.calculateTotalVat(), 0.0);
    EXPECT_EQ(cart.calculateTotalCityTax(), 0.0);
    EXPECT_EQ(cart.calculateTotalNoTax(), 0.0);
    EXPECT_EQ(toString(CartType::service), QStringLiteral("CartType.service"));
    EXPECT_EQ(toString(CartStatus::draft), QStringLiteral("CartStatus.draft"));
    // Only the start and the end of the text are compared, so the fields between them are not
    // fixed by this test.
    EXPECT_TRUE(cart.toString().startsWith(QStringLiteral("CartState(id: , items: [], type: CartType.regular, status: "
                                                          "CartStatus.draft, totalAmount: 0.0, ")));
    EXPECT_TRUE(cart.toString().endsWith(QStringLiteral("isService: false, orderType: null)")));
}

// The remaining amount is the total less the four payments and the change is what they exceed it
// by, neither going below 0. With a total of 1000, 300 cash + 200 bank leaves 500 to pay, and 1500
// cash leaves 0 to pay and 500 change.
TEST(CartState, RemainingAndChangeAmountsFromTheFourPayments)
{
    struct Case {
        const char* name;
        double cash = 0, bank = 0, loan = 0, qpay = 0, paid = 0;
        double remaining;
        double change;
    };
    const Case cases[] = {
        {.name = "nothing paid", .remaining = 1000, .change = 0},
        {.name = "paid in part by two means", .cash = 300, .bank = 200, .remaining = 500, .change = 0},
        {.name = "paid exactly", .cash = 100, .bank = 200, .loan = 300, .qpay = 400, .remaining = 0, .change = 0},
        {.name = "paid above the total", .cash = 1500, .remaining = 0, .change = 500},
        {.name = "the recorded paid amount takes no part", .paid = 1000, .remaining = 1000, .change = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartState cart = CartState::empty();
        cart.totalAmount = 1000;
        cart.cashPaymentAmount = c.cash;
        cart.bankPaymentAmount = c.bank;
        cart.loanPaymentAmount = c.loan;
        cart.qpayAmount = c.qpay;
        cart.paidAmount = c.paid;
        EXPECT_EQ(cart.remainingAmount(), c.remaining);
        EXPECT_EQ(cart.changeAmount(), c.change);
    }
}

// A line uses the wholesale price once its quantity reaches the wholesale quantity: 5 x 900 =
// 4500, but 4 x 1000 = 4000. A wholesale quantity of 0 means there is no wholesale sale, hence 50
// x 1000.
TEST(CartState, CalculateTotalByTheLineRules)
{
    struct Case {
        const char* name;
        QList<CartItemModel> lines;
        double total;
    };
    CartItemModel discounted = lineOf(itemOf(), 2, 1000);
    discounted.discountedPrice = 499.75;
    discounted.discountedTotalPrice = 999.5;
    CartItemModel reward = lineOf(itemOf(), 1, 0);
    reward.isPromotionItem = true;
    reward.discountedTotalPrice = 250; // a reward line counts nothing, whatever it carries
    // In binary floating point 3 x 0.1 is slightly above 0.3, so the exact comparison would fail
    // without the rounding of the line.
    CartItemModel tenth = lineOf(itemOf(), 3, 0.1);
    const Case cases[] = {
        {"wholesale price from the wholesale quantity on", {lineOf(itemOf(5, 900), 5, 1000)}, 4500},
        {"below the wholesale quantity", {lineOf(itemOf(5, 900), 4, 1000)}, 4000},
        {"no wholesale quantity", {lineOf(itemOf(0, 900), 50, 1000)}, 50000},
        {"wholesale quantity without a wholesale price sells at the price", {lineOf(itemOf(5), 5, 1000)}, 5000},
        {"3 x 0.1 rounded per line", {tenth}, 0.3},
        {"a discounted line total as it is", {discounted}, 999.5},
        {"reward lines are skipped", {lineOf(itemOf(), 1, 1000), reward}, 1000},
        {"with a discounted line the sum is not rounded", {discounted, tenth}, 999.5 + 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartState cart = CartState::empty();
        cart.items = c.lines;
        // For the last case the expected value is written as 999.5 + 0.3 so that it goes through
        // the same unrounded addition as the cart's sum.
        EXPECT_EQ(cart.calculateTotal(), c.total);
    }
}

// Line taxes are per unit and multiplied by the quantity. Reward lines count in the taxes and the
// item count (3 + 1 + 3 = 7) but not in the total: 3 x 1120 + 3 x 1 = 3363. The amount without tax
// is the total less both tax sums: 3363 - 301.1 - 60.02 = 3001.88.
TEST(CartState, TaxSumsCountRewardLinesAndRoundOnlyTheSum)
{
    CartState cart = CartState::empty();
    CartItemModel sold = lineOf(itemOf(), 3, 1120);
    sold.vat = 100;
    sold.cityTax = 20;
    CartItemModel reward = lineOf(itemOf(), 1, 0);
    reward.isPromotionItem = true;
    reward.vat = 0.1;
    reward.cityTax = 0.02;
    CartItemModel thirds = lineOf(itemOf(), 3, 1);
    thirds.vat = 1.0 / 3.0;
    cart.items = {sold, reward, thirds};
    EXPECT_EQ(cart.calculateTotalVat(), 301.1); // 300 + 0.1 + 3 × 0.333…
    EXPECT_EQ(cart.calculateTotalCityTax(), 60.02);
    EXPECT_EQ(cart.calculateTotal(), 3363.0);
    EXPECT_EQ(cart.calculateTotalNoTax(), 3001.88);
    EXPECT_EQ(cart.itemCount(), 7.0);
}

TEST(CartState, TaxTypeFromTheFirstLinesItem)
{
    const std::pair<std::optional<QString>, int> cases[] = {
        {QStringLiteral("has_vat"), 1}, {QStringLiteral("vat_free"), 2}, {QStringLiteral("vat_zero"), 3},
        {QStringLiteral("other"), 1},   {std::nullopt, 1},
    };
    for (const auto& [vatType, expected] : cases) {
        SCOPED_TRACE(vatType.value_or(QStringLiteral("none")).toStdString());
        CartState cart = CartState::empty();
        // The second line is vat_zero in each case, so an unknown or unset type on the first line
        // giving 1 instead of 3 shows that later lines are not consulted.
        cart.items = {lineOf(itemOf(std::nullopt, std::nullopt, vatType), 1, 1),
                      lineOf(itemOf(std::nullopt, std::nullopt, QStringLiteral("vat_zero")), 1, 1)};
        EXPECT_EQ(cart.taxType(), expected);
    }
}

TEST(CartState, MetadataGetters)
{
    CartState cart = CartState::empty();
    EXPECT_FALSE(cart.passenger());
    EXPECT_FALSE(cart.getLoyaltyData());
    EXPECT_FALSE(cart.isPassMeta());

    // The loyalty value is handed back as whatever JSON it is, here a plain number, while isPass
    // counts only as a JSON boolean.
    cart.metadata = nlohmann::ordered_json{{"passenger", {{"name", "Бат"}}}, {"loyalty", 12}, {"isPass", "true"}};
    EXPECT_EQ(cart.passenger(), (nlohmann::ordered_json{{"name", "Бат"}}));
    EXPECT_EQ(cart.getLoyaltyData(), nlohmann::ordered_json(12));
    EXPECT_FALSE(cart.isPassMeta()) << "the text \"true\" is not the flag";
    (*cart.metadata)["isPass"] = true;
    EXPECT_TRUE(cart.isPassMeta());
}
