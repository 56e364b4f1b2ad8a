/*
 * Turns a paid cart into a restaurant order and writes it to the order box. The mapping takes the
 * time and the tables as arguments and touches no storage; storePaidOrder supplies both, writes
 * the record and only then calls the reload hook. Its failures are thrown to one catch block and
 * logged, so the caller carries on.
 */
#include "features/payments/domain/paid_order.h"

#include "backend/storage/storage_service.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"

#include <stdexcept>

namespace zarv {

RestaurantOrder paidOrderOf(const CartState& cart, const DateTime& now, const QList<TableHiveModel>& tables)
{
    RestaurantOrder order;
    // For a cart without an id at epoch millisecond 1700000000000 this gives "paid_1700000000000".
    order.id = cart.id.isEmpty() ? QStringLiteral("paid_%1").arg(now.millisecondsSinceEpoch()) : cart.id;
    order.orderedDate = cart.lastUpdated.value_or(now);
    order.status = QStringLiteral("paid");
    order.type = QStringLiteral("dine_in");
    order.endDate = now;
    order.customer = cart.customer;
    order.items = cart.items;
    order.totalAmount = cart.totalAmount;
    order.createdAt = cart.lastUpdated.value_or(now);
    order.updatedAt = now;
    if (cart.tableId && !cart.tableId->isEmpty()) {
        for (const TableHiveModel& table : tables) {
            if (table.pk == cart.tableId) {
                order.table = table;
                break;
            }
        }
    }
    // Relies on order.id being set above: with neither id nor bill number, both fields hold the
    // same "paid_" text.
    order.billNo = cart.billNo.isEmpty() ? order.id : cart.billNo;
    return order;
}

void storePaidOrder(const CartState& cart)
{
    if (cart.items.isEmpty())
        return;
    try {
        const auto storage = getIt.find<StorageService>();
        if (!storage || !storage->restaurantOrderBox())
            throw std::runtime_error("the order box is not open");
        // A missing table box gives an empty list, so the order is stored without its table.
        const QList<TableHiveModel> tables = storage->tableBox() ? storage->tableBox()->values() : QList<TableHiveModel>();
        const RestaurantOrder order = paidOrderOf(cart, Clock::instance().now(), tables);
        const StoreStatus stored = storage->restaurantOrderBox()->put(BoxKey(order.id), order);
        if (!stored)
            throw std::runtime_error(stored.error().message.toStdString());
        if (const auto& reload = saleCompletionHooks().reloadRestaurantOrders)
            reload();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[PaymentNotifier] Failed to persist paid order record: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace zarv
