/*
 * Computes what a time-charged table owes and keeps it as a line in that table's cart.
 * timeChargeOf turns the clock and rate into a number of periods, linesWithTimeCharge builds the
 * cart lines that show it or reports that nothing changes, and applyTimeCharge writes the cart
 * only on a change. carryTimeCharge runs that update first and then changes the line's status,
 * after which later updates pass the line over.
 */
#include "features/restaurant/domain/time_charge.h"

#include "utilities/clock.h"
#include "utilities/format.h"

namespace zarv::restaurant {

qint64 startedPeriods(const DateTime& start, qint64 rateMinutes, const DateTime& now)
{
    if (rateMinutes <= 0)
        return 0;
    const qint64 elapsedUs = std::max<qint64>(0, now.microsecondsSinceEpoch() - start.microsecondsSinceEpoch());
    const qint64 periodUs = rateMinutes * 60 * 1000000;
    // Rounds up in whole microseconds: at 30 minutes a period, 60 minutes give 2 and 61 give 3. A
    // start at or after `now` has elapsed 0, which the division leaves at 0 and the outer max
    // raises to 1.
    return std::max<qint64>(1, (elapsedUs + periodUs - 1) / periodUs);
}

std::optional<TimeCharge> timeChargeOf(const TableHiveModel& table, const DateTime& now,
                                       const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem)
{
    // Past this check `timer` and `timeRate` both hold values, so they can be dereferenced below.
    if (table.tableType != QLatin1String("paid") || !table.timer || table.timeRate.value_or(0) <= 0)
        return std::nullopt;
    const QString itemPk = table.inventoryItemId.value_or(QString());
    if (itemPk.isEmpty() || !findItem)
        return std::nullopt;
    std::shared_ptr<ItemModel> item = findItem(itemPk);
    if (!item)
        return std::nullopt;
    TimeCharge charge;
    charge.item = std::move(item);
    charge.periods = startedPeriods(*table.timer, *table.timeRate, now);
    charge.amount = NumberUtils::roundToDecimals(double(charge.periods) * charge.item->price.value_or(0));
    return charge;
}

std::optional<QList<CartItemModel>> linesWithTimeCharge(const QList<CartItemModel>& lines, const QString& itemPk,
                                                       const std::optional<TimeCharge>& charge,
                                                       const std::optional<InfoModel>& info)
{
    // A carried line of the same item counts as an ordinary line here, so the clock of the table
    // it sits on gets a separate line beside it.
    const auto isTimeLine = [&](const CartItemModel& line) {
        return line.item && line.item->pk == itemPk && line.status != kCarriedTimeLineStatus;
    };
    qsizetype place = -1;
    int count = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isTimeLine(lines[i])) {
            if (place < 0)
                place = i;
            ++count;
        }
    if (!charge) {
        if (count == 0)
            return std::nullopt;
        QList<CartItemModel> kept;
        for (const CartItemModel& line : lines)
            if (!isTimeLine(line))
                kept.append(line);
        return kept;
    }
    const double price = charge->item->price.value_or(0);
    // Skips the write when the one line is already right. Several lines of the item do not pass
    // this test, whatever their quantities, and are merged below.
    if (count == 1 && lines[place].quantity == double(charge->periods) && lines[place].price == price &&
        lines[place].status == QLatin1String("status_done"))
        return std::nullopt;
    CartItemModel line;
    line.item = charge->item;
    line.quantity = double(charge->periods);
    line.price = price;
    line.status = QStringLiteral("status_done");
    CartPricing::calculateItemTax(line, info);
    QList<CartItemModel> next;
    bool placed = false;
    // With lines A, T×1, B, T×2 and a charge of 3 periods the result is A, T×3, B: the first time
    // line gives the place, the later ones are dropped.
    for (const CartItemModel& existing : lines) {
        if (!isTimeLine(existing)) {
            next.append(existing);
        } else if (!placed) {
            next.append(line);
            placed = true;
        }
    }
    if (!placed)
        next.append(line);
    return next;
}

bool applyTimeCharge(CartBH& carts, const QString& tableKey, const TableHiveModel& table, const DateTime& now,
                     const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem,
                     const std::optional<InfoModel>& info)
{
    const QString itemPk = table.inventoryItemId.value_or(QString());
    if (itemPk.isEmpty())
        return false;
    const CartRef cart = carts.getCartByTableId(tableKey);
    if (!cart)
        return false;
    const std::optional<QList<CartItemModel>> lines =
        linesWithTimeCharge(cart->items, itemPk, timeChargeOf(table, now, findItem), info);
    if (!lines)
        return false;
    carts.setCartLines(*cart, *lines, now);
    return true;
}

bool carryTimeCharge(CartBH& carts, const QString& tableKey, const TableHiveModel& table, const DateTime& now,
                     const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem,
                     const std::optional<InfoModel>& info)
{
    // The update has to come before the status change: afterwards it would no longer recognise the
    // line and would append a new one.
    bool changed = applyTimeCharge(carts, tableKey, table, now, findItem, info);
    const QString itemPk = table.inventoryItemId.value_or(QString());
    const CartRef cart = itemPk.isEmpty() ? nullptr : carts.getCartByTableId(tableKey);
    if (!cart)
        return changed;
    // Works on a copy of the list, so the cart's own lines stay unchanged until setCartLines.
    QList<CartItemModel> lines = cart->items;
    bool carried = false;
    for (CartItemModel& line : lines) {
        if (line.item && line.item->pk == itemPk && line.status == QLatin1String("status_done")) {
            line = line.copyWith({.status = QString(kCarriedTimeLineStatus)});
            carried = true;
        }
    }
    if (carried)
        carts.setCartLines(*cart, lines, now);
    return changed || carried;
}

} // namespace zarv::restaurant
