#include "features/payments/domain/paid_order.h"

namespace zarv {

RestaurantOrder paidOrderOf(const CartState& cart, const DateTime& now, const QList<TableHiveModel>& tables)
{
    RestaurantOrder order;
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
    order.billNo = cart.billNo.isEmpty() ? order.id : cart.billNo;
    return order;
}

} // namespace zarv
