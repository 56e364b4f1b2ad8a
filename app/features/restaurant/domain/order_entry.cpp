/*
 * Turns open table carts and stored orders into one kind of row and prepares those rows for the
 * order list. buildOrderEntries makes the rows, applyOrderFilters narrows and sorts them, and
 * groupOrdersByDay gathers the result under day headings, while orderFigures counts over the rows
 * it is given. The rest turns statuses, types, waiting times and names into display text. The
 * current time is passed in as `now` throughout; use one value for a whole pass, since day labels
 * and waiting times are relative to it.
 */
#include "features/restaurant/domain/order_entry.h"

#include "utilities/format.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zarv::restaurant {

namespace {

using std::chrono::microseconds;

// Converts to local time before dropping the clock part, so days change at local midnight.
QDate localDate(const DateTime& value)
{
    const DateTime::Parts p = value.toLocal().parts();
    return QDate(p.year, p.month, p.day);
}

// `needle` must already be lower-case, as only the field is lowered here; an absent field never
// matches.
bool containsText(const std::optional<QString>& field, const QString& needle)
{
    return field && field->toLower().contains(needle);
}

} // namespace

OrderEntry OrderEntry::fromOrder(const RestaurantOrder& order)
{
    OrderEntry entry;
    entry.id = order.id;
    entry.displayNo = order.billNo;
    entry.time = order.orderedDate;
    entry.status = orderStatusName(order.status);
    entry.type = orderTypeName(order.type);
    entry.amount = order.totalAmount;
    entry.itemCount = int(order.items.size());
    if (order.table) {
        entry.tableId = order.table->id;
        entry.tableName = order.table->name;
    }
    if (order.customer)
        entry.customerName = order.customer->name;
    entry.notes = order.notes;
    // The whole order travels with the row, so that a cancellation can rebuild the record from it.
    entry.order = order;
    return entry;
}

OrderEntry OrderEntry::fromCart(const CartState& cart, const QList<TableHiveModelPtr>& tables, const DateTime& now)
{
    OrderEntry entry;
    entry.id = cart.id;
    // An id starting "a1b2c3d4" with no bill number shows as "#a1b2c3".
    entry.displayNo = cart.billNo.isEmpty() ? QStringLiteral("#") + cart.id.left(6) : cart.billNo;
    entry.time = cart.lastUpdated.value_or(now);
    entry.status = QStringLiteral("active");
    entry.type = QStringLiteral("dine_in");
    entry.amount = cart.totalAmount;
    entry.itemCount = int(cart.items.size());
    entry.tableId = cart.tableId;
    // The name stays unset when the cart has no table or its table is not in `tables`; the row
    // still carries the table id.
    if (cart.tableId) {
        for (const TableHiveModelPtr& table : tables) {
            if (table && table->pk == cart.tableId) {
                entry.tableName = table->name;
                break;
            }
        }
    }
    // Marks the row as a cart, which makes canCancel false although its status is "active".
    entry.isLiveCart = true;
    return entry;
}

// Negative when the entry's time lies after `now`; waitingText and isOverdue both accept that.
microseconds OrderEntry::waitingDuration(const DateTime& now) const
{
    return microseconds(now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch());
}

QList<OrderEntry> buildOrderEntries(const QList<CartRef>& carts, const QList<RestaurantOrder>& orders,
                                    const QList<TableHiveModelPtr>& tables, const DateTime& now)
{
    QList<OrderEntry> entries;
    QSet<QString> liveTables;
    for (const CartRef& cart : carts) {
        // An empty cart is skipped before its table is noted, so it does not hide a stored active
        // order of the same table.
        if (!cart || !cart->tableId || cart->items.isEmpty())
            continue;
        entries.append(OrderEntry::fromCart(*cart, tables, now));
        liveTables.insert(*cart->tableId);
    }
    for (const RestaurantOrder& order : orders) {
        const std::optional<QString> tableId = order.table ? std::optional<QString>(order.table->id) : std::nullopt;
        // Only active orders give way to the cart. A paid or closed order of that table is a
        // separate, earlier sale and keeps its row.
        if (tableId && liveTables.contains(*tableId) && order.status == OrderStatus::active)
            continue;
        entries.append(OrderEntry::fromOrder(order));
    }
    return entries;
}

OrderFigures orderFigures(const QList<OrderEntry>& entries, const DateTime& now)
{
    OrderFigures figures;
    const QDate today = localDate(now);
    // Rows that are "scheduled" or "closed" enter none of the figures.
    for (const OrderEntry& entry : entries) {
        if (entry.status == QLatin1String("active"))
            ++figures.active;
        else if (entry.status == QLatin1String("cancelled"))
            ++figures.cancelled;
        else if (entry.status == QLatin1String("paid")) {
            ++figures.paid;
            // The day compared is that of the row's own time, which for a stored order is its
            // order date.
            if (localDate(entry.time) == today)
                figures.todayTakings += entry.amount;
        }
    }
    return figures;
}

QList<OrderEntry> applyOrderFilters(QList<OrderEntry> entries, const OrderFilter& filter, OrderSortMode mode, const DateTime& now)
{
    // The empty first element keeps the positions equal to typeIndex, where 0 means all types.
    static const QString types[] = {QString(), QStringLiteral("dine_in"), QStringLiteral("takeaway"), QStringLiteral("delivery")};
    const QString search = filter.search.trimmed().toLower();
    entries.removeIf([&](const OrderEntry& entry) {
        // An index outside 1 to 3 filters nothing, which also keeps the array access in range.
        if (filter.typeIndex >= 1 && filter.typeIndex <= 3 && entry.type != types[filter.typeIndex])
            return true;
        if (filter.status && entry.status != *filter.status)
            return true;
        if (search.isEmpty())
            return false;
        // The search text has to occur in just one of these fields. The time is searched in its
        // displayed form, so typing part of a date finds rows too.
        return !(entry.displayNo.toLower().contains(search) || containsText(entry.tableName, search) ||
                 containsText(entry.customerName, search) || containsText(entry.notes, search) ||
                 Format::format(entry.time).toLower().contains(search));
    });
    // A stable sort on one key: rows that tie keep the order they were built in.
    switch (mode) {
    case OrderSortMode::newest:
        // Descending order comes from swapping the operands, not from reversing an ascending
        // result, which would also reverse the rows that tie.
        std::stable_sort(entries.begin(), entries.end(), [](const OrderEntry& a, const OrderEntry& b) { return b.time < a.time; });
        break;
    case OrderSortMode::oldest:
        std::stable_sort(entries.begin(), entries.end(), [](const OrderEntry& a, const OrderEntry& b) { return a.time < b.time; });
        break;
    case OrderSortMode::highestAmount:
        std::stable_sort(entries.begin(), entries.end(), [](const OrderEntry& a, const OrderEntry& b) { return b.amount < a.amount; });
        break;
    case OrderSortMode::longestWaiting:
        // The comparison uses the same `now` for each row, so the longest wait is the earliest
        // time.
        std::stable_sort(entries.begin(), entries.end(), [&now](const OrderEntry& a, const OrderEntry& b) {
            return b.waitingDuration(now) < a.waitingDuration(now);
        });
        break;
    }
    return entries;
}

QString orderDateKey(const DateTime& time, const DateTime& now)
{
    const QDate day = localDate(time);
    const QDate today = localDate(now);
    if (day == today)
        return QStringLiteral("Өнөөдөр");
    // Calendar days are compared, not elapsed hours: at 00:10 an order from 23:50 already belongs
    // to yesterday.
    if (day == today.addDays(-1))
        return QStringLiteral("Өчигдөр");
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The inverse of orderDateKey, used to sort groups by their label. It needs the `now` the key was
// made with, because the words for today and yesterday carry no date; the two functions must keep
// the same words and format.
QDate parseDateKey(const QString& key, const DateTime& now)
{
    const QDate today = localDate(now);
    if (key == QStringLiteral("Өнөөдөр"))
        return today;
    if (key == QStringLiteral("Өчигдөр"))
        return today.addDays(-1);
    const QDate parsed = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    // A key that cannot be read counts as the first day of 2000, so its group sorts below more
    // recent days.
    return parsed.isValid() ? parsed : QDate(2000, 1, 1);
}

} // namespace

QList<OrderDayGroup> groupOrdersByDay(const QList<OrderEntry>& entries, const DateTime& now)
{
    QList<OrderDayGroup> groups;
    for (const OrderEntry& entry : entries) {
        const QString key = orderDateKey(entry.time, now);
        // The rows need not arrive sorted by day: under a sort by amount, days are mixed, and each
        // row still finds the group its key opened earlier.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const OrderDayGroup& g) { return g.key == key; });
        if (it == groups.end()) {
            groups.append(OrderDayGroup{key, {}, 0.0});
            // The append may move the list's storage, so the iterator is taken anew before it is
            // used.
            it = groups.end() - 1;
        }
        it->rows.append(entry);
        it->total += entry.amount;
    }
    // Groups are ordered by date and not by key text, since the words for today and yesterday
    // would not sort among the dates.
    std::stable_sort(groups.begin(), groups.end(), [&now](const OrderDayGroup& a, const OrderDayGroup& b) {
        return parseDateKey(b.key, now) < parseDateKey(a.key, now);
    });
    return groups;
}

QString waitingText(microseconds waiting)
{
    using namespace std::chrono;
    // Units are cut, not rounded: 50 hours give 2 days, 90 minutes give 1 hour. The largest unit
    // that reaches 1 wins.
    const qint64 days = duration_cast<hours>(waiting).count() / 24;
    if (days >= 1)
        return QString::number(days) + QStringLiteral("ө өмнө");
    const qint64 wholeHours = duration_cast<hours>(waiting).count();
    if (wholeHours >= 1)
        return QString::number(wholeHours) + QStringLiteral("ц өмнө");
    const qint64 minutesWaited = duration_cast<minutes>(waiting).count();
    // Covers waits under a minute and also negative ones, which fall through the day and hour
    // tests above.
    if (minutesWaited < 1)
        return QStringLiteral("Одоо");
    return QString::number(minutesWaited) + QStringLiteral("мн өмнө");
}

bool isOverdue(const OrderEntry& entry, const DateTime& now)
{
    // Whole minutes are compared, so 30 min 59 s is not yet overdue and 31 min is.
    return entry.status == QLatin1String("active") &&
           std::chrono::duration_cast<std::chrono::minutes>(entry.waitingDuration(now)).count() > 30;
}

OrderStatusLook orderStatusLook(const QString& status)
{
    if (status == QLatin1String("active"))
        return {QStringLiteral("Идэвхтэй"), 0xFFFF9800};
    if (status == QLatin1String("paid"))
        return {QStringLiteral("Төлөгдсөн"), 0xFF2196F3};
    if (status == QLatin1String("scheduled"))
        return {QStringLiteral("Ширээ захиалга"), 0xFF9C27B0};
    if (status == QLatin1String("closed"))
        return {QStringLiteral("Дууссан"), 0xFF4CAF50};
    if (status == QLatin1String("cancelled"))
        return {QStringLiteral("Цуцлагдсан"), 0xFFF44336};
    // A status not named above still gets a text and colour, so a row is never left blank.
    return {QStringLiteral("Тодорхойгүй"), 0xFF9E9E9E};
}

OrderStatusLook orderDetailStatusLook(const QString& status)
{
    if (status == QLatin1String("paid"))
        return {QStringLiteral("Төлбөр төлөгдсөн"), 0xFF2196F3};
    // Every status but "paid" shares its text and colour with the list, so a change there shows in
    // the detail too.
    return orderStatusLook(status);
}

QString orderTypeText(const QString& type)
{
    if (type == QLatin1String("dine_in"))
        return QStringLiteral("Эндээ идэх");
    if (type == QLatin1String("takeaway"))
        return QStringLiteral("Авч явах");
    if (type == QLatin1String("delivery"))
        return QStringLiteral("Хүргэлт");
    return type;
}

QList<OrderStatusChip> orderStatusChips()
{
    // The first chip has no status, which applyOrderFilters takes as no status filter. The labels
    // for "scheduled" and "closed" differ from those of orderStatusLook, so the two tables are
    // edited separately.
    return {{QStringLiteral("Бүх"), std::nullopt},
            {QStringLiteral("Идэвхтэй"), QStringLiteral("active")},
            {QStringLiteral("Захиалсан"), QStringLiteral("scheduled")},
            {QStringLiteral("Төлөгдсөн"), QStringLiteral("paid")},
            {QStringLiteral("Цуцлагдсан"), QStringLiteral("cancelled")},
            {QStringLiteral("Хаагдсан"), QStringLiteral("closed")}};
}

QString itemAbbreviation(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // The trimmed name is not empty, so there is at least one word and words[0] exists below.
    const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // "Iced Latte Large" gives "IL", the third word being ignored; "Latte" gives "LA", and a
    // one-letter name gives that letter alone.
    if (words.size() >= 2)
        return (words[0].left(1) + words[1].left(1)).toUpper();
    return words[0].left(2).toUpper();
}

QString bookingEndText(const DateTime& end)
{
    // Month names are written out here, so the text does not depend on the system language.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTime::Parts p = end.parts();
    return QStringLiteral("%1 %2, %3:%4 GMT+8")
        .arg(p.day)
        .arg(QLatin1String(months[std::clamp(p.month, 1, 12) - 1]))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

} // namespace zarv::restaurant
