/*
 * Keeps the list of open carts together with what depends on it: the selected cart's total, the
 * quantity of each item across the carts, the stock figures and the customer display. A line edit
 * finds its line with matchingLine(), rebuilds it through CartPricing, then recalculates the
 * total, publishes the list and refreshes the item's stock. Some edits change the listed cart in
 * place and then call republish(); others go through replaceByCopy(), which publishes a changed
 * copy. publish() rebuilds the quantities that getStack() reads, so stock is refreshed after it.
 * The selection and its total live in two notifiers of their own, joined to the carts by the
 * providers at the end.
 */
#include "features/cart/domain/cart_bh.h"

#include "backend/domain/pos_service.h"
#include "backend/services/user_prompts.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "features/cart/domain/cart_hooks.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"

#include <QDebug>

#include <exception>

namespace zarv {

namespace {

const QString kDraftStatus = QStringLiteral("status_draft");

// A line without an item and an item without an id look the same to callers: no id.
std::optional<QString> itemIdOf(const CartItemModel& line)
{
    return line.item ? line.item->pk : std::nullopt;
}

// addItem() and changeItem() check the stock for this type alone; other items can be sold without
// a stored quantity.
bool isProduct(const ItemModel& item)
{
    return item.itemTypeKey == QLatin1String("product");
}

/// The item ids of `lines` in line order, each once; lines without an id are left out.
QList<QString> distinctItemIds(const QList<CartItemModel>& lines)
{
    QList<QString> ids;
    for (const CartItemModel& line : lines) {
        const std::optional<QString> id = itemIdOf(line);
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

/// a − b in the kind of its operands: an integer when both are integers.
Number minus(const Number& a, const Number& b)
{
    // Integers 5 and 2 give the integer 3; if either is a real number, the result is the real 3.0.
    if (a.isInteger() && b.isInteger())
        return Number(a.toInteger() - b.toInteger());
    return Number(a.toReal() - b.toReal());
}

} // namespace

CartBH::CartBH(CartBhSelected& selected, CartBhTotalAmt& totalAmt, Services services)
    : Notifier(OpenCarts{})
    , m_selected(selected)
    , m_totalAmt(totalAmt)
    , m_services(std::move(services))
    , m_stock(*this)
{
    // The services must be in place before build() runs, as it reads the terminal's information
    // and may read the store.
    m_services.storage = getIt.require<StorageService>(std::move(m_services.storage));
    m_services.pos = getIt.require<PosService>(std::move(m_services.pos));
    // Goes through publish() instead of the initial state, so that the quantities of restored
    // carts are counted too.
    publish(build());
}

CartBH::~CartBH() = default;

// ---- Open carts and selection ----------------------------------------------------------

QList<CartRef> CartBH::build() const
{
    // invalidateAllStockProviders() calls this as well, so the result is not just the starting
    // list: it then replaces the carts that are open.
    if (keepsHeldTableCarts())
        return restoreServiceCartsFromStorage();
    return {};
}

bool CartBH::keepsHeldTableCarts() const
{
    // Without the service or its information the answer is false, and the list starts empty.
    const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
    return info && CartPricing::keepsHeldTableCarts(info->posActivity);
}

qint64 CartBH::loadLastBillNo()
{
    // Takes the next number, not just the last one: a stored 41 is overwritten with 42 and 42 is
    // returned, and a missing key gives 1. A closed box, a value of another kind and a failed
    // write all return 0.
    const std::shared_ptr<SettingsBox> app = m_services.storage ? m_services.storage->appBox() : nullptr;
    if (!app || !app->isOpen()) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] The app box is not open: the bill number is 0");
        return 0;
    }
    const BoxKey key(SettingsKey::lastBillNo);
    qint64 last = 0;
    if (const std::optional<Value> stored = HiveManager::getKeyValue(app, key)) {
        if (stored->kind() != ValueKind::integer) {
            qDebug().noquote() << QStringLiteral("⚠️ [CartBH] lastBillNo is not an integer: ") + stored->toString();
            return 0;
        }
        last = stored->toInteger();
    }
    const qint64 next = last + 1;
    // The number is handed out only once it is stored; otherwise a restart could give the same one
    // again.
    if (const StoreStatus written = app->put(key, Value(next)); !written) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] lastBillNo not written: ") + written.error().message;
        return 0;
    }
    return next;
}

CartRef CartBH::newCart(const std::optional<QString>& tableId)
{
    // Number 42 makes the id "cart_42" and the bill number "42". The cart is not listed yet, that
    // is the caller's part, but its number is already used up.
    const qint64 number = loadLastBillNo();
    auto cart = std::make_shared<CartState>(CartState::empty());
    cart->id = QStringLiteral("cart_") + QString::number(number);
    cart->billNo = QString::number(number);
    cart->tableId = tableId;
    cart->currentTable = tableId;
    return cart;
}

CartRef CartBH::selectedCart() const
{
    // The selection is an id, not a pointer, because replaceByCopy() puts a new object with the
    // same id in the list. An id that is no longer listed gives null, like no selection.
    const std::optional<QString>& id = m_selected.state();
    if (!id)
        return nullptr;
    for (const CartRef& cart : carts()) {
        if (cart->id == *id)
            return cart;
    }
    return nullptr;
}

void CartBH::addCart()
{
    CartRef cart = newCart(std::nullopt);
    QList<CartRef> next = carts();
    next.append(cart);
    // Published before it is selected, so that whoever reacts to the selection finds the cart in
    // the list.
    publish(std::move(next));
    m_selected.select(cart);
}

void CartBH::removeCart(const CartRef& cart)
{
    // The ids are collected while the lines are still at hand; their stock is refreshed after
    // publish() has released the quantities.
    const QList<QString> itemIds = cart ? distinctItemIds(cart->items) : QList<QString>();
    QList<CartRef> next = carts();
    next.removeOne(cart);
    publish(next);
    // The selection moves to the last cart left, or to none.
    m_selected.select(next.isEmpty() ? nullptr : next.last());
    calcTotalAmt();
    for (const QString& id : itemIds)
        refreshItemStock(id);
    // calcTotalAmt() may just have reported the newly selected cart; the null sent here is the
    // last thing the hook receives.
    notifyCustomerDisplay(nullptr);
}

void CartBH::clearItems(const CartRef& cart)
{
    if (!cart)
        return;
    QList<std::optional<QString>> itemIds;
    for (const CartItemModel& line : cart->items)
        itemIds.append(itemIdOf(line));
    const QString id = cart->id;
    // Compares ids, not pointers, so an older copy of a cart also empties the one in the list.
    for (const CartRef& listed : carts()) {
        if (listed->id == id)
            listed->items = QList<CartItemModel>();
    }
    calcTotalAmt();
    // The lines were emptied in place, so the list must be published again before the stock below
    // is refreshed from its quantities.
    republish();
    for (const std::optional<QString>& itemId : itemIds) {
        if (itemId)
            refreshItemStock(*itemId);
    }
}

QList<CartItemModel> CartBH::getItems(const CartState& cart) const
{
    // Returns the lines of the listed cart with this id; the cart passed in may be an older copy
    // with other lines. An unknown id gives an empty list.
    for (const CartRef& listed : carts()) {
        if (listed->id == cart.id)
            return listed->items;
    }
    return {};
}

void CartBH::calcTotalAmt()
{
    // Without a selection neither the total nor the customer display is touched. With an id that
    // is not listed the total stays and the display receives null.
    const std::optional<QString>& id = m_selected.state();
    if (!id)
        return;
    CartRef cart = selectedCart();
    if (cart) {
        // Summed afresh from all lines: values of 3000 and 1500 give 4500. The sum goes into the
        // cart itself and into the total's notifier, but the list is not published here.
        double total = 0.0;
        for (const CartItemModel& line : cart->items)
            total += CartPricing::lineValue(line);
        cart->totalAmount = total;
        m_totalAmt.publish(total);
    }
    notifyCustomerDisplay(cart);
}

// ---- Line edits ------------------------------------------------------------------------

bool CartBH::isDoneItemStatus(const QString& status)
{
    return status == QLatin1String("status_done") || status == QLatin1String("done");
}

qsizetype CartBH::matchingLine(const CartState& cart, const std::optional<QString>& itemId)
{
    for (qsizetype i = 0; i < cart.items.size(); ++i) {
        const CartItemModel& line = cart.items.at(i);
        // Done and promotion lines are passed over, so adding an item that is already done opens a
        // new line. Two missing ids count as equal.
        if (itemIdOf(line) == itemId && line.isPromotionItem != true && !isDoneItemStatus(line.status))
            return i;
    }
    return -1;
}

void CartBH::addItem(const std::shared_ptr<ItemModel>& item)
{
    if (!item || !item->pk)
        return;
    const QString itemId = *item->pk;
    CartRef cart = selectedCart();
    // The first item opens a cart by itself, in the same order as addCart(): publish, then select.
    if (!cart) {
        cart = newCart(std::nullopt);
        QList<CartRef> next = carts();
        next.append(cart);
        publish(std::move(next));
        m_selected.select(cart);
    }
    if (isProduct(*item)) {
        // Compares the stored quantity with what this cart holds, not with the other open carts: 5
        // in stock and 5 in the cart leave 0, and the item is refused. The negated test also
        // refuses a result that is not a number.
        const Number remaining = minus(getTotalQty(itemId), getStackForCart(cart->id, itemId));
        if (!(remaining.toReal() > 0.0)) {
            showError(QLatin1Char('\'') + item->name.value_or(QString()) + QStringLiteral("' үлдэгдэл хүрэлцэхгүй "));
            triggerDiscountCalculation();
            return;
        }
    }
    const qsizetype index = matchingLine(*cart, itemId);
    // With no open line to add to, the item starts a draft line of quantity 1; a missing price
    // counts as 0.
    if (index < 0) {
        CartItemModel line;
        line.item = item;
        line.quantity = 1.0;
        line.price = item->price.value_or(0.0);
        line.status = kDraftStatus;
        splitTaxes(line);
        cart->items.append(std::move(line));
    } else {
        const CartItemModel& current = cart->items.at(index);
        // A server discount belonged to the old quantity. It is taken off, the taxes are split
        // again, and the trigger at the end asks for a new calculation.
        CartItemModel line = CartPricing::withoutServerDiscount(current.copyWith({.quantity = current.quantity + 1.0}));
        splitTaxes(line);
        cart->items[index] = std::move(line);
    }
    // The total is set before the list is published, so listeners see both in step. The stock
    // comes after republish(), which renews the quantities it is based on.
    calcTotalAmt();
    republish();
    refreshItemStock(itemId);
    triggerDiscountCalculation();
}

void CartBH::removeItem(const ItemModel& item)
{
    CartRef cart = selectedCart();
    if (!cart)
        return;
    // `item` may be the line's own item (the hot key on the last line): it is gone with the line.
    const std::optional<QString> pk = item.pk;
    const qsizetype index = matchingLine(*cart, pk);
    if (index >= 0) {
        const CartItemModel& current = cart->items.at(index);
        // A quantity of 3 becomes 2; at 1 or less, such as 0.5, the line goes, so no line is left
        // at zero or below.
        if (current.quantity > 1.0) {
            bool hadDiscount = false;
            CartItemModel line =
                CartPricing::withoutServerDiscount(current.copyWith({.quantity = current.quantity - 1.0}), &hadDiscount);
            // Taxes that came with the server's discount follow the undiscounted price again.
            if (hadDiscount)
                splitTaxes(line);
            cart->items[index] = std::move(line);
        } else {
            cart->items.removeAt(index);
        }
        calcTotalAmt();
        republish();
    }
    // Stock and discount are refreshed even when no line matched.
    if (pk)
        refreshItemStock(*pk);
    triggerDiscountCalculation();
}

void CartBH::clearItem(const ItemModel& item)
{
    CartRef cart = selectedCart();
    if (!cart)
        return;
    const std::optional<QString> pk = item.pk; // `item` may be the removed line's own
    // Drops the line whatever its quantity, where removeItem() takes off one at a time.
    if (const qsizetype index = matchingLine(*cart, pk); index >= 0)
        cart->items.removeAt(index);
    calcTotalAmt();
    republish();
    if (pk)
        refreshItemStock(*pk);
    triggerDiscountCalculation();
}

void CartBH::changeItem(const ItemModel& item, double quantity)
{
    CartRef cart = selectedCart();
    if (!cart)
        return;
    const qsizetype index = matchingLine(*cart, item.pk);
    if (index < 0) {
        republish();
        calcTotalAmt();
    } else {
        // The new quantity replaces the old one, so it is compared with the full stored quantity:
        // with 10 in stock, 10 passes and 11 is refused. A refusal returns before any change, and
        // the line keeps its quantity.
        if (isProduct(item) && quantity > getTotalQty(item.pk).toReal()) {
            showError(QStringLiteral("Үлдэгдэл хүрэлцэхгүй"));
            return;
        }
        // The order matters: the discount goes first, then the wholesale rule sets the price for
        // the new quantity, and the taxes are split last from that price.
        CartItemModel line = CartPricing::withoutServerDiscount(cart->items.at(index).copyWith({.quantity = quantity}));
        line = CartPricing::applyWholesalePrice(line);
        splitTaxes(line);
        replaceByCopy(cart, index, std::move(line), Clock::instance().now());
    }
    if (item.pk)
        refreshItemStock(*item.pk);
}

void CartBH::changeItemPrice(const ItemModel& item, double price)
{
    CartRef cart = selectedCart();
    if (!cart)
        return;
    if (const qsizetype index = matchingLine(*cart, item.pk); index >= 0) {
        // Reports whether there was a discount to take off. Without one the line keeps the taxes
        // it had.
        bool hadDiscount = false;
        CartItemModel line = CartPricing::withoutServerDiscount(cart->items.at(index).copyWith({.price = price}), &hadDiscount);
        // Taxes that came with the server's discount follow the new price instead.
        if (hadDiscount)
            splitTaxes(line);
        cart->items[index] = std::move(line);
    }
    republish();
    calcTotalAmt();
    if (item.pk)
        refreshItemStock(*item.pk);
}

void CartBH::setPriceByItem(const QString& itemId, double price)
{
    CartRef cart = selectedCart();
    if (!cart)
        return;
    const qsizetype index = matchingLine(*cart, itemId);
    if (index < 0)
        return;
    CartItemModel line = CartPricing::withoutServerDiscount(cart->items.at(index).copyWith({.price = price}));
    splitTaxes(line);
    // No time is passed, so the cart keeps its lastUpdated; changeItem() passes the current time.
    replaceByCopy(cart, index, std::move(line), std::nullopt);
}

void CartBH::replaceByCopy(const CartRef& cart, qsizetype index, CartItemModel line, std::optional<DateTime> lastUpdated)
{
    // The edit is made on a copy, so anyone holding the old cart still sees its old lines. The
    // copy keeps the id, and with it the selection.
    auto changed = std::make_shared<CartState>(*cart);
    changed->items[index] = std::move(line);
    if (lastUpdated)
        changed->lastUpdated = lastUpdated;
    QList<CartRef> next = carts();
    // `cart` must be in the list, since indexOf() would otherwise give -1. The callers pass what
    // selectedCart() returned.
    next[next.indexOf(cart)] = changed;
    publish(std::move(next));
    // Must follow publish(): it looks the cart up in the list, and any earlier the total would be
    // written to the replaced object.
    calcTotalAmt();
}

void CartBH::splitTaxes(CartItemModel& line) const
{
    CartPricing::calculateItemTax(line, m_services.pos ? m_services.pos->posInfo() : std::nullopt);
}

// ---- Stock in carts --------------------------------------------------------------------

Number CartBH::getTotalQty(const std::optional<QString>& itemId) const
{
    // The stored quantity, before anything in the carts is taken off. A missing id, box, record or
    // quantity counts as 0, so addItem() refuses a product that the box does not know.
    if (!itemId)
        return Number(0);
    const auto box = m_services.storage ? m_services.storage->productBox() : nullptr;
    const ItemModel* stored = box ? box->find(BoxKey(*itemId)) : nullptr;
    if (!stored || !stored->totalQty)
        return Number(0);
    return *stored->totalQty;
}

Number CartBH::getStackForCart(const QString& cartId, const QString& itemId) const
{
    const CartState* cart = nullptr;
    for (const CartRef& listed : carts()) {
        if (listed->id == cartId) {
            cart = listed.get();
            break;
        }
    }
    if (!cart) {
        qDebug().noquote() << QStringLiteral("⚠️ [getStackForCart] Cart not found: ") + cartId + QStringLiteral(", returning empty cart");
        return Number(0);
    }
    bool held = false;
    double quantity = 0.0;
    for (const CartItemModel& line : cart->items) {
        // Promotion lines are left out, but done lines count here, unlike in matchingLine().
        if (itemIdOf(line) == itemId && line.isPromotionItem != true) {
            held = true;
            quantity += line.quantity;
        }
    }
    // A cart without the item gives the integer 0, not 0.0, so that minus() leaves an integer
    // stock an integer.
    return held ? Number(quantity) : Number(0);
}

Number CartBH::getStack(const QString& itemId) const
{
    // Covers all open carts and reads the sums made by the last publish(), without going through
    // the lines.
    const auto it = m_quantities.constFind(itemId);
    return it == m_quantities.constEnd() ? Number(0) : Number(*it);
}

Number CartBH::getStock(const QString& itemId) const
{
    const auto box = m_services.storage ? m_services.storage->productBox() : nullptr;
    const ItemModel* stored = box ? box->find(BoxKey(itemId)) : nullptr;
    // A stored 0 gives 0 whatever the carts hold. Any other stock can go below zero: 3 stored and
    // 5 in carts give -2.
    if (!stored || !stored->totalQty || stored->totalQty->toReal() == 0.0)
        return Number(0);
    return minus(*stored->totalQty, getStack(itemId));
}

Notifier<QString>& CartBH::itemStock(const ItemModel& item)
{
    // Hands over the current product box before the figure is asked for; without storage it is
    // null.
    m_stock.follow(m_services.storage ? m_services.storage->productBox() : nullptr);
    return m_stock.forItem(item);
}

Notifier<QString>& CartBH::itemStockByPk(const QString& itemId)
{
    m_stock.follow(m_services.storage ? m_services.storage->productBox() : nullptr);
    return m_stock.forPk(itemId);
}

void CartBH::refreshItemStock(const QString& itemId)
{
    m_stock.refresh(itemId);
}

void CartBH::invalidateAllStockProviders()
{
    qDebug().noquote() << QStringLiteral("🔄 [CartBH] Invalidating all stock providers");
    publish(build());
    // publish() refreshes just the items whose quantity in the carts changed. A new stored stock
    // shows up for the others only through this call, made after the quantities are rebuilt.
    m_stock.refreshAll();
}

// ---- Publication -----------------------------------------------------------------------

void CartBH::publish(QList<CartRef> carts)
{
    // Sums each item over all carts, without promotion lines and lines that have no id.
    QHash<QString, double> quantities;
    for (const CartRef& cart : carts) {
        for (const CartItemModel& line : cart->items) {
            const std::optional<QString> id = itemIdOf(line);
            if (id && line.isPromotionItem != true)
                quantities[*id] += line.quantity;
        }
    }
    // Finds the items whose sum differs from the last publication. From A 2, B 1 to A 3, C 1 the
    // first loop finds A and C; B, now in no cart, is found by the second loop.
    QList<QString> changed;
    for (auto it = quantities.constBegin(); it != quantities.constEnd(); ++it) {
        const auto before = m_quantities.constFind(it.key());
        if (before == m_quantities.constEnd() || *before != *it)
            changed.append(it.key());
    }
    for (auto it = m_quantities.constBegin(); it != m_quantities.constEnd(); ++it) {
        if (!quantities.contains(it.key()))
            changed.append(it.key());
    }
    // Replaced before setState(), so that a listener asking for a stock figure gets the new
    // quantities. The comparison above needed the old ones.
    m_quantities = std::move(quantities);
    // Stamped before the next line moves the list away.
    m_revisions.stamp(carts);
    setState(OpenCarts{std::move(carts)});
    // While m_stock holds no figures there is nothing to refresh.
    if (m_stock.size() > 0) {
        m_stock.follow(m_services.storage ? m_services.storage->productBox() : nullptr);
        for (const QString& id : changed)
            m_stock.refresh(id);
    }
}

// ---- Neighbours ------------------------------------------------------------------------

void CartBH::notifyCustomerDisplay(const CartRef& cart) const
{
    const auto& notify = cartHooks().notifyToTemplate;
    if (!notify)
        return;
    // A failing display must not stop a cart edit: exceptions of any type are logged and go no
    // further.
    try {
        notify(cart);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] Customer display not updated: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("⚠️ [CartBH] Customer display not updated");
    }
}

void CartBH::triggerDiscountCalculation() const
{
    // The hook may be empty; the edit then ends without a discount calculation.
    if (const auto& trigger = cartHooks().triggerDiscountCalculation)
        trigger();
}

void CartBH::showError(const QString& message) const
{
    // Looked up at the moment of the message; without a prompt service the text is dropped.
    if (const std::shared_ptr<UserPrompts> prompts = getIt.require(m_services.prompts))
        prompts->showError(message);
}

// ---- Providers -------------------------------------------------------------------------

const NotifierProvider<CartBhSelected> cartBhSelectedProvider([](ProviderScope&) { return std::make_shared<CartBhSelected>(); });
const NotifierProvider<CartBhTotalAmt> cartBhTotalAmtProvider([](ProviderScope&) { return std::make_shared<CartBhTotalAmt>(); });
// Reads the other two providers from the same scope, so the cart list writes to the very selection
// and total that the rest of that scope sees. No services are passed, which leaves the constructor
// to get them from the locator.
const NotifierProvider<CartBH> cartBHProvider([](ProviderScope& scope) {
    CartBhSelected& selected = scope.read(cartBhSelectedProvider);
    CartBhTotalAmt& totalAmt = scope.read(cartBhTotalAmtProvider);
    return std::make_shared<CartBH>(selected, totalAmt);
});

} // namespace zarv
