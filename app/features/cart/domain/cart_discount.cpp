/*
 * Prices a cart through the server's discount computation and writes the result back to the cart
 * notifier. A trigger restarts a debounce timer. When the timer fires, one calculation runs: it
 * copies the cart, sends its ordinary lines, checks that the cart is unchanged once the reply
 * arrives, rebuilds the lines with discounts, taxes and free units, and sets the cart. Only one
 * calculation runs at a time per object; ids asked for meanwhile wait in a list that is worked off
 * one by one. A malformed reply is thrown as an error before the cart is touched, and is logged by
 * the coroutine that started the calculation.
 */
#include "features/cart/domain/cart_discount.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/domain/cart_hooks.h"
#include "features/cart/domain/cart_pricing.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace zarv {

namespace {

namespace discount_calc {

using Json = nlohmann::ordered_json;
using NumberUtils::roundToDecimals;

/// A reply that does not have the shape the calculation reads.
std::runtime_error wrongReply(const char* key, const char* expected)
{
    // Only builds the error; the callers throw it. For a text under "qty" the message reads: "qty"
    // is not a number.
    return std::runtime_error(std::string("\"") + key + "\" is not " + expected);
}

/// The number under `key` as a real; none when absent or null.
std::optional<double> numberAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw wrongReply(key, "a number");
    return it->get<double>();
}

std::optional<QString> textAt(const Json& object, const char* key)
{
    // A missing key and a null both give none, so callers can choose a fallback; a value of
    // another type ends the calculation instead of being converted.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw wrongReply(key, "a text");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> flagAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw wrongReply(key, "a flag");
    return it->get<bool>();
}

/// The list under `key`; empty when absent or null.
Json listAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw wrongReply(key, "a list");
    // Returns a copy. A reply without "order_line" therefore prices no line, and one without
    // "free_product" rewards nothing.
    return *it;
}

/// One "order_line" entry of the reply.
struct ReplyLine {
    // The values are optional so that an absent one can fall back to the cart's own quantity,
    // price or amount instead of counting as zero.
    std::optional<double> qty;
    std::optional<double> priceUnit;
    // This and the discount below are read for the log line in replyLinesOf; the pricing does not
    // use them.
    std::optional<double> listPrice;
    std::optional<double> discount;
    std::optional<double> discountAmount;
    std::optional<double> amount;
    std::optional<double> vatAmount;
    std::optional<double> cityTaxAmount;
    // Added to the city tax in unitTaxes; a cart line has no separate field for it there.
    std::optional<double> otherTaxAmount;
    // Stands in for the VAT when "vat_amount" is absent or not positive.
    std::optional<double> tax;
};

/// One "free_product" entry of the reply.
struct FreeProduct {
    // May be empty: freeProductsOf keeps such an entry and calculateOnce skips it.
    std::optional<QString> itemId;
    bool isRewardProduct = true;
    double qty = 1.0;
};

/// The reply lines by item id: entries without an id are skipped, a later entry wins.
QHash<QString, ReplyLine> replyLinesOf(const Json& list)
{
    QHash<QString, ReplyLine> lines;
    for (const Json& entry : list) {
        if (!entry.is_object())
            throw wrongReply("order_line", "a list of objects");
        // The numbers are read before the id is checked, so a wrongly typed one fails the whole
        // reply even in an entry that would be skipped.
        ReplyLine line{
            .qty = numberAt(entry, "qty"),
            .priceUnit = numberAt(entry, "price_unit"),
            .listPrice = numberAt(entry, "list_price"),
            .discount = numberAt(entry, "discount"),
            .discountAmount = numberAt(entry, "discount_amount"),
            .amount = numberAt(entry, "amount"),
            .vatAmount = numberAt(entry, "vat_amount"),
            .cityTaxAmount = numberAt(entry, "city_tax_amount"),
            .otherTaxAmount = numberAt(entry, "other_tax_amount"),
            .tax = numberAt(entry, "tax"),
        };
        const std::optional<QString> itemId = textAt(entry, "item_id");
        if (!itemId)
            continue;
        qDebug().noquote() << QStringLiteral("💰 [Discount] ") + *itemId + QStringLiteral(": list_price=")
                                  + (line.listPrice ? QString::number(*line.listPrice) : QStringLiteral("null"))
                                  + QStringLiteral(", discount=")
                                  + (line.discount ? QString::number(*line.discount) : QStringLiteral("null"));
        lines.insert(*itemId, line);
    }
    return lines;
}

// Keeps the reply's order. A missing flag counts as a reward and a missing quantity as one unit.
QList<FreeProduct> freeProductsOf(const Json& list)
{
    QList<FreeProduct> products;
    for (const Json& entry : list) {
        if (!entry.is_object())
            throw wrongReply("free_product", "a list of objects");
        products.append(FreeProduct{
            .itemId = textAt(entry, "item_id"),
            .isRewardProduct = flagAt(entry, "is_reward_product").value_or(true),
            .qty = numberAt(entry, "qty").value_or(1.0),
        });
    }
    return products;
}

std::optional<QString> lineItemId(const CartItemModel& line)
{
    // None for a line without an item as well as for an item without an id. Such a line can match
    // no reply line, and orderLineOf refuses it when it is an ordinary one.
    return line.item ? line.item->pk : std::nullopt;
}

bool isRewardLine(const CartItemModel& line)
{
    // The flag is optional; an unset one makes the line an ordinary line.
    return line.isPromotionItem == true;
}

/// A reward line the calculation may remove: one whose item has an id.
bool isIdentifiedRewardLine(const CartItemModel& line)
{
    return isRewardLine(line) && lineItemId(line).has_value();
}

/// The unit price of the line amount: the item's wholesale price when it applies, else the
/// discounted price, else the price.
double unitPriceOf(const CartItemModel& line)
{
    // The dereferences rely on wholesalePriceApplies() being true only when the line has an item
    // with a wholesale price.
    return line.wholesalePriceApplies() ? *line.item->wholeSalePrice : line.discountedPrice.value_or(line.price);
}

/// The request line of an ordinary cart line.
Json orderLineOf(const CartItemModel& line)
{
    const std::optional<QString> itemId = lineItemId(line);
    // Fails the calculation of the whole cart before anything is sent, rather than asking for
    // prices of a cart with a line left out.
    if (!itemId)
        throw std::runtime_error("a line of the cart has an item without id");
    // Rounded before it is multiplied, so that the amount sent is based on the same unit price the
    // server sees.
    const double unitPrice = roundToDecimals(unitPriceOf(line));
    Json order = Json::object();
    order["item_id"] = itemId->toStdString();
    order["price_unit"] = unitPrice;
    order["qty"] = roundToDecimals(line.quantity);
    order["amount"] = roundToDecimals(line.quantity * unitPrice);
    return order;
}

/// A line of the new list with what it adds to the cart's total and the unit price the
/// reply gave it.
struct PricedLine {
    CartItemModel line;
    double total = 0.0;
    std::optional<double> replyUnitPrice{};
};

/// The per-unit VAT and city tax of a priced line of quantity q and unit price p.
std::pair<double, double> unitTaxes(const CartItemModel& line, const ReplyLine& reply, double q, double p, const InfoModel& info)
{
    // In this mode the reply carries the taxes of the whole line, while a cart line stores them
    // per unit. With q = 3, vat_amount 0, tax 300, city_tax_amount 20 and other_tax_amount 10 the
    // result is 100 VAT and 10 city tax.
    if (info.isOdooEnabled.value_or(false)) {
        // Keeps the divisions below from running with a zero or negative quantity; such a line
        // carries no tax.
        if (!(q > 0.0))
            return {0.0, 0.0};
        const double vatTotal = reply.vatAmount.value_or(0.0) > 0.0 ? *reply.vatAmount : reply.tax.value_or(0.0);
        const double cityTotal = reply.cityTaxAmount.value_or(0.0) + reply.otherTaxAmount.value_or(0.0);
        return {vatTotal / q, cityTotal / q};
    }
    if (info.isVatpsConnected) {
        // The cart's own split, applied to the reply's unit price: a line that carries a
        // discounted total is split at its discounted unit price.
        CartItemModel priced;
        priced.item = line.item;
        priced.quantity = q;
        priced.price = p;
        priced.discountedPrice = p;
        priced.discountedTotalPrice = 0.0;
        // Writes the taxes into the temporary line, from which they are taken as per-unit values;
        // the cart line itself is not changed here.
        CartPricing::calculateItemTax(priced, info);
        return {priced.vat, priced.cityTax};
    }
    // With neither mode on, the line's earlier taxes are overwritten with zero by pricedLineOf.
    return {0.0, 0.0};
}

/// The new line of a cart line that a reply line prices.
PricedLine pricedLineOf(const CartItemModel& line, const ReplyLine& reply, const InfoModel& info)
{
    // The reply's quantity wins over the cart's, and the taxes are split over that same quantity.
    const double q = reply.qty.value_or(line.quantity);
    const auto [vat, cityTax] = unitTaxes(line, reply, q, reply.priceUnit.value_or(line.price), info);
    CartItemModel next = line;
    next.quantity = q;
    next.vat = vat;
    next.cityTax = cityTax;
    next.fixedAmount = 0.0;
    next.promotionNames.reset();
    // A discount needs both a unit price and a positive discount amount. For a price of 1000 and a
    // quantity of 2, a reply of price_unit 900, discount_amount 200 and amount 1800 gives a
    // discounted price of 900 and a discounted total of 1800. The line's own price stays 1000,
    // which later values free units.
    if (reply.priceUnit && reply.discountAmount.value_or(0.0) > 0.0) {
        next.discountedPrice = reply.priceUnit;
        next.discountedTotalPrice = reply.amount.value_or(line.amount());
        next.discountAmount = reply.discountAmount;
    } else {
        // The three fields are cleared together, so a discount from an earlier calculation does
        // not outlive the promotion that gave it.
        next.discountedPrice.reset();
        next.discountedTotalPrice.reset();
        next.discountAmount.reset();
    }
    // Without an amount in the reply the total is that of the cart line as it was before this
    // pricing.
    return PricedLine{std::move(next), reply.amount.value_or(line.amount()), reply.priceUnit};
}

qsizetype firstIndex(const QList<PricedLine>& lines, const std::function<bool(const CartItemModel&)>& matches)
{
    // The first match in list order, or -1, which callers must test before indexing.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (matches(lines.at(i).line))
            return i;
    }
    return -1;
}

} // namespace discount_calc

} // namespace

CartDiscount::CartDiscount(CartBH& carts, IsCalculatingDiscount& calculating, Services services)
    : m_carts(carts), m_calculatingState(calculating), m_services(std::move(services))
{
    // The services are resolved once here; the code below still tests each pointer before using
    // it.
    m_services.storage = getIt.require<StorageService>(std::move(m_services.storage));
    m_services.pos = getIt.require<PosService>(std::move(m_services.pos));
    m_services.api = getIt.require<ApiService>(std::move(m_services.api));
    m_timer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    QObject::connect(m_timer, &ClockTimer::timeout, this, [this] { onTimeout(); });
}

CartDiscount::~CartDiscount() = default;

bool CartDiscount::isPending() const
{
    // True only during the debounce wait, not while a calculation runs or ids wait for their turn.
    return m_timer->isActive();
}

void CartDiscount::triggerDiscountCalculation()
{
    // An empty or missing selection returns before the timer is touched, so a wait already started
    // goes on.
    const CartRef cart = m_carts.selectedCart();
    if (!cart || cart->items.isEmpty())
        return;
    // Restarts the full wait, so a burst of edits leads to one request after the last of them.
    // There is one timer and one id: the calculation goes to the cart triggered last. The id is
    // kept rather than the cart, because the cart is looked up afresh when the timer fires.
    m_timer->stop();
    m_timerCart = cart->id;
    m_timer->start(debounce);
}

void CartDiscount::onTimeout()
{
    // The coroutine takes the id by value, so a later trigger may change m_timerCart while the
    // calculation is suspended.
    startDetached(calculateDiscounts(m_timerCart), QStringLiteral("[Discount] calculation"));
}

CartRef CartDiscount::listedCart(const QString& cartId) const
{
    // Searches the list as it is now; null means the cart was closed or moved to another id since
    // the id was noted.
    for (const CartRef& cart : m_carts.carts()) {
        if (cart->id == cartId)
            return cart;
    }
    return nullptr;
}

void CartDiscount::setCalculating(bool calculating)
{
    // The plain flag guards against overlapping runs and is set first, so whoever reacts to the
    // published state already finds it up to date.
    m_calculating = calculating;
    m_calculatingState.set(calculating);
}

void CartDiscount::remember(const QString& cartId)
{
    // One entry per cart is enough: a calculation reads the cart's state when it starts, so it
    // covers every change made before then.
    if (!m_again.contains(cartId))
        m_again.append(cartId);
}

void CartDiscount::runRemembered()
{
    // Called at the end of each calculation, which drains the list oldest first; the flag is
    // tested because another run may have begun.
    if (m_calculating || m_again.isEmpty())
        return;
    startDetached(calculateDiscounts(m_again.takeFirst()), QStringLiteral("[Discount] calculation"));
}

QCoro::Task<> CartDiscount::calculateDiscounts(QString cartId)
{
    // Nothing suspends between this test and setting the flag, so on the UI thread two runs cannot
    // both pass.
    if (m_calculating) {
        remember(cartId);
        co_return;
    }
    setCalculating(true);
    // The object may be destroyed while the request is out; after the await no member may be
    // touched until this pointer has been tested.
    const QPointer<CartDiscount> self(this);
    std::optional<QString> again;
    try {
        again = co_await calculateOnce(cartId);
    } catch (const std::exception& e) {
        // The cart keeps its earlier prices and is not queued again; the next trigger starts a new
        // attempt.
        qDebug().noquote() << QStringLiteral("❌ Discount calc error: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Must come before runRemembered, which does nothing while the flag is set. A cart that
    // changed during its pricing joins the end of the list, so other waiting carts go first.
    setCalculating(false);
    if (again)
        remember(*again);
    runRemembered();
}

QCoro::Task<std::optional<QString>> CartDiscount::calculateOnce(QString cartId)
{
    using namespace discount_calc;
    // Returns the cart's id when it must be priced again, and none when the calculation is
    // finished or cannot be made. The point-of-sale info is needed for the stock location in the
    // request and for the choice of tax split.
    const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
    if (!info)
        co_return std::nullopt;
    const CartRef asked = listedCart(cartId);
    if (!asked)
        co_return std::nullopt;
    // A copy by value, because the request, the revision check and the new lines must all refer to
    // one state of the cart across the await.
    const CartState snapshot = *asked;

    Json orderLines = Json::array();
    for (const CartItemModel& line : snapshot.items) {
        // Reward lines are not sent: they are a result of the calculation, not part of what the
        // customer buys.
        if (!isRewardLine(line))
            orderLines.push_back(orderLineOf(line));
    }
    if (orderLines.empty()) {
        // Reward lines alone are never priced: they go, the totals stay.
        CartState next = snapshot;
        // Reward lines whose item has no id stay. Nothing was awaited so far, so the snapshot is
        // still the listed cart.
        next.items.removeIf(isIdentifiedRewardLine);
        next.lastUpdated = Clock::instance().now();
        m_carts.setCartDate(next);
        co_return std::nullopt;
    }

    const QPointer<CartDiscount> self(this);
    // A local share keeps the service alive until the reply arrives, even if this object goes
    // first.
    const std::shared_ptr<ApiService> api = m_services.api;
    if (!api)
        co_return std::nullopt;
    const GenericResponse response =
        co_await api->computeDiscountPromotion(std::move(orderLines), info->inventoryLocationId, snapshot.customerId.value_or(QString()));
    if (!self)
        co_return std::nullopt;
    // The reply is for the cart as it was asked for, and only for that.
    const CartRef current = listedCart(snapshot.id);
    if (!current)
        co_return std::nullopt; // the cart went meanwhile
    // Equal revisions are what allow the code below to take the lines from the snapshot and the
    // other fields from the current cart. The test precedes the success check, so a changed cart
    // is priced again even when the request failed.
    if (current->revision != snapshot.revision) {
        qDebug().noquote() << QStringLiteral("💰 [Discount] ") + snapshot.id
                                  + QStringLiteral(" changed while it was priced: the reply is dropped and the cart priced again");
        co_return snapshot.id;
    }

    const auto data = response.ret.is_object() ? response.ret.find("data") : response.ret.end();
    // A failed or empty answer leaves the lines and the previous discount as they are.
    if (!response.success || data == response.ret.end() || data->is_null()) {
        qDebug().noquote() << QStringLiteral("💰 [Discount] API failed or no data: success=")
                                  + (response.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ret=")
                                  + QString::fromStdString(response.ret.dump());
        co_return std::nullopt;
    }
    if (!data->is_object())
        throw wrongReply("data", "an object");
    // The whole reply is read before any line is built, so one malformed entry cannot leave a
    // half-priced cart.
    const double totalDiscount = numberAt(*data, "total_discount_amount").value_or(0.0);
    const QHash<QString, ReplyLine> replyLines = replyLinesOf(listAt(*data, "order_line"));
    const QList<FreeProduct> freeProducts = freeProductsOf(listAt(*data, "free_product"));

    // The lines as priced, each with what it adds to the cart's total.
    QList<PricedLine> priced;
    priced.reserve(snapshot.items.size());
    for (const CartItemModel& line : snapshot.items) {
        const std::optional<QString> itemId = lineItemId(line);
        const auto reply = itemId ? replyLines.constFind(*itemId) : replyLines.constEnd();
        // Reward lines, lines already done and lines the reply does not mention are carried over
        // unchanged with their own amount. Done lines were still sent, so the server counts them.
        if (isRewardLine(line) || CartBH::isDoneItemStatus(line.status) || reply == replyLines.constEnd())
            priced.append(PricedLine{line, line.amount()});
        else
            priced.append(pricedLineOf(line, *reply, *info));
    }

    // Reward lines, and the purchased line of a rewarded item capped by the stored stock.
    const std::shared_ptr<Box<ItemModel>> products = m_services.storage ? m_services.storage->productBox() : nullptr;
    QSet<QString> rewarded;
    // What the reply's discount counts for rewards that are not given: the customer gets no
    // free unit, so the sale books no discount and no bonus for it.
    double withheld = 0.0;
    for (const FreeProduct& free : freeProducts) {
        if (!free.itemId || !free.isRewardProduct)
            continue;
        const QString& itemId = *free.itemId;
        const ItemModel* stored = products ? products->find(BoxKey(itemId)) : nullptr;
        // An item missing from the local catalogue, or without a quantity, counts as zero stock.
        const double stock = stored && stored->totalQty ? stored->totalQty->toReal() : 0.0;
        double reward = free.qty;

        // Only an ordinary line that is not done may have its quantity lowered in favour of the
        // reward.
        const qsizetype purchased = firstIndex(priced, [&itemId](const CartItemModel& line) {
            return lineItemId(line) == itemId && !isRewardLine(line) && !CartBH::isDoneItemStatus(line.status);
        });
        // A free unit is worth the item's regular price.
        const double unitValue = purchased >= 0 ? priced.at(purchased).line.price : stored ? stored->price.value_or(0.0) : 0.0;
        if (purchased >= 0) {
            PricedLine& bought = priced[purchased];
            const double quantity = bought.line.quantity;
            // Lowering would leave less than one unit to buy. With stock 2, 2 free and 1 bought,
            // the reward becomes min(2, 2 - 1) = 1. With stock 1, 1 free and 1 bought it becomes
            // 0, and it can turn negative when more is bought than is in stock.
            if (stock - reward < 1.0) {
                // Too little stock to lower the purchase: the reward gets what the stock leaves.
                reward = std::min(reward, stock - quantity);
            } else if (stock - reward < quantity) {
                // The reward is given in full and the purchase gets the rest: with stock 5, 1 free
                // and 5 bought, the bought line drops to 4, and at a unit price of 900 its total
                // becomes 3600.
                const double lowered = stock - reward;
                const double unitPrice = bought.replyUnitPrice.value_or(unitPriceOf(bought.line));
                bought.line = bought.line.copyWith({.quantity = lowered, .isPromotionItem = false});
                bought.total = roundToDecimals(lowered * unitPrice);
                // Keeps the stored discounted total equal to the lowered line's total; a line
                // without a discount gets none here.
                if (bought.line.discountedTotalPrice)
                    bought.line.discountedTotalPrice = bought.total;
            } else {
                // The stock covers both, as with stock 10, 1 free and 3 bought, so the quantity
                // stays.
                bought.line = bought.line.copyWith({.isPromotionItem = false});
            }
        }
        // Catches zero and negative rewards alike. The item is not added to the rewarded set,
        // which is what lets its old reward line be removed.
        if (!(reward > 0.0)) {
            withheld += free.qty * unitValue;
            continue; // nothing is given: a reward line of the item goes below
        }
        // The part cut off by the stock: of 2 free units worth 1000 each with 1 given, 1000 is
        // withheld; a full reward adds nothing.
        withheld += (free.qty - reward) * unitValue;
        rewarded.insert(itemId);

        const qsizetype existing =
            firstIndex(priced, [&itemId](const CartItemModel& line) { return isRewardLine(line) && lineItemId(line) == itemId; });
        if (existing >= 0) {
            PricedLine& line = priced[existing];
            // The quantity is set, not added, so pricing the same cart repeatedly does not pile up
            // free units.
            line.line = line.line.copyWith({.quantity = reward, .price = 0.0, .isPromotionItem = true});
            line.total = line.line.amount();
            continue;
        }
        if (!stored) {
            // The cut-off part was counted above, so adding the remaining reward withholds the
            // entire free quantity.
            withheld += reward * unitValue;
            continue; // not in the local catalogue: no reward line
        }
        CartItemModel line;
        // The line gets its own copy of the item, since the pointer found in the box belongs to
        // the box.
        line.item = std::make_shared<ItemModel>(*stored);
        line.quantity = reward;
        line.price = 0.0;
        line.vat = 0.0;
        line.cityTax = 0.0;
        line.status = QStringLiteral("done");
        line.fixedAmount = 0.0;
        line.isPromotionItem = true;
        priced.append(PricedLine{line, line.amount()});
    }
    // Reward lines of items that the reply no longer rewards go.
    priced.removeIf([&rewarded](const PricedLine& line) {
        return isIdentifiedRewardLine(line.line) && !rewarded.contains(*lineItemId(line.line));
    });

    // Starting from the current cart keeps its customer, payments and table; only the lines,
    // totals, discount and update time are replaced.
    CartState next = *current;
    next.items.clear();
    next.totalAmount = 0.0;
    next.vatAmount = 0.0;
    next.cityTaxAmount = 0.0;
    for (const PricedLine& line : priced) {
        next.items.append(line.line);
        next.totalAmount += isRewardLine(line.line) ? 0.0 : line.total;
        // The taxes are per unit, so they are multiplied by the final quantity, including one
        // lowered for a reward.
        next.vatAmount += line.line.vat * line.line.quantity;
        next.cityTaxAmount += line.line.cityTax * line.line.quantity;
    }
    next.discountAmount = totalDiscount;
    if (withheld > 0.0) {
        // The lines' own discounts stay whatever the reply counted for the reward.
        double lineDiscounts = 0.0;
        for (const PricedLine& line : priced)
            lineDiscounts += isRewardLine(line.line) ? 0.0 : line.line.discountAmount.value_or(0.0);
        // With a total discount of 1500, 500 of it on lines, and a withheld unit worth 1000, the
        // cart books 500. If the unit were worth 1200 the difference would be 300, and the line
        // discounts hold it at 500.
        next.discountAmount = std::max(lineDiscounts, totalDiscount - withheld);
    }
    next.lastUpdated = Clock::instance().now();
    m_carts.setCartDate(next);

    // Runs after the cart is set, and passes the selected cart, which need not be the one just
    // priced.
    if (const auto& notify = cartHooks().notifyToTemplate) {
        // Caught here so that a failing display is not reported as a failed calculation, the cart
        // being already written.
        try {
            notify(m_carts.selectedCart());
        } catch (...) {
            // The display's failure is its own.
        }
    }
    co_return std::nullopt;
}

// ---- Providers -------------------------------------------------------------------------

const NotifierProvider<IsCalculatingDiscount> isCalculatingDiscountProvider(
    [](ProviderScope&) { return std::make_shared<IsCalculatingDiscount>(); });
const NotifierProvider<CartDiscount> cartDiscountProvider([](ProviderScope& scope) {
    // The object works on these two notifiers for as long as it lives, so they must outlive it.
    CartBH& carts = scope.read(cartBHProvider);
    IsCalculatingDiscount& calculating = scope.read(isCalculatingDiscountProvider);
    return std::make_shared<CartDiscount>(carts, calculating);
});

} // namespace zarv
