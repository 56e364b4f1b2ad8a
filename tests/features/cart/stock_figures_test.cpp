/*
 * Checks the text shown as an item's stock: the stored number less the units in all open carts.
 * Each figure is a notifier owned by bh(), recomputed when the cart list is published or the
 * stored stock changes, and its listeners hear only real changes of the text. The text shows the
 * kind of number: an untouched integer reads 12, while a result of subtracting units is a real and
 * reads 11.0. itemStock takes the item's type into account, itemStockByPk goes by the id alone.
 */
#include "cart_fixture.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using StockFigureTest = CartFixture;

} // namespace

TEST_F(StockFigureTest, FigureTextNetOfEveryOpenCart)
{
    struct Case {
        const char* name;
        std::optional<Number> stored;
        /// Units added, one cart per entry.
        QList<int> carts{};
        const char* figure;
        std::optional<QString> type = QStringLiteral("product");
    };
    // Units are added up over the carts: with 10 stored and carts of 1 and 2, the figure is 10 - 1
    // - 2 = 7.0. The type key is matched without regard to blanks or capitals.
    const Case cases[] = {
        {.name = "nothing in carts", .stored = Number(12), .figure = "12"},
        {.name = "one unit in a cart", .stored = Number(12), .carts = {1}, .figure = "11.0"},
        {.name = "two carts", .stored = Number(10), .carts = {1, 2}, .figure = "7.0"},
        {.name = "a real stored stock", .stored = Number(2.5), .figure = "2.5"},
        {.name = "stored 0", .stored = Number(0), .figure = "0"},
        {.name = "negative stored stock", .stored = Number(-2), .figure = "-2"},
        {.name = "no stored stock", .stored = std::nullopt, .figure = "0"},
        {.name = "type key with blanks and capitals", .stored = Number(12), .carts = {2}, .figure = "10.0",
         .type = QStringLiteral(" Product ")},
        {.name = "a service shows none", .stored = Number(12), .carts = {1}, .figure = "", .type = QStringLiteral("service")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Carts of an earlier row would otherwise stay open into this one.
        cart().clearCarts();
        // A new id per row, s1 to s9, keeps the stored stock and the figure of one row out of the
        // next.
        const QString pk = QStringLiteral("s%1").arg(++n);
        const auto record = item({.pk = pk, .stock = c.stored, .type = c.type});
        for (int units : c.carts) {
            cart().addCart();
            for (int i = 0; i < units; ++i)
                cart().addItem(record);
        }
        EXPECT_EQ(bh().itemStock(*record).state(), QString::fromUtf8(c.figure));
    }
    // The last row's cart is still open, since clearing happens at the top of the loop. s9 is the
    // id of that ninth row, so adding a row changes the id needed here. Units in a cart are
    // counted for a service too.
    EXPECT_EQ(bh().getStackForCart(bh().carts().first()->id, QStringLiteral("s9")).toString(), QStringLiteral("1.0"));
}

TEST_F(StockFigureTest, FigureOfAnIdNeedsNoTypeKey)
{
    const auto haircut = item({.pk = QStringLiteral("v1"), .stock = Number(10), .type = QStringLiteral("service")});
    cart().addItem(haircut);
    EXPECT_EQ(bh().itemStock(*haircut).state(), QString());
    // By id alone the service is counted like a product: 10 - 1 = 9.0.
    EXPECT_EQ(bh().itemStockByPk(QStringLiteral("v1")).state(), QStringLiteral("9.0"));
    EXPECT_EQ(bh().itemStockByPk(QString()).state(), QStringLiteral("0"));
    EXPECT_EQ(bh().itemStockByPk(QStringLiteral("absent")).state(), QStringLiteral("0"));
    ItemModel withoutId;
    withoutId.itemTypeKey = QStringLiteral("product");
    EXPECT_EQ(bh().itemStock(withoutId).state(), QStringLiteral("0"));
}

TEST_F(StockFigureTest, FiguresFollowTheCartsAndTheStore)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(12)});
    const auto bread = item({.pk = QStringLiteral("p2"), .stock = Number(5)});
    Notifier<QString>& milkFigure = bh().itemStock(*milk);
    // Two records of the same item show the same figure.
    EXPECT_EQ(&bh().itemStock(ItemModel(*milk)), &milkFigure);
    QStringList heard;
    // Hears changes only, so the starting 12 is not in the list. The first addItem also publishes
    // the newly opened, empty cart, and that adds no entry because the text stays the same.
    Subscription listening = milkFigure.listen([&](const QString& figure) { heard.append(figure); });
    int breadChanges = 0;
    // Counts any notification of an item that is never touched, so an update sent to every figure
    // would show here.
    Subscription breadListening = bh().itemStock(*bread).listen([&](const QString&) { ++breadChanges; });

    cart().addItem(milk);
    cart().addItem(milk);
    bh().removeItem(*milk);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("11.0"), QStringLiteral("10.0"), QStringLiteral("11.0")}));
    EXPECT_EQ(breadChanges, 0);

    // A reward line of the item does not lower the figure; a line sent to the kitchen does.
    CartRef selected = cart().selectedCart();
    // Three reward units, enough to show: were they subtracted, the figure below would be 8.0 and
    // not 11.0.
    CartItemModel reward = selected->items.first().copyWith({.quantity = 3.0, .price = 0.0, .isPromotionItem = true});
    selected->items.append(reward);
    selected->items[0].status = QStringLiteral("status_done");
    cart().addCart(); // publishes the list
    EXPECT_EQ(milkFigure.state(), QStringLiteral("11.0"));

    // Another writer of the stored stock (the sync) moves the figure too.
    setStoredStock(QStringLiteral("p1"), Number(20));
    // 20 less the one unit still in the cart; the sent line goes on counting.
    EXPECT_EQ(milkFigure.state(), QStringLiteral("19.0"));
    setStoredStock(QStringLiteral("p1"), Number(0));
    EXPECT_EQ(milkFigure.state(), QStringLiteral("0")) << "stored 0 shows 0 while carts hold the item";
    EXPECT_EQ(breadChanges, 0);
}

TEST_F(StockFigureTest, InvalidatingDropsTheOpenCartsAndRecomputesEveryFigure)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(12)});
    Notifier<QString>& figure = bh().itemStock(*milk);
    cart().addItem(milk);
    cart().addCart();
    cart().addItem(milk);
    EXPECT_EQ(figure.state(), QStringLiteral("10.0"));
    bh().invalidateAllStockProviders();
    EXPECT_TRUE(bh().carts().isEmpty());
    EXPECT_EQ(figure.state(), QStringLiteral("12"));
    // The figure was recomputed in place and not replaced, so the reference taken before the call
    // is still the one in use.
    EXPECT_EQ(bh().stockFigureCount(), 1u);
}

TEST_F(StockFigureTest, InTheHotelTheRestoredTableCartsStay)
{
    InfoModel info;
    info.posActivity = QStringLiteral("HOTEL");
    // The activity and the held cart below have to be stored before the cart list is first used,
    // because the restored carts are read when the list starts.
    storePosInfo(info);
    const auto room = item({.pk = QStringLiteral("r1"), .stock = Number(4)});
    TempCartModel held;
    held.tableId = QStringLiteral("7");
    held.isService = true;
    CartItemModel line;
    line.item = room;
    line.quantity = 1;
    line.price = 50000;
    held.items = {line};
    ASSERT_TRUE(service().tempCartBox()->put(BoxKey(QStringLiteral("7")), held).ok());

    ASSERT_EQ(bh().carts().size(), 1) << "the list starts with the restored carts";
    EXPECT_EQ(bh().carts().at(0)->tableId, QStringLiteral("7"));
    cart().addCart();
    ASSERT_EQ(bh().carts().size(), 2);
    // The list starts over from the stored table carts: the restored cart is there again, while
    // the one just added, which was never stored, is gone.
    bh().invalidateAllStockProviders();
    ASSERT_EQ(bh().carts().size(), 1);
    EXPECT_EQ(bh().carts().at(0)->tableId, QStringLiteral("7"));
    // The restored line holds one unit, so 4 - 1 = 3.0 even after the figures were recomputed.
    EXPECT_EQ(bh().itemStockByPk(QStringLiteral("r1")).state(), QStringLiteral("3.0"));
}
