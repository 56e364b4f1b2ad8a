/*
 * Follows a kitchen ticket from the cart being printed to the frame sent to the kitchen. A print
 * cart is split into copies for the two printers, and the lines on the ticket are noted as plain
 * values, so later edits of the cart cannot change what counts as printed. Once the ticket is out,
 * those values are matched against the cart as it stands then, and only the printed quantities
 * become "status_done". The functions keep no state between calls; markTicketSent is the one that
 * writes to the open carts.
 */
#include "features/restaurant/domain/kitchen_ticket.h"

#include "features/restaurant/domain/table_order_logic.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

namespace zarv::restaurant {

namespace {

nlohmann::ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

/// `line` cut to `quantity`, its discounted total and discount scaled with it.
CartItemModel withQuantity(const CartItemModel& line, double quantity, const QString& status)
{
    CartItemModel part = line.copyWith({.quantity = quantity, .status = status});
    // A line of quantity 0 has no share to scale by, so its discount fields stay as copied and the
    // division by zero is avoided.
    if (line.quantity != 0) {
        // Cutting a line of 4 with a discounted total of 10000 to 1 gives a share of 0.25 and a
        // discounted total of 2500.
        const double share = quantity / line.quantity;
        if (line.discountedTotalPrice)
            part.discountedTotalPrice = NumberUtils::roundToDecimals(*line.discountedTotalPrice * share);
        if (line.discountAmount)
            part.discountAmount = NumberUtils::roundToDecimals(*line.discountAmount * share);
    }
    return part;
}

} // namespace

std::shared_ptr<TempCartModel> cloneCartWithItems(const TempCartModel& cart, const QList<CartItemModel>& lines)
{
    auto copy = std::make_shared<TempCartModel>(cart);
    copy->isService = true;
    // The map is emptied because a cart can hold its lines in either container; lines left there
    // would still belong to the whole cart and not to this part.
    copy->itemsByPk = {};
    copy->items = lines;
    return copy;
}

KitchenSplit splitCartByCategory(const std::shared_ptr<TempCartModel>& cart, const QList<QString>& kitchenCategories)
{
    if (!cart)
        return {};
    const QList<CartItemModel> lines = cart->lines();
    if (lines.isEmpty())
        return {};
    // The main part here is the very cart passed in, not a copy, so it shares later changes and
    // does not get the service flag that cloneCartWithItems sets.
    if (kitchenCategories.isEmpty())
        return {cart, nullptr};
    QList<CartItemModel> main;
    QList<CartItemModel> kitchen;
    for (const CartItemModel& line : lines) {
        const std::optional<QString> category = line.item ? line.item->inventoryCategoryKey : std::nullopt;
        (category && kitchenCategories.contains(*category) ? kitchen : main).append(line);
    }
    // A side without lines is null rather than an empty cart, so callers test the pointer before
    // printing.
    return {main.isEmpty() ? nullptr : cloneCartWithItems(*cart, main),
            kitchen.isEmpty() ? nullptr : cloneCartWithItems(*cart, kitchen)};
}

QList<TicketLine> ticketLinesOf(const TempCartModel& ticket)
{
    QList<TicketLine> lines;
    for (const CartItemModel& line : ticket.lines())
        lines.append({line.item ? line.item->pk.value_or(QString()) : QString(), line.quantity, line.price,
                      line.isPromotionItem.value_or(false)});
    return lines;
}

std::optional<QList<CartItemModel>> linesAfterTicketSent(const QList<CartItemModel>& lines,
                                                        const QList<TicketLine>& ticket)
{
    // Working copy of the ticket: a matched entry is erased from it, so two equal cart lines need
    // two ticket lines to be marked both.
    QList<TicketLine> waiting = ticket;
    QList<CartItemModel> next;
    bool changed = false;
    for (const CartItemModel& line : lines) {
        // Lines sent by an earlier ticket are passed over, otherwise a second ticket for the same
        // item would be used up on them.
        if (isSentLine(line)) {
            next.append(line);
            continue;
        }
        const QString pk = line.item ? line.item->pk.value_or(QString()) : QString();
        const auto match = std::find_if(waiting.begin(), waiting.end(), [&](const TicketLine& printed) {
            // The price is compared exactly, so a line repriced after the ticket was taken finds
            // no match and stays unsent.
            return printed.itemPk == pk && printed.price == line.price &&
                   printed.promotion == line.isPromotionItem.value_or(false);
        });
        if (match == waiting.end()) {
            next.append(line);
            continue;
        }
        const double printed = match->quantity;
        waiting.erase(match);
        changed = true;
        // With 3 printed and 5 now in the cart, the rest is 2: a done line of 3 is followed by a
        // line of 2 in its old status. If the cart line shrank to 2 meanwhile, the rest is -1 and
        // the whole line is marked done at its present quantity.
        const double rest = NumberUtils::roundToDecimals(line.quantity - printed);
        if (rest <= kMoneyTolerance) {
            next.append(line.copyWith({.status = QStringLiteral("status_done")}));
        } else {
            next.append(withQuantity(line, printed, QStringLiteral("status_done")));
            next.append(withQuantity(line, rest, line.status));
        }
    }
    if (!changed)
        return std::nullopt;
    return next;
}

bool markTicketSent(CartBH& carts, const QString& cartId, const QList<TicketLine>& ticket)
{
    for (const CartRef& cart : carts.carts()) {
        if (!cart || cart->id != cartId)
            continue;
        // The first cart with this id decides the result, and both outcomes leave the loop at
        // once, so iteration does not go on after setCartLines has changed the carts.
        const std::optional<QList<CartItemModel>> lines = linesAfterTicketSent(cart->items, ticket);
        if (!lines)
            return false;
        carts.setCartLines(*cart, *lines, Clock::instance().now());
        return true;
    }
    return false;
}

nlohmann::ordered_json orderSendData(const QString& tableId, const QString& notes, const TempCartModel& ticket)
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CartItemModel& line : ticket.lines()) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        const ItemModel* model = line.item.get();
        // A missing pk or name is sent as an empty string, while the other optional fields go out
        // as null, so every entry has the same keys.
        item["pk"] = model ? model->pk.value_or(QString()).toStdString() : std::string();
        item["name"] = model ? model->name.value_or(QString()).toStdString() : std::string();
        item["price"] = model && model->price ? nlohmann::ordered_json(*model->price) : nlohmann::ordered_json(nullptr);
        item["vat_type"] = model ? optionalText(model->vatType) : nlohmann::ordered_json(nullptr);
        item["barcode"] = model ? optionalText(model->barcode) : nlohmann::ordered_json(nullptr);
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["item"] = item;
        entry["quantity"] = line.quantity;
        // This is the price of the cart line; the one inside "item" is the item's own price and
        // may be null.
        entry["price"] = line.price;
        entry["vat"] = line.vat;
        entry["cityTax"] = line.cityTax;
        // The status is fixed and does not follow the line's own status.
        entry["status"] = "status_draft";
        entry["discountedTotalPrice"] =
            line.discountedTotalPrice ? nlohmann::ordered_json(*line.discountedTotalPrice) : nlohmann::ordered_json(nullptr);
        entry["isPromotionItem"] = line.isPromotionItem.value_or(false);
        items.push_back(entry);
    }
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["table_id"] = tableId.toStdString();
    data["notes"] = notes.toStdString();
    data["items"] = items;
    return data;
}

} // namespace zarv::restaurant
