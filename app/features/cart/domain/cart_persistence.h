#pragma once

#include "features/cart/domain/cart_state.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/store/text_map.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <variant>

namespace zarv {

class StorageService;

/// A store or removal of a held cart went through: "Cart saved successfully" or "Cart removed
/// successfully".
struct CartPersistenceSuccess {
    QString message;
};

/// A store or removal of a held cart failed: "Failed to save cart: " or "Failed to remove
/// cart: " followed by what failed.
struct CartPersistenceError {
    QString message;
};

/// What saveCart and removeCart answer; they never throw.
using CartPersistenceResult = std::variant<CartPersistenceSuccess, CartPersistenceError>;

inline bool isSuccess(const CartPersistenceResult& result)
{
    return std::holds_alternative<CartPersistenceSuccess>(result);
}

inline QString messageOf(const CartPersistenceResult& result)
{
    return std::visit([](const auto& outcome) { return outcome.message; }, result);
}

/// The held carts as the persistence last saw them: the storage key of each (a table id, or a
/// bill number) with the cart, the box's entries first in key order, later stores after them.
/// Nothing in the system reads it: the box, not this map, is what later reads see.
struct PersistedCarts {
    TextMap<CartState> carts{};
};

/// Stores and removes the held table carts of the box "temp_cart" (`TempCartModel`). A cart is
/// kept under its table id, or under its bill number when it has none; an earlier record under
/// the key is replaced in place.
///
/// Every cart is stored with its whole line list and the record's service flag set, so a
/// table cart stored while the till runs is rebuilt at the next start, and a line already sent
/// to the kitchen and a new draft line of the same item stay two lines. Records of the keyed
/// form (one line per item) are still read.
///
/// Lives in the session's scope (`cartPersistenceProvider`); UI thread only; nothing here
/// throws.
class CartPersistence : public Notifier<PersistedCarts> {
public:
    /// Over the "temp_cart" box of `storage` (the service locator's when not given); loads
    /// the map from the box at once.
    explicit CartPersistence(std::shared_ptr<StorageService> storage = nullptr);

    /// Stores `cart` under its table id, else its bill number, then puts it into the map.
    /// A line without item id, a closed box or a failed write give "Failed to save cart: …"
    /// and leave the map as it was; so does a cart whose bill is stored as a sale (a paid
    /// order is never held again as the table's open one).
    QCoro::Task<CartPersistenceResult> saveCart(CartState cart);
    /// Deletes the record under `key` (a key never stored is no failure), then drops it from
    /// the map. A closed box or a failed delete give "Failed to remove cart: …".
    QCoro::Task<CartPersistenceResult> removeCart(QString key);
    /// A table order moved or merged away from `sourceKey`: stores `cart` under its key and
    /// deletes the record under `sourceKey` in one store transaction, so that a crash leaves
    /// the order at the source or at the target, never at neither. Answers as saveCart; with
    /// `sourceKey` equal to the cart's key it is saveCart.
    QCoro::Task<CartPersistenceResult> saveMovedCart(CartState cart, QString sourceKey);

    /// The storage key of a cart: its table id, or its bill number when it has none.
    static QString storageKey(const CartState& cart);

private:
    /// The box's records in key order, each under its text key; an entry under an integer key
    /// and an order whose bill is stored as a sale (heldOrderIsPaid) are left out.
    PersistedCarts loadAllCartsFromStorage() const;
    /// The stored form of `cart`, or why it cannot be stored (a line without item id).
    static std::variant<TempCartModel, QString> cartStateToTempCartModel(const CartState& cart);
    /// The cart a stored record reads back as: its lines in stored order, totals recomputed
    /// from them, id the table id (else the bill number), `lastUpdated` now.
    static CartState tempCartModelToCartState(const TempCartModel& record);
    /// Writes `puts` and deletes `removes` in one transaction; the error text on failure.
    std::optional<QString> write(std::vector<std::pair<BoxKey, TempCartModel>> puts, const QList<BoxKey>& removes) const;

    std::shared_ptr<StorageService> m_storage;
};

/// Whether the held order `record` under `key` is paid: a sale of its bill (the table id for a
/// record without one) is stored. Such a record is left from a till stopped between the sale's
/// write and the table's release, and is never restored as the table's open order.
bool heldOrderIsPaid(const StorageService& storage, const TempCartModel& record, const QString& key);
/// Deletes every held order of "temp_cart" that is paid (heldOrderIsPaid); run at the start,
/// before the tables are shown. Answers how many went; a failed delete is logged.
qsizetype dropPaidHeldOrders(StorageService& storage);

/// The held-cart persistence of a scope.
extern const NotifierProvider<CartPersistence> cartPersistenceProvider;

} // namespace zarv
