/*
 * Wraps the scope's cart notifier with the work that reaches beyond the open carts: dropping a
 * table's held order from the store and lowering stored stock after a sale. The notifier is looked
 * up through the scope, while the boxes come from the storage service. A cart's lines are read
 * while it is still listed, because the notifier finds them by cart id and gives none afterwards.
 * Those lines then drive the stock write and the refresh of the item figures. Store failures are
 * logged; the stock operations also return them.
 */
#include "features/cart/domain/cart_bh_service.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"

#include <QHash>

#include <vector>

namespace zarv {

CartBHService::CartBHService(ProviderScope& scope, std::shared_ptr<StorageService> storage)
    : m_scope(scope), m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

CartBH& CartBHService::cartBH() const
{
    return m_scope.read(cartBHProvider);
}

CartBhSelected& CartBHService::selection() const
{
    return m_scope.read(cartBhSelectedProvider);
}

CartBhTotalAmt& CartBHService::totalAmt() const
{
    return m_scope.read(cartBhTotalAmtProvider);
}

void CartBHService::refreshMultiple(const QList<CartItemModel>& lines)
{
    CartBH& cart = cartBH();
    for (const CartItemModel& line : lines) {
        if (line.item && line.item->pk)
            cart.refreshItemStock(*line.item->pk);
    }
}

void CartBHService::clearItems(const CartRef& cart)
{
    if (!cart)
        return;
    // Taken before the clearing, which would leave no lines to tell which figures need a refresh.
    const QList<CartItemModel> lines = cartBH().getItems(*cart);
    cartBH().clearItems(cart);
    refreshMultiple(lines);
}

void CartBHService::removeCart(const CartRef& cart)
{
    if (!cart)
        return;
    clearItems(cart);
    cartBH().removeCart(cart);
    dropHeldTableCart(*cart);
}

void CartBHService::dropHeldTableCart(const CartState& cart)
{
    if (!cart.tableId || cart.tableId->isEmpty())
        return;
    const std::shared_ptr<Box<TempCartModel>> box = m_storage ? m_storage->tempCartBox() : nullptr;
    if (!box || !box->isOpen())
        return;
    const BoxKey key(*cart.tableId);
    // A held record without a bill number counts as numbered by its table id: for table "5" it
    // matches a cart whose bill number is "5".
    const TempCartModel* held = box->find(key);
    // Only this order's record: the table's next order is not touched.
    if (!held || (held->billNo.isEmpty() ? *cart.tableId : held->billNo) != cart.billNo)
        return;
    if (const StoreStatus removed = box->remove(key); !removed)
        logError(QStringLiteral("[CartBHService] The held order of table ") + *cart.tableId +
                 QStringLiteral(" stays in the store: ") + removed.error().message);
}

// Empties and removes the carts through the notifier directly, so dropHeldTableCart does not run
// and held table orders are left alone.
void CartBHService::clearCarts()
{
    const QList<CartRef> open = cartBH().carts();
    for (const CartRef& cart : open) {
        clearItems(cart);
        cartBH().removeCart(cart);
    }
}

StoreStatus CartBHService::clearCartsAfterComplete()
{
    return removeCartAfterComplete(cartBH().selectedCart());
}

StoreStatus CartBHService::removeCartAfterComplete(const CartRef& cart)
{
    if (!cart)
        return {};
    CartBH& bh = cartBH();
    const QList<CartItemModel> lines = bh.getItems(*cart);
    bh.removeCart(cart);
    dropHeldTableCart(*cart);
    // The cart is already gone here, so a failed stock write does not bring it back; the caller
    // learns of it from the returned status.
    const StoreStatus lowered = updateHiveStockForItems(lines);
    // The cart is no longer listed: this recomputes the selected cart's total and
    // republishes the list.
    bh.clearItems(cart);
    // Removing the cart refreshed the figures against the old stored stock, so they are recomputed
    // after the write.
    refreshMultiple(lines);
    return lowered;
}

// Leaves the cart open and keeps no mark of the deduction, so a second call lowers the stock
// again. An unlisted cart has no lines and lowers nothing.
StoreStatus CartBHService::lowerStockOfSale(const CartRef& cart)
{
    if (!cart)
        return {};
    return updateHiveStockForItems(cartBH().getItems(*cart));
}

StoreStatus CartBHService::updateHiveStockForItems(const QList<CartItemModel>& lines)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    std::vector<std::pair<BoxKey, ItemModel>> lowered;
    // Holds indexes because growing the vector may move its records.
    QHash<QString, std::size_t> loweredAt; // item id → its entry in `lowered`
    for (const CartItemModel& line : lines) {
        // Skipped before the box check, so a sale of services alone succeeds even with the box
        // closed.
        if (!line.item || line.item->itemTypeKey == QLatin1String("service") || !line.item->pk)
            continue;
        const QString& id = *line.item->pk;
        if (!box || !box->isOpen()) {
            const StoreError closed{StoreErrorKind::boxClosed, QStringLiteral("ITEMS is not open"), BoxKey(id)};
            logError(QStringLiteral("[CartBHService] The stock of a completed sale was not lowered: ") + closed.message);
            return failure(closed);
        }
        ItemModel* record = nullptr;
        if (const auto at = loweredAt.constFind(id); at != loweredAt.constEnd()) {
            record = &lowered[*at].second;
        } else if (const ItemModel* stored = box->find(BoxKey(id))) {
            loweredAt.insert(id, lowered.size());
            lowered.emplace_back(BoxKey(id), *stored);
            record = &lowered.back().second;
        } else {
            continue;
        }
        // Lines of one item add up on the same copy: stock 10 with lines of 2 and 3 becomes 8,
        // then 5. Missing stock counts as 0, and the result may be negative.
        record->totalQty = Number(record->totalQty.value_or(Number(0)).toReal() - line.quantity);
    }
    if (lowered.empty())
        return {};
    const StoreStatus written = box->putMany(std::move(lowered));
    if (!written)
        logError(QStringLiteral("[CartBHService] The stock of a completed sale was not lowered, stored stock unchanged: ") +
                 written.error().message);
    return written;
}

// Null both when no cart service is registered and when no listed cart is selected.
CartRef registeredSelectedCart()
{
    const auto carts = getIt.find<CartBHService>();
    return carts ? carts->selectedCart() : nullptr;
}

} // namespace zarv
