// Pricing a cart again after a change: a line that the promotion already priced is sent
// with its discounted price, and the back-office prices it from the list price again, so
// the tenth off is taken once, however often the cart is priced.
#include "discount_fixture.h"

using namespace zarv;
using namespace zarv::test;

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
    const QList<Json> bodies = discountBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies.last()["hdr"]["order_lines"][0]["price_unit"], 900.0) << "the discounted price is what is sent";
}
