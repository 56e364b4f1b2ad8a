/*
 * Creates stock figures on demand and keeps them in step with the cart and the stored item
 * records. Each figure asks the cart for its stock anew on refresh, and box changes reach the
 * figures through onStoredChange.
 */
#include "features/cart/domain/cart_stock_figures.h"

#include "features/cart/domain/cart_bh.h"

namespace zarv {

CartBhItemStock::CartBhItemStock(QString itemId, const CartBH& cart)
    : Notifier(cart.getStock(itemId).toString()), m_itemId(std::move(itemId)), m_cart(cart)
{
}

void CartBhItemStock::refresh()
{
    setState(m_cart.getStock(m_itemId).toString());
}

CartBhItemStockFamily::CartBhItemStockFamily(const CartBH& cart) : m_cart(cart) {}

Notifier<QString>& CartBhItemStockFamily::forItem(const ItemModel& item)
{
    if (item.itemTypeKey.value_or(QString()).trimmed().toLower() != QLatin1String("product"))
        return m_noFigure;
    return forPk(item.pk.value_or(QString()));
}

Notifier<QString>& CartBhItemStockFamily::forPk(const QString& itemId)
{
    if (itemId.isEmpty())
        return m_zeroFigure;
    auto it = m_figures.find(itemId);
    // The map owns each figure through a pointer, so references handed out earlier stay valid when
    // the map grows.
    if (it == m_figures.end())
        it = m_figures.emplace(itemId, std::make_unique<CartBhItemStock>(itemId, m_cart)).first;
    return *it->second;
}

void CartBhItemStockFamily::refresh(const QString& itemId)
{
    if (auto it = m_figures.find(itemId); it != m_figures.end())
        it->second->refresh();
}

void CartBhItemStockFamily::refreshAll()
{
    for (auto& [id, figure] : m_figures)
        figure->refresh();
}

void CartBhItemStockFamily::follow(const std::shared_ptr<Box<ItemModel>>& box)
{
    // An empty m_followed equals a null box, so m_followsAny is what lets a first call with null
    // through.
    if (m_followsAny && m_followed.lock() == box)
        return;
    // Replacing the context object destroys the previous one, which cuts the connection to the old
    // box.
    m_following = std::make_unique<QObject>();
    m_followed = box;
    m_followsAny = true;
    if (box)
        QObject::connect(box.get(), &BoxBase::changed, m_following.get(), [this](const BoxChange& change) { onStoredChange(change); });
    refreshAll();
}

void CartBhItemStockFamily::onStoredChange(const BoxChange& change)
{
    if (change.kind == BoxChange::Kind::cleared) {
        refreshAll();
        return;
    }
    for (const BoxKey& key : change.keys) {
        if (key.isText())
            refresh(key.toText());
    }
}

} // namespace zarv
