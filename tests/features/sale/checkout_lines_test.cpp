/*
 * Checks the checkout rules that need no window: the order of lines, the total rows, which lines
 * are locked, the promotion name and whether a cart may be charged. Each test builds carts and
 * lines in memory and passes them to CheckoutLines functions, so no service, store or event loop
 * is involved and the tests share no state.
 */
#include "features/sale/domain/checkout_lines.h"

#include <gtest/gtest.h>

using namespace zarv;

namespace {

// Every line costs 1000, so totals follow from the quantity alone. The promotion flag is set only
// for promotion lines and otherwise keeps its default.
CartItemModel line(const char* pk, bool promotion = false, double quantity = 1)
{
    CartItemModel out;
    out.item = std::make_shared<ItemModel>();
    out.item->pk = QString::fromLatin1(pk);
    out.item->name = QString::fromLatin1(pk);
    out.quantity = quantity;
    out.price = 1000;
    if (promotion)
        out.isPromotionItem = true;
    return out;
}

// Reduces lines to their keys so that an order can be compared at a glance. Each line needs an
// item with a pk, as line() provides.
QStringList pks(const QList<CartItemModel>& lines)
{
    QStringList out;
    for (const CartItemModel& l : lines)
        out << *l.item->pk;
    return out;
}

} // namespace

// The lines are reversed and the promotions then moved to the end, keeping their reversed order.
// For P1, A, P2, B the reversal gives B, P2, A, P1, and the result is B, A, P2, P1.
TEST(CheckoutLinesTest, DisplayOrderPutsTheLastLineFirstAndPromotionsLast)
{
    EXPECT_EQ(pks(CheckoutLines::displayOrder({line("A"), line("B", true), line("C")})), QStringList({"C", "A", "B"}));
    EXPECT_EQ(pks(CheckoutLines::displayOrder({line("P1", true), line("A"), line("P2", true), line("B")})),
              QStringList({"B", "A", "P2", "P1"}));
    EXPECT_TRUE(CheckoutLines::displayOrder({}).isEmpty());
}

TEST(CheckoutLinesTest, TotalRowsShowOnlyWhatIsAboveZeroWithThePosRates)
{
    CartState cart;
    cart.items = {line("A", false, 2)};
    QList<CheckoutLines::TotalRow> rows = CheckoutLines::totalRows(cart, std::nullopt);
    // Two pieces at 1000 give 2000. Discount and taxes are zero, so only the total remains.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].label, QStringLiteral("НИЙТ ДҮН:"));
    EXPECT_TRUE(rows[0].isTotal);
    EXPECT_DOUBLE_EQ(rows[0].amount, 2000);

    cart.discountAmount = 150;
    // Taxes are stored per piece: with a quantity of 2, a VAT of 100 shows as 200 and a city tax
    // of 20 as 40.
    cart.items[0].vat = 100;
    cart.items[0].cityTax = 20;
    InfoModel info;
    info.vatRate = 12;
    // A fractional rate keeps its decimals in the label, while 12 is printed without any.
    info.capitalTaxRate = 2.5;
    rows = CheckoutLines::totalRows(cart, info);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].label, QStringLiteral("Хямдрал:"));
    EXPECT_DOUBLE_EQ(rows[0].amount, 150);
    EXPECT_EQ(rows[1].label, QStringLiteral("НХАТ (2.5%):"));
    EXPECT_DOUBLE_EQ(rows[1].amount, 40);
    EXPECT_EQ(rows[2].label, QStringLiteral("НӨАТ (12%):"));
    EXPECT_DOUBLE_EQ(rows[2].amount, 200);
    EXPECT_EQ(rows[3].label, QStringLiteral("НИЙТ ДҮН:"));

    // Without POS information the record's own rates are shown.
    rows = CheckoutLines::totalRows(cart, std::nullopt);
    EXPECT_EQ(rows[1].label, QStringLiteral("НХАТ (2%):"));
    EXPECT_EQ(rows[2].label, QStringLiteral("НӨАТ (10%):"));
}

// A line is locked only when both conditions hold: it was sent, under either spelling of the
// status, and the activity serves tables. CAFE does not count as such an activity.
TEST(CheckoutLinesTest, LockedLinesAreSentLinesOfTableServedActivities)
{
    CartItemModel done = line("A");
    done.status = QStringLiteral("status_done");
    CartItemModel doneShort = line("B");
    doneShort.status = QStringLiteral("done");
    const CartItemModel draft = line("C");
    EXPECT_TRUE(CheckoutLines::isTableServed(QStringLiteral("HOTEL")));
    EXPECT_TRUE(CheckoutLines::isTableServed(QStringLiteral("SERVICE")));
    EXPECT_FALSE(CheckoutLines::isTableServed(QStringLiteral("SALE")));
    EXPECT_FALSE(CheckoutLines::isTableServed(QStringLiteral("CAFE")));
    EXPECT_TRUE(CheckoutLines::isLocked(done, true));
    EXPECT_TRUE(CheckoutLines::isLocked(doneShort, true));
    EXPECT_FALSE(CheckoutLines::isLocked(done, false));
    EXPECT_FALSE(CheckoutLines::isLocked(draft, true));
}

// The line's own name wins over the cart's. Without a cart to fall back on, the result is empty
// rather than a blank name.
TEST(CheckoutLinesTest, PromotionNameFallsBackToTheCartsFirst)
{
    CartState cart;
    cart.promotionNames = QList<QString>{QStringLiteral("Cart promo")};
    CartItemModel own = line("A");
    own.promotionNames = QList<QString>{QStringLiteral("Own")};
    EXPECT_EQ(CheckoutLines::firstPromotionName(own, &cart), QStringLiteral("Own"));
    EXPECT_EQ(CheckoutLines::firstPromotionName(line("B"), &cart), QStringLiteral("Cart promo"));
    EXPECT_EQ(CheckoutLines::firstPromotionName(line("B"), nullptr), std::nullopt);
}

// Charging needs a selected id that matches a cart with at least one line. No selection, the empty
// cart_1 and the unknown cart_9 are all refused.
TEST(CheckoutLinesTest, ChargeNeedsALineAndIsBlockedByADiscountOnlyWithTheErpLink)
{
    auto empty = std::make_shared<CartState>();
    empty->id = QStringLiteral("cart_1");
    auto filled = std::make_shared<CartState>();
    filled->id = QStringLiteral("cart_2");
    filled->items = {line("A")};
    filled->items[0].price = 0; // a total of 0 still charges: lines count, not money
    const QList<CartRef> carts{empty, filled};
    InfoModel linked;
    linked.isOdooEnabled = true;
    // The link setting is left untouched here, so this record and a missing one must both count as
    // having no link.
    InfoModel unlinked;

    EXPECT_FALSE(CheckoutLines::mayCharge(carts, std::nullopt, false, std::nullopt));
    EXPECT_FALSE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_1"), false, std::nullopt));
    EXPECT_FALSE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_9"), false, std::nullopt));
    EXPECT_TRUE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_2"), false, std::nullopt));
    EXPECT_TRUE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_2"), true, unlinked));
    EXPECT_TRUE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_2"), true, std::nullopt));
    EXPECT_FALSE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_2"), true, linked));
    EXPECT_TRUE(CheckoutLines::mayCharge(carts, QStringLiteral("cart_2"), false, linked));
}
