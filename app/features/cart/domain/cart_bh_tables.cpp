// The table carts of the cart notifier: one open cart per restaurant, hotel or service table,
// found, opened or rebuilt from the held-cart box, moved and merged between tables.

#include "features/cart/domain/cart_bh.h"

#include "backend/storage/storage_service.h"
#include "features/cart/domain/cart_persistence.h"
#include "utilities/clock.h"

#include <QDebug>

namespace zarv {

namespace {

/// The open cart that a held service record R stands for at table `tableId`: its lines in
/// stored order with their totals, the record's bill number (the table id when it has none),
/// customer, discount, promotions and amounts; every other field the empty cart's.
CartRef rebuildServiceCart(const TempCartModel& record, const QString& tableId)
{
    auto cart = std::make_shared<CartState>(CartState::empty());
    cart->id = tableId;
    cart->tableId = tableId;
    cart->currentTable = tableId;
    cart->items = record.items;
    const CartPricing::CartTotals totals = CartPricing::calculateTotals(cart->items);
    cart->totalAmount = totals.total;
    cart->vatAmount = totals.vat;
    cart->cityTaxAmount = totals.cityTax;
    cart->discountAmount = record.m20Discount.value_or(0.0);
    cart->billNo = record.billNo.isEmpty() ? tableId : record.billNo;
    cart->customer = record.customer;
    cart->customerId = record.customer ? record.customer->pk : std::nullopt;
    cart->promotionNames = record.promotionNames;
    cart->promotionIds = record.promotionIds;
    cart->cashPaymentAmount = record.cashPaymentAmount;
    cart->bankPaymentAmount = record.bankPaymentAmount;
    cart->loanPaymentAmount = record.loanPaymentAmount;
    cart->qpayAmount = record.qpayAmount.value_or(0.0);
    cart->lastUpdated = Clock::instance().now();
    cart->isService = true;
    return cart;
}

/// `carts` in order without the carts whose id is `leftOut` (when given) and with `replacement`
/// in place of each cart whose id is `replaced`.
QList<CartRef> withCartReplaced(const QList<CartRef>& carts, const std::optional<QString>& leftOut,
                                const QString& replaced, const CartRef& replacement)
{
    QList<CartRef> next;
    for (const CartRef& cart : carts) {
        if (leftOut && cart->id == *leftOut)
            continue;
        next.append(cart->id == replaced ? replacement : cart);
    }
    return next;
}

/// The item id of a line, compared when lines are joined.
std::optional<QString> mergedItemId(const CartItemModel& line)
{
    return line.item ? line.item->pk : std::nullopt;
}

} // namespace

CartRef CartBH::getCartByTableId(const QString& tableId) const
{
    if (tableId.isEmpty())
        return nullptr;
    for (const CartRef& cart : carts()) {
        if (cart->tableId == tableId)
            return cart;
    }
    return nullptr;
}

bool CartBH::hasCartItemsForTable(const QString& tableId) const
{
    const CartRef cart = getCartByTableId(tableId);
    return cart && cart->isNotEmpty();
}

CartRef CartBH::getOrCreateCartForTable(const QString& tableId)
{
    CartRef cart = getCartByTableId(tableId);
    if (!cart) {
        if (CartRef held = loadServiceCartFromStorage(tableId)) {
            QList<CartRef> next = carts();
            next.append(held);
            publish(std::move(next));
            m_selected.select(held);
            calcTotalAmt();
            return held;
        }
        cart = newCart(tableId);
        QList<CartRef> next = carts();
        next.append(cart);
        publish(std::move(next));
    }
    m_selected.select(cart);
    return cart;
}

CartRef CartBH::moveCartToTable(const QString& from, const QString& to)
{
    if (from == to)
        return getCartByTableId(from);
    const CartRef source = getCartByTableId(from);
    if (!source)
        return nullptr;
    const CartRef target = getCartByTableId(to);
    if (target && target->isNotEmpty())
        return nullptr;

    auto moved = std::make_shared<CartState>(*source);
    moved->id = to;
    moved->tableId = to;
    moved->currentTable = to;
    moved->lastUpdated = Clock::instance().now();

    publish(withCartReplaced(carts(), target ? std::optional<QString>(target->id) : std::nullopt, source->id, moved));
    m_selected.select(moved);
    calcTotalAmt();
    return moved;
}

CartRef CartBH::mergeCartToTable(const QString& from, const QString& to)
{
    if (from == to)
        return getCartByTableId(from);
    const CartRef source = getCartByTableId(from);
    if (!source)
        return nullptr;
    const CartRef target = getCartByTableId(to);
    if (!target)
        return moveCartToTable(from, to);

    auto merged = std::make_shared<CartState>(*target);
    merged->items = mergeItems(target->items, source->items);
    const CartPricing::CartTotals totals = CartPricing::calculateTotals(merged->items);
    merged->totalAmount = totals.total;
    merged->vatAmount = totals.vat;
    merged->cityTaxAmount = totals.cityTax;
    // What the lines still carry of the server's discount, until it prices the cart again.
    double discount = 0.0;
    for (const CartItemModel& line : merged->items)
        discount += line.discountAmount.value_or(0.0);
    merged->discountAmount = discount;
    // What the source's guests already paid is theirs in the merged order too.
    merged->cashPaymentAmount += source->cashPaymentAmount;
    merged->bankPaymentAmount += source->bankPaymentAmount;
    merged->loanPaymentAmount += source->loanPaymentAmount;
    merged->qpayAmount += source->qpayAmount;
    merged->paidAmount += source->paidAmount;
    merged->lastUpdated = Clock::instance().now();

    publish(withCartReplaced(carts(), source->id, target->id, merged));
    m_selected.select(merged);
    calcTotalAmt();
    triggerDiscountCalculation();
    return merged;
}

void CartBH::putBack(const Snapshot& snapshot)
{
    publish(snapshot.carts);
    m_selected.selectId(snapshot.selectedId);
    calcTotalAmt();
}

QList<CartItemModel> CartBH::mergeItems(QList<CartItemModel> target, const QList<CartItemModel>& source) const
{
    for (const CartItemModel& line : source) {
        qsizetype joined = -1;
        for (qsizetype i = 0; i < target.size(); ++i) {
            const CartItemModel& into = target.at(i);
            if (mergedItemId(into) == mergedItemId(line) && into.price == line.price && into.status == line.status &&
                into.isPromotionItem.value_or(false) == line.isPromotionItem.value_or(false)) {
                joined = i;
                break;
            }
        }
        if (joined < 0) {
            target.append(line);
            continue;
        }
        const CartItemModel& into = target.at(joined);
        CartItemModel sum = CartPricing::withoutServerDiscount(into.copyWith({.quantity = into.quantity + line.quantity}));
        splitTaxes(sum);
        target[joined] = std::move(sum);
    }
    return target;
}

CartRef CartBH::loadServiceCartFromStorage(const QString& tableId) const
{
    if (!keepsHeldTableCarts())
        return nullptr;
    const std::shared_ptr<Box<TempCartModel>> box = m_services.storage ? m_services.storage->tempCartBox() : nullptr;
    if (!box || !box->isOpen())
        return nullptr;
    const BoxKey key(tableId);
    if (box->undecodableKeys().contains(key)) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] Failed to load cart from storage for table ") + tableId +
                                  QStringLiteral(": the stored record cannot be read");
        return nullptr;
    }
    const TempCartModel* record = box->find(key);
    if (!record || !record->isService || heldOrderIsPaid(*m_services.storage, *record, tableId))
        return nullptr;
    return rebuildServiceCart(*record, tableId);
}

QList<CartRef> CartBH::restoreServiceCartsFromStorage() const
{
    if (!keepsHeldTableCarts())
        return {};
    const std::shared_ptr<Box<TempCartModel>> box = m_services.storage ? m_services.storage->tempCartBox() : nullptr;
    if (!box || !box->isOpen())
        return {};
    // One record that cannot be read costs only its own cart: the others are restored.
    for (const BoxKey& key : box->undecodableKeys()) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] Failed to restore carts from storage: the record under ") +
                                  key.debugText() + QStringLiteral(" cannot be read; it is skipped");
    }
    QList<CartRef> restored;
    for (const auto& [key, record] : box->entries()) {
        if (!record.tableId || record.tableId->isEmpty() || !record.isService)
            continue;
        // A paid order left by a stop before its table was freed is not the table's open one.
        if (heldOrderIsPaid(*m_services.storage, record, *record.tableId))
            continue;
        restored.append(rebuildServiceCart(record, *record.tableId));
    }
    return restored;
}

} // namespace zarv
