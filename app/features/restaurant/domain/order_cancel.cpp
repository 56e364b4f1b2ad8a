/*
 * Cancels a stored order in a fixed sequence: approval, then the order record, then the open
 * carts, then their held records. Each early exit comes before any cart is touched, so a refused
 * approval or a failed write leaves the carts as they were. After the record is stored the order
 * counts as cancelled, and trouble with held records is only logged.
 */
#include "features/restaurant/domain/order_cancel.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"

namespace zarv::restaurant {

// The entry and the approval callback are taken by value so that they live in the coroutine across
// its suspensions; `scope` is a reference and must outlive the task.
QCoro::Task<OrderCancelOutcome> cancelStoredOrder(ProviderScope& scope, OrderEntry entry, ManagerApproval approve,
                                                  std::shared_ptr<StorageService> storage)
{
    if (!entry.canCancel() || !approve)
        co_return OrderCancelOutcome::refused;
    // The list hides the action from nobody; the manager's approval is asked here, where it runs.
    auto asking = approve();
    const bool approved = co_await asking;
    if (!approved)
        co_return OrderCancelOutcome::refused;
    storage = getIt.require(std::move(storage));
    const auto box = storage->restaurantOrderBox();
    std::optional<zarv::RestaurantOrder> record = box ? box->get(BoxKey(entry.id)) : std::nullopt;
    // When the box has no record under the id, one is built from the order the list row carries,
    // so the cancellation can still be stored.
    if (!record && entry.order)
        record = RestaurantNotifier::convertToHiveOrder(*entry.order);
    if (!record || !box) {
        logError(QStringLiteral("[QirOrderInfo] the order to cancel is not stored: ") + entry.id);
        co_return OrderCancelOutcome::failed;
    }
    // Read once, so that the end and the update time of the record are equal.
    const DateTime now = Clock::instance().now();
    record->status = QStringLiteral("cancelled");
    record->endDate = now;
    record->updatedAt = now;
    // One put replaces the active record: the order stays listed, as cancelled.
    if (const StoreStatus stored = box->put(BoxKey(entry.id), *record); !stored) {
        logError(QStringLiteral("[QirOrderInfo] the cancelled order could not be stored: ") + stored.error().message);
        co_return OrderCancelOutcome::failed;
    }
    scope.read(restaurantNotifierProvider).loadOrders();

    CartBH& openCarts = scope.read(cartBHProvider);
    // Matches are collected first because removing a cart changes the list that this loop walks.
    QList<CartRef> matching;
    for (const CartRef& cart : openCarts.carts())
        if (cart && cart->id == entry.id)
            matching.append(cart);
    // Held records may lie under the order id, the bill number or the table id. The helper drops
    // empty and repeated keys, and "default", which belongs to the cart without a table.
    QStringList heldKeys{entry.id};
    const auto addKey = [&heldKeys](const std::optional<QString>& key) {
        if (key && !key->isEmpty() && *key != QLatin1String("default") && !heldKeys.contains(*key))
            heldKeys.append(*key);
    };
    const auto service = getIt.find<CartBHService>();
    for (const CartRef& cart : matching) {
        // The keys are read before the cart is cleared and removed.
        addKey(cart->billNo);
        addKey(cart->tableId);
        if (service) {
            service->clearItems(cart);
            service->removeCart(cart);
        } else {
            openCarts.clearItems(cart);
            openCarts.removeCart(cart);
        }
    }
    CartPersistence& held = scope.read(cartPersistenceProvider);
    for (const QString& key : heldKeys) {
        // A failed removal does not stop the loop, so the remaining keys are still tried.
        const CartPersistenceResult removed = co_await held.removeCart(key);
        if (!isSuccess(removed))
            logError(QStringLiteral("[QirOrderInfo] ") + messageOf(removed));
    }
    co_return OrderCancelOutcome::cancelled;
}

} // namespace zarv::restaurant
