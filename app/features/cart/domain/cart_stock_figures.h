#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box.h"

#include <QObject>
#include <QString>

#include <memory>
#include <unordered_map>

namespace zarv {

class CartBH;

/// The stock figure of one item for the product tiles and the restaurant item buttons: the
/// remaining stock (stored stock net of every open cart) as text, "12" while no cart holds the
/// item, "11.0" once a cart holds one unit. It follows every publication of the cart list that
/// changes the item's quantity in the carts, every change of the item's stored record, and
/// refresh().
class CartBhItemStock : public Notifier<QString> {
public:
    CartBhItemStock(QString itemId, const CartBH& cart);

    const QString& itemId() const { return m_itemId; }
    /// Recomputes the figure; listeners hear of it only when the text changed.
    void refresh();

private:
    QString m_itemId;
    const CartBH& m_cart;
};

/// The stock figures of a cart notifier, one per item id, made on first request and kept for
/// the rest of the process. Every record of an item gives the same figure, so figures are kept
/// by item id (never more than one per catalogue item, however often the screens load the
/// records anew). Items that are not products show no figure and items without an id "0":
/// those two share one constant figure each.
class CartBhItemStockFamily {
public:
    explicit CartBhItemStockFamily(const CartBH& cart);
    CartBhItemStockFamily(const CartBhItemStockFamily&) = delete;
    CartBhItemStockFamily& operator=(const CartBhItemStockFamily&) = delete;

    /// The figure of a catalogue record: "" when its type key, trimmed and lower-cased, is not
    /// "product"; "0" when it has no id or an empty one; otherwise the figure of its id.
    Notifier<QString>& forItem(const ItemModel& item);
    /// The figure of an item id, whatever the item's kind: "0" for the empty id.
    Notifier<QString>& forPk(const QString& itemId);

    /// Recomputes the figure of `itemId` when one exists.
    void refresh(const QString& itemId);
    /// Recomputes every figure.
    void refreshAll();
    /// How many item figures exist.
    std::size_t size() const { return m_figures.size(); }

    /// Follows the stored records of `box` ("ITEMS"): a change of a record recomputes its
    /// figure, a cleared box every figure. A box other than the one followed so far replaces
    /// it and recomputes everything.
    void follow(const std::shared_ptr<Box<ItemModel>>& box);

private:
    void onStoredChange(const BoxChange& change);

    const CartBH& m_cart;
    std::unordered_map<QString, std::unique_ptr<CartBhItemStock>> m_figures;
    Notifier<QString> m_noFigure{QString()};
    Notifier<QString> m_zeroFigure{QStringLiteral("0")};
    std::weak_ptr<Box<ItemModel>> m_followed;
    bool m_followsAny = false;
    /// The context of the connection to the followed box; it goes with the family.
    std::unique_ptr<QObject> m_following;
};

} // namespace zarv
