/*
 * Checks how open carts are numbered, selected, published and removed. The tests act through
 * cart() or on the cart list behind bh(), then compare four things that can differ from one
 * another: the list, the selection, the published total and `displayed`, which records what the
 * customer display was told. Removing a cart, for example, moves the selection but can leave the
 * old total standing. Carts are compared by pointer, so equality here means the same cart object
 * and not the same contents.
 */
#include "cart_fixture.h"

#include "backend/settings/settings_keys.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class OpenCartsTest : public CartFixture {
protected:
    // Reads the counter as a Value with its type, so a text or a real left in place can be told
    // from an integer.
    std::optional<Value> storedBillNo() const { return m_service->appBox()->get(BoxKey(SettingsKey::lastBillNo)); }
};

} // namespace

TEST_F(OpenCartsTest, BillNumbersFromTheStoredCounter)
{
    struct Case {
        const char* name;
        // With nullopt the key is removed before the cart is opened.
        std::optional<Value> stored;
        const char* id;
        const char* billNo;
        Value storedAfter;
    };
    // An integer n gives n + 1 to both the cart and the store: 41 makes cart_42, bill number 42
    // and a stored 42. A missing entry counts as 0. A value of another type is not overwritten,
    // and the cart gets number 0.
    const Case cases[] = {
        {"fresh store", std::nullopt, "cart_1", "1", Value(1)},
        {"counter 41", Value(41), "cart_42", "42", Value(42)},
        {"a text is left alone", Value("abc"), "cart_0", "0", Value("abc")},
        {"a real is not an integer", Value(4.0), "cart_0", "0", Value(4.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = service().appBox();
        if (c.stored)
            ASSERT_TRUE(app->put(BoxKey(SettingsKey::lastBillNo), *c.stored).ok());
        else
            ASSERT_TRUE(app->remove(BoxKey(SettingsKey::lastBillNo)).ok());
        cart().addCart();
        const CartRef opened = cart().selectedCart();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->id, QString::fromUtf8(c.id));
        EXPECT_EQ(opened->billNo, QString::fromUtf8(c.billNo));
        EXPECT_EQ(opened->tableId, std::nullopt);
        EXPECT_EQ(storedBillNo(), c.storedAfter);
        // Leaves no cart open for the next row. The counter needs its own reset at the top of the
        // loop, because removing a cart does not give its number back.
        cart().removeCart(opened);
    }
}

// The number is spent when the cart opens, not when it is paid, so an abandoned cart leaves a gap:
// cart_1 is gone and the next one is cart_2.
TEST_F(OpenCartsTest, ANumberIsTakenForEveryCartPaidOrNot)
{
    cart().addCart();
    const CartRef first = cart().selectedCart();
    EXPECT_EQ(first->id, QStringLiteral("cart_1"));
    cart().removeCart(first); // unpaid
    cart().addCart();
    EXPECT_EQ(cart().selectedCart()->id, QStringLiteral("cart_2"));
    EXPECT_EQ(storedBillNo(), Value(2));
}

TEST_F(OpenCartsTest, RemovingACartSelectsTheLastRemaining)
{
    for (int i = 0; i < 3; ++i)
        cart().addCart();
    const QList<CartRef> open = bh().carts();
    // With the first cart selected and the second removed, a selection that merely stayed where it
    // was would fail the check below.
    cart().selection().select(open.at(0));

    bh().removeCart(open.at(1));
    EXPECT_EQ(bh().carts(), (QList<CartRef>{open.at(0), open.at(2)}));
    EXPECT_EQ(cart().selectedCart(), open.at(2)) << "the last one, whichever was selected";
    EXPECT_EQ(displayed.last(), nullptr) << "the display shows the selection itself";

    // A copy of a cart is not that cart: the list stays, the selection still moves.
    cart().selection().select(open.at(0));
    bh().removeCart(std::make_shared<CartState>(*open.at(0)));
    EXPECT_EQ(bh().carts(), (QList<CartRef>{open.at(0), open.at(2)}));
    EXPECT_EQ(cart().selectedCart(), open.at(2));
}

TEST_F(OpenCartsTest, RemovingTheOnlyCartLeavesNoSelectionAndTheLastTotal)
{
    cart().addItem(item({.pk = QStringLiteral("p1"), .price = 1500.0}));
    EXPECT_EQ(cart().totalAmt().state(), 1500.0);
    bh().removeCart(cart().selectedCart());
    EXPECT_TRUE(bh().carts().isEmpty());
    EXPECT_EQ(cart().selection().state(), std::nullopt);
    // Removal publishes no zero: the old total stays until a later calculation replaces it, so a
    // total says nothing about whether a cart is selected.
    EXPECT_EQ(cart().totalAmt().state(), 1500.0);
    EXPECT_EQ(displayed.last(), nullptr);
}

TEST_F(OpenCartsTest, EveryRecomputationReachesTheCustomerDisplay)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1200.0});
    cart().addItem(milk);
    const CartRef selected = cart().selectedCart();
    ASSERT_FALSE(displayed.isEmpty());
    EXPECT_EQ(displayed.last(), selected);
    EXPECT_EQ(selected->totalAmount, 1200.0);
    // Counted only after the first add, which also opens the cart; from here one added unit must
    // mean exactly one more notification.
    const qsizetype before = displayed.size();
    cart().addItem(milk);
    EXPECT_EQ(displayed.size(), before + 1);
    EXPECT_EQ(cart().totalAmt().state(), 2400.0);

    // A selected id that names no listed cart: no total is published, the display hears of
    // no cart.
    auto stray = std::make_shared<CartState>(CartState::empty());
    stray->id = QStringLiteral("cart_99");
    cart().selection().select(stray);
    bh().calcTotalAmt();
    EXPECT_EQ(cart().totalAmt().state(), 2400.0);
    EXPECT_EQ(displayed.last(), nullptr);

    // Without a selection nothing is recomputed and nobody is told.
    cart().selection().select(nullptr);
    const qsizetype told = displayed.size();
    bh().calcTotalAmt();
    EXPECT_EQ(displayed.size(), told);

    // A display that fails changes nothing for the cart.
    cartHooks().notifyToTemplate = [](const CartRef&) { throw std::runtime_error("display gone"); };
    cart().selection().select(selected);
    cart().addItem(milk);
    EXPECT_EQ(cart().totalAmt().state(), 3600.0);
}

TEST_F(OpenCartsTest, EachChangePublishesTheSameCartsAnew)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    QList<QList<CartRef>> published;
    Subscription watching = bh().listen([&](const OpenCarts& open) { published.append(open.carts); });
    cart().addItem(milk); // opens a cart, then adds the line
    cart().addItem(milk);
    bh().removeItem(*milk);
    // Opening the cart, adding the line, raising its quantity and taking one unit off publish once
    // each.
    ASSERT_EQ(published.size(), 4);
    const CartRef selected = cart().selectedCart();
    // The four lists share one cart object, so an older list shows the cart's present contents,
    // not those it had when it was published.
    for (const QList<CartRef>& carts : published)
        EXPECT_EQ(carts, QList<CartRef>{selected});
    EXPECT_EQ(selected->items.size(), 1);
    EXPECT_EQ(selected->items.first().quantity, 1.0);
}

TEST_F(OpenCartsTest, OpenCartsOutliveTheViewsThatShowThem)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    {
        Subscription view = bh().listen([](const OpenCarts&) {});
        cart().addItem(milk);
    } // the last view is gone
    const CartRef unpaid = cart().selectedCart();
    ASSERT_TRUE(unpaid);
    EXPECT_EQ(bh().listenerCount(), 0u);
    // The same address shows that losing the last listener did not make the provider build a new,
    // empty list.
    EXPECT_EQ(&scope.read(cartBHProvider), &bh());
    EXPECT_EQ(scope.read(cartBHProvider).carts(), QList<CartRef>{unpaid});
    EXPECT_EQ(unpaid->items.size(), 1);
}

TEST_F(OpenCartsTest, ClearItemsEmptiesTheListedCartOfThatId)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 700.0});
    cart().addItem(milk);
    cart().addItem(milk);
    const CartRef selected = cart().selectedCart();
    EXPECT_EQ(bh().getItems(*selected).size(), 1);
    // 100 in stock less the 2 units in the cart. The subtraction yields a real, hence the decimal;
    // with the cart emptied the stored integer is shown unchanged as 100.
    EXPECT_EQ(cart().getStock(QStringLiteral("p1")).toString(), QStringLiteral("98.0"));

    cart().clearItems(selected);
    EXPECT_TRUE(selected->items.isEmpty());
    EXPECT_EQ(bh().carts(), QList<CartRef>{selected}) << "emptied, not removed";
    EXPECT_EQ(cart().totalAmt().state(), 0.0);
    EXPECT_EQ(cart().getStock(QStringLiteral("p1")).toString(), QStringLiteral("100"));
    EXPECT_TRUE(bh().getItems(CartState::empty()).isEmpty());
}
