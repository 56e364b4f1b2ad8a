/*
 * Cancels a table's order by first storing a cancelled copy of it and then wiping the carts it
 * came from. cancelOrder picks the cart to record and runs the two steps in that order, because
 * the second empties the lines the first one reads. The steps share no state beyond the carts and
 * the storage, and a record that could not be stored does not hold back the clearing. These are
 * coroutines that take `scope` by reference, so it must outlive the returned task.
 */
#include "features/restaurant/domain/table_order_cancel.h"

#include "backend/storage/storage_service.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/restaurant_order_list.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"

namespace zarv::restaurant {

bool cartMatchesSession(const CartState& cart, const QString& tableKey)
{
    return cart.tableId == tableKey || cart.currentTable == tableKey || cart.id == tableKey;
}

QCoro::Task<> persistCancelledOrderRecord(ProviderScope& scope, CartRef cart, QString tableKey,
                                          std::shared_ptr<StorageService> storage)
{
    if (!cart || cart->items.isEmpty())
        co_return;
    storage = getIt.require(storage);
    // Gathers what the order record is made from. The table is optional: without the service or a
    // record under `tableKey`, the order is built without one.
    TableOrderCart source;
    source.id = cart->id;
    source.lastChanged = cart->lastUpdated;
    source.lines = cart->items;
    source.customer = cart->customer;
    source.totalAmount = cart->totalAmount;
    source.billNo = cart->billNo;
    if (const auto restaurant = getIt.find<RestaurantService>())
        if (const TableHiveModelPtr table = restaurant->records().byPk(tableKey))
            source.table = *table;
    const std::optional<zarv::RestaurantOrder> order = zarv::RestaurantOrder::cancelled(source);
    const auto box = storage->restaurantOrderBox();
    if (!order || !box) {
        logWarning(QStringLiteral("[RestaurantCancel] the cancelled order was not stored: the order box is closed"));
        co_return;
    }
    if (const StoreStatus stored = box->put(BoxKey(order->id), *order); !stored.ok()) {
        logWarning(QStringLiteral("[RestaurantCancel] the cancelled order was not stored: ") + stored.error().message);
        co_return;
    }
    // Reached only after a successful write, so the list is not reloaded for an order that was not
    // stored.
    scope.read(restaurantNotifierProvider).loadOrders();
}

QCoro::Task<> clearRestaurantOrderSession(ProviderScope& scope, QString tableKey, CartRef extraCart,
                                          std::shared_ptr<StorageService> storage)
{
    // An empty key would match each cart whose table id, current table or id is empty, so nothing
    // is cleared for it.
    if (tableKey.isEmpty())
        co_return;
    storage = getIt.require(storage);
    co_await scope.read(restaurantUiNotifierProvider).stopTableTimerAfterPayment(tableKey);
    CartBH& carts = scope.read(cartBHProvider);
    // Collected first and removed later, so the cart list does not change while it is being
    // walked.
    QList<CartRef> mine;
    for (const CartRef& cart : carts.carts())
        if (cart && cartMatchesSession(*cart, tableKey))
            mine.append(cart);
    if (extraCart && std::none_of(mine.begin(), mine.end(), [&](const CartRef& c) { return c->id == extraCart->id; }))
        mine.append(extraCart);
    // The keys are read before the carts are cleared. One cart can be held under several names,
    // and addKey drops empty and repeated ones: id "A", table "T1" and bill "A" leave just "T1"
    // and "A".
    QStringList keys{tableKey};
    const auto addKey = [&keys](const std::optional<QString>& key) {
        if (key && !key->isEmpty() && !keys.contains(*key))
            keys.append(*key);
    };
    for (const CartRef& cart : mine) {
        addKey(cart->id);
        addKey(cart->tableId);
        addKey(cart->currentTable);
        addKey(cart->billNo);
    }
    const auto service = getIt.find<CartBHService>();
    for (const CartRef& cart : mine) {
        if (service)
            service->clearItems(cart);
        else
            carts.clearItems(cart);
        carts.removeCart(cart);
    }
    CartPersistence& persistence = scope.read(cartPersistenceProvider);
    for (const QString& key : keys) {
        // A failed removal is logged and the loop goes on, so one stuck entry does not keep the
        // remaining keys from being deleted.
        if (const auto box = storage->tempCartBox(); box && box->contains(BoxKey(key)))
            if (const StoreStatus removed = box->remove(BoxKey(key)); !removed.ok())
                logWarning(QStringLiteral("[RestaurantCancel] a held cart stayed: ") + removed.error().message);
        co_await persistence.removeCart(key);
    }
}

QCoro::Task<> cancelOrder(ProviderScope& scope, CartRef cart, QString tableKey, std::function<bool()> stillShown,
                          std::function<void()> cleared, std::shared_ptr<StorageService> storage)
{
    // An open cart of the table takes precedence over the passed one, which serves when the list
    // has no match.
    CartRef first;
    for (const CartRef& listed : scope.read(cartBHProvider).carts())
        if (listed && cartMatchesSession(*listed, tableKey)) {
            first = listed;
            break;
        }
    co_await persistCancelledOrderRecord(scope, first ? first : cart, tableKey, storage);
    // The passed cart is handed on only if no listed one matched; otherwise it is cleared just
    // when it belongs to the table itself.
    co_await clearRestaurantOrderSession(scope, tableKey, first ? nullptr : cart, storage);
    // Asked after the waits, since the view may have gone in the meantime; then neither the
    // callback nor the current table is touched.
    if (stillShown && stillShown()) {
        if (cleared)
            cleared();
        scope.read(restaurantUiNotifierProvider).popCurrentTable();
    }
}

} // namespace zarv::restaurant
