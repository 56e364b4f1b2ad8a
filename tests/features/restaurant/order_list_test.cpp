// The order list: rows merged from the live table carts and the stored orders, the header
// figures, filters, sorts and day groups, the waiting texts, and the cancel of a stored order
// with a manager's approval.
#include "restaurant_fixture.h"

#include "backend/storage/storage_service.h"
#include "features/restaurant/domain/order_cancel.h"
#include "features/restaurant/domain/order_entry.h"
#include "features/restaurant/presentation/orders/qir_order_info.h"
#include "features/restaurant/presentation/orders/qir_order_info_dialog.h"
#include "utilities/clock.h"

#include "support/screenshot.h"

#include <QLabel>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

// Noon leaves room on both sides: an order made 90 minutes earlier still falls on the same day,
// and one made 24 hours earlier falls on the day before.
const DateTime kNow = DateTime::local(2025, 3, 7, 12, 0, 0);

// Builds the domain order, whose status and type are enums; the stored record is
// zarv::RestaurantOrder, with texts in their place. A table id fills both the table and tablePk,
// and the bill number is always "B-" plus the id, which the search test relies on.
RestaurantOrder orderOf(const QString& id, OrderStatus status, const DateTime& when, double amount = 1000.0,
                        std::optional<QString> tableId = std::nullopt, OrderType type = OrderType::dineIn)
{
    RestaurantOrder order;
    order.id = id;
    order.billNo = QStringLiteral("B-") + id;
    order.orderedDate = when;
    order.status = status;
    order.type = type;
    order.totalAmount = amount;
    if (tableId) {
        RestaurantTable table;
        table.id = *tableId;
        table.name = QStringLiteral("Ширээ ") + *tableId;
        order.table = table;
        order.tablePk = *tableId;
    }
    return order;
}

// The lines are blank, since only their number matters here, and the total is 2500 whatever that
// number is. No edit time is set, which the row test needs for its check on carts never edited.
CartRef cartOf(const QString& id, std::optional<QString> tableId, int lines, QString billNo = QString())
{
    auto cart = std::make_shared<CartState>();
    cart->id = id;
    cart->tableId = tableId;
    cart->billNo = billNo;
    for (int i = 0; i < lines; ++i)
        cart->items.append(CartItemModel{});
    cart->totalAmount = 2500.0;
    return cart;
}

QStringList ids(const QList<OrderEntry>& entries)
{
    QStringList out;
    for (const OrderEntry& e : entries)
        out << e.id;
    return out;
}

} // namespace

// Table 7 has a cart with lines, so its active order a7 gives way to the cart, while the paid p7
// stays. The cart of table 8 is empty and makes no row, so a8 stays. The cart without a table is
// left out despite its three lines, and the order without a table is kept. Cart rows come before
// order rows.
TEST(OrderListRows, LiveCartsStandForTheActiveOrdersOfTheirTables)
{
    auto table = std::make_shared<TableHiveModel>();
    table->pk = QStringLiteral("7");
    table->name = QStringLiteral("VIP 7");
    const QList<CartRef> carts{cartOf(QStringLiteral("abcdefgh"), QStringLiteral("7"), 2), cartOf(QStringLiteral("empty"), QStringLiteral("8"), 0),
                               cartOf(QStringLiteral("no_table"), std::nullopt, 3), cartOf(QStringLiteral("cart_9"), QStringLiteral("9"), 1, QStringLiteral("9"))};
    const QList<RestaurantOrder> orders{orderOf(QStringLiteral("a7"), OrderStatus::active, kNow, 10, QStringLiteral("7")),
                                        orderOf(QStringLiteral("p7"), OrderStatus::paid, kNow, 10, QStringLiteral("7")),
                                        orderOf(QStringLiteral("a8"), OrderStatus::active, kNow, 10, QStringLiteral("8")),
                                        orderOf(QStringLiteral("free"), OrderStatus::active, kNow)};

    const QList<OrderEntry> rows = buildOrderEntries(carts, orders, {table}, kNow);

    EXPECT_EQ(ids(rows), (QStringList{"abcdefgh", "cart_9", "p7", "a8", "free"}));
    // Without a bill number the display number is "#" and the first six characters of the cart id,
    // so "abcdefgh" gives "#abcdef". The cart with bill number 9 shows it unchanged.
    EXPECT_EQ(QStringLiteral("Захиалга #") + rows[0].displayNo, QStringLiteral("Захиалга ##abcdef"));
    EXPECT_EQ(rows[0].tableName, QStringLiteral("VIP 7"));
    EXPECT_EQ(rows[0].time, kNow) << "a cart never edited counts as made now";
    EXPECT_FALSE(rows[0].canCancel()) << "live carts are never cancelled from the list";
    EXPECT_EQ(rows[1].displayNo, QStringLiteral("9"));
    EXPECT_TRUE(rows[4].canCancel());
}

// Anything under a minute, and a time in the future, reads as now. Longer waits use the largest
// fitting unit and drop the rest: 120 minutes gives 2 hours, and three days and five minutes gives
// 3 days.
TEST(OrderListRows, WaitingTextsAndTheOverdueMark)
{
    const struct {
        std::chrono::microseconds waiting;
        const char* text;
    } cases[] = {{std::chrono::minutes(0), "Одоо"},     {-std::chrono::minutes(5), "Одоо"},    {std::chrono::seconds(59), "Одоо"}, {std::chrono::minutes(5), "5мн өмнө"},
                 {std::chrono::minutes(59), "59мн өмнө"}, {std::chrono::minutes(120), "2ц өмнө"}, {std::chrono::minutes(60 * 24 * 3 + 5), "3ө өмнө"}};
    for (const auto& c : cases)
        EXPECT_EQ(waitingText(c.waiting), QString::fromUtf8(c.text)) << c.waiting.count();

    OrderEntry active = OrderEntry::fromOrder(orderOf(QStringLiteral("a"), OrderStatus::active, kNow - std::chrono::minutes(30)));
    // The limit is exclusive: exactly 30 minutes is not overdue, 31 minutes is.
    EXPECT_FALSE(isOverdue(active, kNow)) << "30 minutes is still grey";
    active.time = kNow - std::chrono::minutes(31);
    EXPECT_TRUE(isOverdue(active, kNow));
    OrderEntry paid = OrderEntry::fromOrder(orderOf(QStringLiteral("p"), OrderStatus::paid, kNow - std::chrono::minutes(300)));
    EXPECT_FALSE(isOverdue(paid, kNow)) << "a paid row never turns red";
}

// The rows are appended out of time order, and d1 and t2 share the amount 700, so each sort has
// something to move and the amount sort has a tie to keep.
TEST(OrderListRows, FiltersSortsAndDayGroups)
{
    const DateTime yesterday = kNow - std::chrono::minutes(60 * 24);
    const DateTime older = DateTime::local(2025, 1, 5, 9, 0, 0);
    QList<OrderEntry> rows;
    for (const RestaurantOrder& order :
         {orderOf(QStringLiteral("t1"), OrderStatus::paid, kNow - std::chrono::minutes(10), 500), orderOf(QStringLiteral("y1"), OrderStatus::paid, yesterday, 9000),
          orderOf(QStringLiteral("o1"), OrderStatus::cancelled, older, 100),
          orderOf(QStringLiteral("d1"), OrderStatus::active, kNow - std::chrono::minutes(90), 700, std::nullopt, OrderType::delivery),
          orderOf(QStringLiteral("t2"), OrderStatus::active, kNow - std::chrono::minutes(5), 700)})
        rows.append(OrderEntry::fromOrder(order));

    // Active are d1 and t2, paid are t1 and y1. Takings are 500 from t1 alone, because y1 with its
    // 9000 was paid for an order of the day before.
    const OrderFigures figures = orderFigures(rows, kNow);
    EXPECT_EQ(figures.active, 2);
    EXPECT_EQ(figures.paid, 2);
    EXPECT_EQ(figures.cancelled, 1);
    EXPECT_EQ(figures.todayTakings, 500.0) << "only today's paid rows count";

    EXPECT_EQ(ids(applyOrderFilters(rows, {}, OrderSortMode::newest, kNow)), (QStringList{"t2", "t1", "d1", "y1", "o1"}));
    EXPECT_EQ(ids(applyOrderFilters(rows, {}, OrderSortMode::highestAmount, kNow)), (QStringList{"y1", "d1", "t2", "t1", "o1"}))
        << "equal amounts keep their order";
    // This sort goes by age alone, so paid and cancelled rows take part as well and the oldest,
    // o1, leads.
    EXPECT_EQ(ids(applyOrderFilters(rows, {}, OrderSortMode::longestWaiting, kNow)), (QStringList{"o1", "y1", "d1", "t1", "t2"}));
    // The filter holds a type index, an optional status and a search text. Index 3 keeps
    // deliveries and index 0 does not limit the type.
    EXPECT_EQ(ids(applyOrderFilters(rows, {3, std::nullopt, {}}, OrderSortMode::newest, kNow)), QStringList{"d1"});
    EXPECT_EQ(ids(applyOrderFilters(rows, {0, QStringLiteral("paid"), {}}, OrderSortMode::newest, kNow)), (QStringList{"t1", "y1"}));
    // The search text is trimmed and compared without regard to case, so "  b-Y1 " finds bill
    // B-y1. The next line shows that the order's date can be searched too.
    EXPECT_EQ(ids(applyOrderFilters(rows, {0, std::nullopt, QStringLiteral("  b-Y1 ")}, OrderSortMode::newest, kNow)), QStringList{"y1"});
    EXPECT_EQ(ids(applyOrderFilters(rows, {0, std::nullopt, QStringLiteral("2025-01-05")}, OrderSortMode::newest, kNow)), QStringList{"o1"});

    // The sort decides the order inside a day but not the order of the days. Today's total is 700
    // + 500 + 700 = 1900, so unlike the takings it counts active rows too.
    const QList<OrderDayGroup> groups = groupOrdersByDay(applyOrderFilters(rows, {}, OrderSortMode::oldest, kNow), kNow);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, QStringLiteral("Өнөөдөр")) << "the newest day comes first in the oldest sort too";
    EXPECT_EQ(ids(groups[0].rows), (QStringList{"d1", "t1", "t2"}));
    EXPECT_EQ(groups[0].total, 1900.0);
    EXPECT_EQ(groups[1].key, QStringLiteral("Өчигдөр"));
    EXPECT_EQ(groups[2].key, QStringLiteral("2025-01-05"));
}

class OrderListScreen : public RestaurantFixture {
protected:
    // The base fixture is already built when this clock is installed. Clock is handed the address
    // of the member, so the destructor has to take it out again before the member dies.
    OrderListScreen() : clock(kNow) { Clock::setInstance(&clock); }
    // This body runs before the clock member and the base fixture's window are destroyed. Dialogs
    // and order screens are deleted and the events settled first, and only then is the clock
    // removed, so no late event meets a missing clock.
    ~OrderListScreen() override
    {
        // Whatever runs timers on the manual clock goes before the clock does.
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        qDeleteAll(window.window.findChildren<QirOrderInfo*>());
        KitWindow::settleEvents();
        Clock::setInstance(nullptr);
    }

    // Writes the record straight into the box, so the notifier does not show it until the orders
    // are loaded. The order is 45 minutes old: still today, and past the 30-minute limit if it is
    // active.
    void storeOrder(const QString& id, const QString& status, std::optional<TableHiveModel> table = std::nullopt)
    {
        zarv::RestaurantOrder record;
        record.id = id;
        record.billNo = QStringLiteral("B-") + id;
        record.orderedDate = kNow - std::chrono::minutes(45);
        record.status = status;
        record.type = QStringLiteral("dine_in");
        record.totalAmount = 12000.0;
        record.createdAt = record.updatedAt = record.orderedDate;
        record.table = table;
        ASSERT_TRUE(service().restaurantOrderBox()->put(BoxKey(id), record).ok());
    }

    ManualClock clock;
};

// The order has no table, while a default cart with one line is open. Cancelling the order must
// change the stored record and the loaded state but leave that cart alone.
TEST_F(OrderListScreen, CancellingAStoredOrderAsksTheManagerKeepsATraceAndLeavesTheDefaultCart)
{
    storeOrder(QStringLiteral("o1"), QStringLiteral("active"));
    cart->getOrCreateCartForTable(QStringLiteral("default"));
    cart->addItem(item(QStringLiteral("p1")));
    // Keeps the shared pointer, so that the end of the test can check that it is the same cart
    // object and not a rebuilt one.
    const CartRef live = scope.read(cartBHProvider).carts().first();
    orders().loadOrders();
    const QList<OrderEntry> rows = buildOrderEntries(scope.read(cartBHProvider).carts(), orders().state().orders, {}, kNow);
    // Looks the row up by id, because rows of live carts come before the stored orders and the
    // first row need not be o1.
    const auto stored = std::find_if(rows.begin(), rows.end(), [](const OrderEntry& e) { return e.id == QLatin1String("o1"); });
    ASSERT_NE(stored, rows.end());

    int asked = 0;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine. Both
    // answers are therefore named locals that outlive the runTask calls.
    const auto refuse = [&asked]() -> QCoro::Task<bool> { ++asked; co_return false; };
    EXPECT_EQ(runTask(cancelStoredOrder(scope, *stored, refuse)), OrderCancelOutcome::refused);
    EXPECT_EQ(service().restaurantOrderBox()->get(BoxKey(QStringLiteral("o1")))->status, QStringLiteral("active"));

    const auto approve = [&asked]() -> QCoro::Task<bool> { ++asked; co_return true; };
    // The same row can be used again, since the refusal changed nothing in the store.
    EXPECT_EQ(runTask(cancelStoredOrder(scope, *stored, approve)), OrderCancelOutcome::cancelled);
    EXPECT_EQ(asked, 2) << "the manager is asked each time";
    const std::optional<zarv::RestaurantOrder> record = service().restaurantOrderBox()->get(BoxKey(QStringLiteral("o1")));
    ASSERT_TRUE(record) << "the order stays stored";
    EXPECT_EQ(record->status, QStringLiteral("cancelled"));
    // The manual clock has not moved, so the end date is exactly kNow.
    EXPECT_EQ(record->endDate, kNow);
    ASSERT_EQ(scope.read(cartBHProvider).carts().size(), 1);
    EXPECT_EQ(scope.read(cartBHProvider).carts().first(), live);
    EXPECT_EQ(live->items.size(), 1) << "the live default cart keeps its lines";
    // The loaded list shows the new status without another loadOrders call.
    EXPECT_EQ(orders().state().orders.first().status, OrderStatus::cancelled);
}

TEST_F(OrderListScreen, TheScreenShowsGroupsFiguresAndItsEmptyViews)
{
    storeTable({.key = "7", .pk = QStringLiteral("7"), .name = QStringLiteral("Ширээ 7")});
    TableHiveModel table = tableOf({.key = "7", .pk = QStringLiteral("7"), .name = QStringLiteral("Ширээ 7")});
    storeOrder(QStringLiteral("o1"), QStringLiteral("paid"), table);
    storeOrder(QStringLiteral("o2"), QStringLiteral("active"));
    storeOrder(QStringLiteral("o3"), QStringLiteral("scheduled"), table);
    // Loads the stored table into the service before a cart is opened on it.
    runTask(restaurant->loadFromDatabase());
    // Puts a live cart on table 7. The table's other orders are paid and scheduled, so the cart
    // replaces none of them and the list has four rows: the cart, o1, o2 and o3. The active figure
    // of 2 matches the cart and o2.
    orderOn(QStringLiteral("7"));
    auto* screen = window.place(new QirOrderInfo(scope), QSize(1100, 700));
    KitWindow::settleEvents();

    EXPECT_EQ(screen->shownEntries().size(), 4);
    EXPECT_EQ(labelText(screen, QStringLiteral("orderFigureActive")), QStringLiteral("⏱ Идэвхтэй: 2"));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("restaurant_button_order_sidebar_1")), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("restaurant_item_order_card_o2")), nullptr);
    saveScreenshot(*screen, QStringLiteral("order_list"));
    // In the room the café's list pane has at 1024 wide and less, the sort control reads whole.
    for (const int width : {1100, 700, 560}) {
        SCOPED_TRACE(width);
        screen->resize(width, 700);
        // The new layout must be applied before the widths below are measured.
        KitWindow::settleEvents();
        auto* sort = screen->findChild<QToolButton*>(QStringLiteral("orderSort"));
        ASSERT_NE(sort, nullptr);
        EXPECT_EQ(sort->text(), QStringLiteral("⇅ Шинэ"));
        EXPECT_GE(sort->width(), sort->sizeHint().width()) << "the sort control's text is cut";
        // The button's rectangle is moved into the screen's coordinates, because a control can be
        // wide enough for its text and still stick out over the edge.
        EXPECT_TRUE(screen->rect().contains(QRect(sort->mapTo(screen, QPoint(0, 0)), sort->size())));
        saveScreenshot(*screen, QStringLiteral("order_list_%1").arg(width));
    }
    screen->resize(1100, 700);
    KitWindow::settleEvents();

    QWidget* paidRow = screen->findChild<QWidget*>(QStringLiteral("restaurant_item_order_card_o1"));
    ASSERT_NE(paidRow, nullptr);
    // Searches inside this row only; a search over the whole screen could find the cancel button
    // of another order.
    EXPECT_EQ(paidRow->findChild<QWidget*>(QStringLiteral("orderCancel")), nullptr) << "a paid order cannot be cancelled";
    tap(paidRow->findChild<QAbstractButton*>(QStringLiteral("orderPrint")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалга #B-o1 хэвлэж байна...")));
    EXPECT_FALSE(window.dialogs.openDialogs().isEmpty()) << "the bill goes through the print dialog";

    // The status is set first so that choosing a type has something to clear. All stored orders
    // are dine-in, so the delivery type leaves the list empty and shows the text for no orders.
    screen->setStatusFilter(QStringLiteral("paid"));
    screen->setTypeIndex(3);
    EXPECT_FALSE(screen->statusFilter()) << "a type resets the status chip";
    EXPECT_EQ(labelText(screen, QStringLiteral("orderEmptyText")), QStringLiteral("Захиалга байхгүй байна"));
    // Going back to all types leaves the search as the only reason for an empty list, which then
    // has a different text.
    screen->setTypeIndex(0);
    screen->setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(labelText(screen, QStringLiteral("orderEmptyText")), QStringLiteral("Тохирох захиалга олдсонгүй"));
    EXPECT_EQ(labelText(screen, QStringLiteral("orderFigureActive")), QStringLiteral("⏱ Идэвхтэй: 2")) << "figures ignore filters";
}

} // namespace zarv::restaurant
