// The restaurant order list and the floor-plan editor, in memory:
//  - OrderList/N: N stored orders converted to the screen's orders, merged with 20 live table
//    carts into rows, counted for the header, filtered by a search, sorted and grouped by day;
//  - EditorDrag: one drag step of a selection of 150 tables (move, clamp) and its snap.
// Figures are reported, not asserted: the targets are 10k orders under 200 ms and a drag
// frame under 16 ms.
#include "features/restaurant/domain/order_entry.h"
#include "features/restaurant/domain/table_edit_model.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace zarv;
using namespace zarv::restaurant;

namespace {

const DateTime kNow = DateTime::local(2026, 12, 16, 12, 0, 0);

QList<zarv::RestaurantOrder> storedOrders(int count)
{
    static const char* const statuses[] = {"paid", "cancelled", "active", "scheduled", "closed"};
    QList<zarv::RestaurantOrder> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        zarv::RestaurantOrder order;
        order.id = QString::number(1700000000000LL + i);
        order.billNo = QString::number(i);
        order.orderedDate = kNow - std::chrono::minutes(i * 7);
        order.status = QString::fromLatin1(statuses[i % 5]);
        order.type = i % 3 == 0 ? QStringLiteral("takeaway") : QStringLiteral("dine_in");
        order.totalAmount = 1000.0 + i % 97;
        TableHiveModel table;
        table.pk = QString::number(i % 40);
        table.name = QStringLiteral("Ширээ ") + QString::number(i % 40);
        order.table = table;
        out.append(order);
    }
    return out;
}

void OrderList(benchmark::State& state)
{
    const QList<zarv::RestaurantOrder> stored = storedOrders(int(state.range(0)));
    QList<CartRef> carts;
    for (int i = 0; i < 20; ++i) {
        auto cart = std::make_shared<CartState>();
        cart->id = QStringLiteral("cart_") + QString::number(i);
        cart->tableId = QString::number(i);
        cart->items.append(CartItemModel{});
        carts.append(cart);
    }
    for (auto _ : state) {
        QList<restaurant::RestaurantOrder> orders;
        orders.reserve(stored.size());
        for (const zarv::RestaurantOrder& record : stored)
            orders.append(restaurant::RestaurantOrder::fromHiveModel(record));
        const QList<OrderEntry> rows = buildOrderEntries(carts, orders, {}, kNow);
        benchmark::DoNotOptimize(orderFigures(rows, kNow));
        const QList<OrderEntry> shown = applyOrderFilters(rows, OrderFilter{0, std::nullopt, QStringLiteral("ширээ 1")}, OrderSortMode::longestWaiting, kNow);
        benchmark::DoNotOptimize(groupOrdersByDay(shown, kNow));
    }
    state.SetLabel(std::to_string(state.range(0)) + " orders");
}
BENCHMARK(OrderList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void EditorDrag(benchmark::State& state)
{
    QList<TableHiveModelPtr> tables;
    for (int i = 0; i < 150; ++i) {
        auto table = std::make_shared<TableHiveModel>();
        table->name = QStringLiteral("Ширээ ") + QString::number(i);
        table->xPosition = 2.0 + (i % 10) * 5.5;
        table->yPosition = 2.0 + (i / 10) * 2.2;
        table->width = 3.0;
        table->height = 2.0;
        tables.append(table);
    }
    TableEditModel model;
    model.setCanvasSize(QSizeF(1200, 700));
    model.setTables(tables);
    model.lassoStart(QPointF(0, 0));
    model.lassoUpdate(QPointF(1200, 700));
    model.lassoEnd();
    int step = 0;
    for (auto _ : state) {
        model.dragStart(tables.first());
        model.dragUpdate(QPointF(step % 2 ? 3.0 : -3.0, 1.5), 1.0);
        model.dragEnd();
        benchmark::DoNotOptimize(model.groupBoundingRect());
        ++step;
    }
    state.SetLabel(std::to_string(model.selected().size()) + " tables selected");
}
BENCHMARK(EditorDrag)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
