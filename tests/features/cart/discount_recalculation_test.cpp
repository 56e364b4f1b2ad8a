// Pricing a cart again after a change: a line that the promotion already priced is sent
// with its discounted price, and the back-office prices it from the list price again, so
// the tenth off is taken once, however often the cart is priced.
#include "discount_fixture.h"

using namespace zarv;
using namespace zarv::test;

// The back-office takes a tenth off, so the milk goes from 1000 to 900 and the bread from 2000 to
// 1800. Were the 900 that is sent discounted again, the milk would fall to 810 and then to 729.
TEST_F(DiscountFixture, ALinePricedBeforeKeepsItsPriceWhenTheCartIsPricedAgain)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    const auto bread = item({.pk = QStringLiteral("p2"), .price = 2000.0});
    cart().addItem(milk);
    fireAndSettle();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().discountedPrice, 900.0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cart().addItem(bread);
        fireAndSettle();
        for (const CartItemModel& line : lines()) {
            const bool isMilk = line.item && line.item->pk == QStringLiteral("p1");
            EXPECT_EQ(line.discountedPrice, isMilk ? 900.0 : 1800.0) << line.item->pk.value_or(QString()).toStdString();
        }
    }
    // One request for the milk alone and one for each round.
    const QList<Json> bodies = discountBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies.last()["hdr"]["order_lines"][0]["price_unit"], 900.0) << "the discounted price is what is sent";
}

TEST_F(DiscountFixture, AMergedTableCartIsChargedInFullUntilTheBackOfficePricesItOnce)
{
    const auto a = item({.pk = QStringLiteral("A")});
    const CartRef one = cart().getOrCreateCartForTable(QStringLiteral("1"));
    CartItemModel two;
    two.item = a;
    two.quantity = 2;
    two.price = 1000.0;
    two.status = QStringLiteral("status_draft");
    // Written straight into the cart, past addItem, so no calculation starts for table 1.
    one->items = {two};
    // Also selects table 2's cart, which is why the next add lands there.
    cart().getOrCreateCartForTable(QStringLiteral("2"));
    cart().addItem(a);
    fireAndSettle();
    ASSERT_EQ(lines().size(), 1);
    ASSERT_EQ(lines().first().discountedTotalPrice, 900.0);
    ASSERT_EQ(discountBodies().size(), 1);

    // The 900 was worked out for one unit. Kept as the total of the merged line, it would charge
    // 900 for three.
    const CartRef merged = bh().mergeCartToTable(QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->items.size(), 1);
    EXPECT_EQ(merged->items.first().quantity, 3.0);
    EXPECT_EQ(merged->totalAmount, 3000.0) << "no discount of one unit stands for three";
    EXPECT_EQ(merged->remainingAmount(), 3000.0);
    EXPECT_EQ(cart().totalAmt().state(), 3000.0);

    // Nothing after the merge starts a calculation, so a second request shows that the merge did.
    // A tenth off 3000 leaves 2700.
    fireAndSettle();
    const QList<Json> bodies = discountBodies();
    ASSERT_EQ(bodies.size(), 2) << "the merged cart is priced once";
    EXPECT_EQ(bodies.last()["hdr"]["order_lines"][0]["qty"], 3.0);
    EXPECT_EQ(bodies.last()["hdr"]["order_lines"][0]["price_unit"], 1000.0);
    EXPECT_EQ(cart().selectedCart()->totalAmount, 2700.0);
}
