#pragma once

#include "features/cart/domain/cart_bh.h"
#include "foundation/store/store_error.h"

#include <memory>

namespace zarv {

class ProviderScope;
class StorageService;

/// The single entry through which the rest of the system reads the selected cart and changes
/// carts: the sale service and its cart commands, the product grid and favourites, the line
/// list and the line edit dialog, the payment flow, the application shell, restaurant ordering
/// and the stock QR check. It forwards to the cart notifier of its scope and adds removing
/// carts with a refresh of their items' stock figures, and sale completion.
///
/// One per process, in the service locator; created by the cart feature over the session's
/// scope. UI thread only; nothing here throws.
class CartBHService {
public:
    /// Over the cart notifier of `scope`; the stock writes go to the "ITEMS" box of `storage`
    /// (the service locator's when not given).
    explicit CartBHService(ProviderScope& scope, std::shared_ptr<StorageService> storage = nullptr);
    CartBHService(const CartBHService&) = delete;
    CartBHService& operator=(const CartBHService&) = delete;

    /// The notifiers behind the facade, for the views that follow them.
    CartBH& cartBH() const;
    CartBhSelected& selection() const;
    CartBhTotalAmt& totalAmt() const;

    /// The selected cart; null when none is selected or it is no longer listed.
    CartRef selectedCart() const { return cartBH().selectedCart(); }
    void addItem(const std::shared_ptr<ItemModel>& item) { cartBH().addItem(item); }
    void removeItem(const ItemModel& item) { cartBH().removeItem(item); }
    void clearItem(const ItemModel& item) { cartBH().clearItem(item); }
    void changeItem(const ItemModel& item, double quantity) { cartBH().changeItem(item, quantity); }
    void changeItemPrice(const ItemModel& item, double price) { cartBH().changeItemPrice(item, price); }
    void addCart() { cartBH().addCart(); }
    /// The remaining stock of the item: stored stock net of every open cart.
    Number getStock(const QString& itemId) const { return cartBH().getStock(itemId); }
    /// The cart of a table, selected (see CartBH::getOrCreateCartForTable): the entry of the
    /// restaurant screens when a table is chosen or an item is ordered for it.
    CartRef getOrCreateCartForTable(const QString& tableId) { return cartBH().getOrCreateCartForTable(tableId); }

    /// Empties the cart and refreshes the stock figures of the items it held.
    void clearItems(const CartRef& cart);
    /// Empties and removes the cart, and the held record of its table order (see
    /// removeCartAfterComplete); nothing for a null cart.
    void removeCart(const CartRef& cart);
    /// Empties and removes every open cart; no cart is selected afterwards.
    void clearCarts();

    /// Completes the sale of the selected cart after its receipt was printed (see
    /// removeCartAfterComplete); nothing without a selected cart.
    StoreStatus clearCartsAfterComplete();
    /// Completes the sale of `cart`: the cart is removed at once (the last remaining cart is
    /// selected) and, for a table cart, the record that holds it in "temp_cart" goes too (only
    /// when it is this order's: same bill number), so a paid order never comes back to its
    /// table; then the stored stock of every sold item that is not a service is lowered by
    /// the quantities sold, reward lines included, in one store transaction; stock may go
    /// negative. When the store refuses, no stored stock changes, the failure is logged and
    /// returned; the cart stays removed. Nothing for a null cart.
    StoreStatus removeCartAfterComplete(const CartRef& cart);
    /// Lowers the stored stock by the sale of `cart` as removeCartAfterComplete does and
    /// leaves the cart listed: for a sale that is stored while its receipt still prints
    /// (removeCart takes the cart away afterwards). Nothing for a null cart.
    StoreStatus lowerStockOfSale(const CartRef& cart);

    /// Deletes the held record of the table order `cart`, when the record under its table id
    /// is that order's; a failed delete is logged. For an order whose sale is stored: the
    /// table is free from then on.
    void dropHeldTableCart(const CartState& cart);

private:
    void refreshMultiple(const QList<CartItemModel>& lines);
    /// Lowers the stored stock of every product line in one write, then brings the product
    /// index up to date for those items.
    StoreStatus updateHiveStockForItems(const QList<CartItemModel>& lines);

    ProviderScope& m_scope;
    std::shared_ptr<StorageService> m_storage;
};

/// The selected cart of the registered cart service; null when there is none or no service.
CartRef registeredSelectedCart();

} // namespace zarv
