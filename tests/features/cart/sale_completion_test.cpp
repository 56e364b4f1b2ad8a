/*
 * Checks what completing a sale does to the stored stock, the carts and the shown figures.
 * clearCartsAfterComplete works on the selected cart: it subtracts the quantities of its product
 * lines from the stock in the product box, takes the cart off the list and returns the store's
 * status. The stored stock and the shown figure are compared separately, since the figure is also
 * net of the units in carts that are still open. A failed write leaves every stock as it was, yet
 * the cart still goes.
 */
#include "cart_fixture.h"

#include "foundation/records/record_store.h"
#include "foundation/store/sqlite_database.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class SaleCompletionTest : public CartFixture {
protected:
    /// Adds `units` of `record` to the selected cart.
    void add(const std::shared_ptr<ItemModel>& record, int units)
    {
        // addItem adds one unit per call and opens a cart when none is selected, so a test may
        // begin with this helper.
        for (int i = 0; i < units; ++i)
            cart().addItem(record);
    }
    /// A reward line of `record` in the selected cart, as the server's pricing adds it.
    void addReward(const std::shared_ptr<ItemModel>& record, double quantity)
    {
        CartItemModel reward;
        reward.item = record;
        reward.quantity = quantity;
        reward.status = QStringLiteral("status_draft");
        reward.isPromotionItem = true;
        // The line goes in past addItem, so nothing is recomputed until calcTotalAmt is called.
        cart().selectedCart()->items.append(reward);
        bh().calcTotalAmt();
    }
};

} // namespace

TEST_F(SaleCompletionTest, StockOfEveryProductLineIsLoweredAndTheCartGoes)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(10)});
    const auto delivery = item({.pk = QStringLiteral("v1"), .stock = Number(5), .type = QStringLiteral("service")});
    cart().addCart();
    const CartRef waiting = cart().selectedCart();
    cart().addItem(milk);
    cart().addCart();
    const CartRef paid = cart().selectedCart();
    add(milk, 2);
    add(delivery, 1);
    addReward(milk, 1);
    Notifier<QString>& figure = bh().itemStock(*milk);
    // 10 less 1 in the waiting cart and 2 in this one. The reward unit is not subtracted while the
    // cart is open; it counts only when the sale completes.
    EXPECT_EQ(figure.state(), QStringLiteral("7.0"));

    const StoreStatus completed = cart().clearCartsAfterComplete();
    ASSERT_TRUE(completed.ok()) << completed.error().message.toStdString();
    EXPECT_EQ(storedStock(QStringLiteral("p1")), QStringLiteral("7.0")) << "2 sold and 1 given as a reward";
    EXPECT_EQ(storedStock(QStringLiteral("v1")), QStringLiteral("5")) << "a service keeps its stock";
    EXPECT_EQ(bh().carts(), QList<CartRef>{waiting});
    EXPECT_EQ(cart().selectedCart(), waiting);
    EXPECT_EQ(cart().totalAmt().state(), 1000.0);
    // The stored 7 less the unit still held by the waiting cart. The reference taken before the
    // sale keeps following the item.
    EXPECT_EQ(figure.state(), QStringLiteral("6.0"));
    EXPECT_EQ(paid->items.size(), 3) << "the paid cart object itself is not emptied";

    // The reopened store holds the lowered stock.
    service().productBox()->close();
    // A second store over the same directory and key directory opens the box anew, so the value
    // below comes from the file and not from the box closed above.
    BoxStore reader(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
    auto reopened = reader.open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(registry()));
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened.value()->get(QStringLiteral("p1"))->totalQty, Number(7.0));
}

TEST_F(SaleCompletionTest, StockMayGoNegativeAndLinesOfOneItemAddUp)
{
    const auto bread = item({.pk = QStringLiteral("p1"), .stock = Number(3)});
    add(bread, 3);
    // The stock changes after the cart was filled. Completion subtracts from what is stored at
    // that moment, 1 - 3 = -2, and not from the 3 that was there when the units were added.
    setStoredStock(QStringLiteral("p1"), Number(1)); // another till sold meanwhile
    ASSERT_TRUE(cart().clearCartsAfterComplete().ok());
    EXPECT_EQ(storedStock(QStringLiteral("p1")), QStringLiteral("-2.0"));
    EXPECT_TRUE(bh().carts().isEmpty());
    EXPECT_EQ(cart().selection().state(), std::nullopt);
    EXPECT_EQ(displayed.last(), nullptr) << "no cart left: the display returns to its images";

    // Two lines of one item (one of them sent) lower it twice; an item without stored record
    // or without stock is passed over.
    const auto soup = item({.pk = QStringLiteral("p2"), .stock = Number(10)});
    const auto gone = item({.pk = QStringLiteral("p3"), .stock = Number(10)});
    const auto uncounted = item({.pk = QStringLiteral("p4"), .stock = std::nullopt, .type = QStringLiteral("Product")});
    add(soup, 2);
    // A sent line takes no further units, so the next three go to a second line of the same item.
    // Both count: 10 - 2 - 3 = 5.
    cart().selectedCart()->items.first().status = QStringLiteral("status_done");
    add(soup, 3);
    add(gone, 1);
    add(uncounted, 1);
    // The record disappears while its unit is in the cart. Completion must still succeed and must
    // not create the record again.
    ASSERT_TRUE(service().productBox()->remove(BoxKey(QStringLiteral("p3"))).ok());
    ASSERT_TRUE(cart().clearCartsAfterComplete().ok());
    EXPECT_EQ(storedStock(QStringLiteral("p2")), QStringLiteral("5.0"));
    EXPECT_EQ(storedStock(QStringLiteral("p3")), QStringLiteral("absent"));
    // A missing stock counts as 0, so one unit sold leaves -1.0. The capital in the type key does
    // not keep the item from being treated as a product.
    EXPECT_EQ(storedStock(QStringLiteral("p4")), QStringLiteral("-1.0"));
}

TEST_F(SaleCompletionTest, AFailingStoreLowersNothingAndTheFailureIsLogged)
{
    const auto first = item({.pk = QStringLiteral("p1"), .stock = Number(10)});
    const auto second = item({.pk = QStringLiteral("p2"), .stock = Number(10)});
    const auto third = item({.pk = QStringLiteral("p3"), .stock = Number(10)});
    add(first, 1);
    add(second, 2);
    add(third, 3);
    const std::map<BoxKey, QByteArray> before = rawEntries(QStringLiteral("ITEMS"));
    // The file refuses the third item's row, after the first two were written.
    {
        auto db = SqliteDatabase::open(store().filePaths(QStringLiteral("ITEMS")).first());
        ASSERT_TRUE(db.ok());
        // ABORT undoes only the refused statement, not the rows written before it. The first two
        // items can keep their 10 only if all rows of the sale stand or fall together.
        ASSERT_TRUE(db.value()
                        .execute("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.k = 'p3'"
                                 " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                        .ok());
    }
    const StoreStatus completed = cart().clearCartsAfterComplete();
    ASSERT_FALSE(completed.ok());
    // The trigger's own text in the error shows that the sale failed for the intended reason.
    EXPECT_TRUE(completed.error().message.contains(QStringLiteral("refused by the test"))) << completed.error().message.toStdString();
    for (const char* pk : {"p1", "p2", "p3"})
        EXPECT_EQ(storedStock(QString::fromUtf8(pk)), QStringLiteral("10")) << pk;
    // Compares the raw entries as well, so a partial write would show even if the box still
    // answered with the old numbers.
    EXPECT_EQ(rawEntries(QStringLiteral("ITEMS")), before);
    EXPECT_EQ(logMessagesWith(QStringLiteral("The stock of a completed sale was not lowered")).size(), 1) << logDump();
    EXPECT_TRUE(bh().carts().isEmpty()) << "the paid cart is gone all the same";
    // Back at the full 10, because the cart no longer holds its 3 units and the stored stock was
    // not lowered.
    EXPECT_EQ(bh().itemStock(*third).state(), QStringLiteral("10"));
}

TEST_F(SaleCompletionTest, ClearingAndRemovingCarts)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(10)});
    Notifier<QString>& figure = bh().itemStock(*milk);
    for (int i = 0; i < 3; ++i) {
        cart().addCart();
        cart().addItem(milk);
    }
    EXPECT_EQ(figure.state(), QStringLiteral("7.0"));

    cart().removeCart(nullptr);
    EXPECT_EQ(bh().carts().size(), 3);
    // Only the selected cart, the last one opened, is sold; the other two stay open with one unit
    // each.
    ASSERT_TRUE(cart().clearCartsAfterComplete().ok());
    EXPECT_EQ(bh().carts().size(), 2);

    cart().clearCarts();
    EXPECT_TRUE(bh().carts().isEmpty());
    EXPECT_EQ(cart().selection().state(), std::nullopt);
    // Clearing the two open carts gives their units back, while the sold one stays subtracted. The
    // text keeps its decimal because the stored number became a real with the sale.
    EXPECT_EQ(figure.state(), QStringLiteral("9.0")) << "one unit was sold";
    EXPECT_EQ(storedStock(QStringLiteral("p1")), QStringLiteral("9.0"));

    EXPECT_TRUE(cart().clearCartsAfterComplete().ok()) << "no selected cart: nothing happens";
    EXPECT_EQ(storedStock(QStringLiteral("p1")), QStringLiteral("9.0"));
}
