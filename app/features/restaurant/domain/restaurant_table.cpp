/*
 * Turns stored table records into the tables the screens use and merges a server reply into a
 * stored record. The conversion replaces many absent fields with defaults and takes the id from
 * the record or, failing that, from its store key. The merge treats a JSON null like a missing
 * field and works on a copy, so a value of the wrong kind rejects the whole reply and leaves the
 * record as it was.
 */
#include "features/restaurant/domain/restaurant_table.h"

#include "utilities/clock.h"

#include <QStringList>

namespace zarv::restaurant {

using Json = nlohmann::ordered_json;

// Matching is exact and case-sensitive; a missing, empty or unknown text such as "Occupied" reads
// as available. The texts are those tableStatusName returns, so the two must be changed together.
TableStatus parseTableStatus(const std::optional<QString>& stored)
{
    if (!stored)
        return TableStatus::available;
    if (*stored == QLatin1String("occupied"))
        return TableStatus::occupied;
    if (*stored == QLatin1String("reserved"))
        return TableStatus::reserved;
    if (*stored == QLatin1String("ordered"))
        return TableStatus::ordered;
    if (*stored == QLatin1String("inactive"))
        return TableStatus::inactive;
    return TableStatus::available;
}

QString tableStatusName(TableStatus status)
{
    switch (status) {
    case TableStatus::available: return QStringLiteral("available");
    case TableStatus::occupied: return QStringLiteral("occupied");
    case TableStatus::reserved: return QStringLiteral("reserved");
    case TableStatus::ordered: return QStringLiteral("ordered");
    case TableStatus::inactive: return QStringLiteral("inactive");
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets a
    // compiler warn about an enumerator left out.
    return QStringLiteral("available");
}

QString keyText(const BoxKey& key)
{
    return key.isText() ? key.toText() : QString::number(key.toInt());
}

// A pk that is set wins even when it is empty. With pk "a1" and store key 7 the id is "a1",
// without pk it is "7", and with neither it is empty.
QString tableIdOf(const TableHiveModel& table, const std::optional<BoxKey>& storeKey)
{
    if (table.pk)
        return *table.pk;
    return storeKey ? keyText(*storeKey) : QString();
}

// Both timestamps take part, and fromHiveModel sets them from the clock. Two conversions of one
// unchanged record at different moments therefore compare unequal, and so do orders that carry
// such tables.
bool RestaurantTable::operator==(const RestaurantTable& o) const
{
    return id == o.id && name == o.name && sectorId == o.sectorId && status == o.status && capacity == o.capacity &&
           xPosition == o.xPosition && yPosition == o.yPosition && width == o.width && height == o.height &&
           shape == o.shape && rotation == o.rotation && tableType == o.tableType && timeRate == o.timeRate &&
           inventoryItemId == o.inventoryItemId && timer == o.timer && bookedDate == o.bookedDate &&
           waiter == o.waiter && isActive == o.isActive && createdAt == o.createdAt && updatedAt == o.updatedAt;
}

namespace {

QString textOrNull(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

QString optionalDate(const std::optional<DateTime>& value)
{
    return value ? value->toIso8601() : QStringLiteral("null");
}

} // namespace

// A missing waiter and a waiter without a name both print as null. Real numbers are shortened to
// six significant digits, so 1234.5678 would show as 1234.57.
QString RestaurantTable::toString() const
{
    const QStringList parts{
        QStringLiteral("id: ") + id,
        QStringLiteral("name: ") + name,
        QStringLiteral("sectorId: ") + sectorId,
        QStringLiteral("status: ") + tableStatusName(status),
        QStringLiteral("capacity: ") + QString::number(capacity),
        QStringLiteral("xPosition: ") + QString::number(xPosition),
        QStringLiteral("yPosition: ") + QString::number(yPosition),
        QStringLiteral("width: ") + QString::number(width),
        QStringLiteral("height: ") + QString::number(height),
        QStringLiteral("shape: ") + shape,
        QStringLiteral("rotation: ") + QString::number(rotation),
        QStringLiteral("tableType: ") + tableType,
        QStringLiteral("timeRate: ") + QString::number(timeRate),
        QStringLiteral("inventoryItemId: ") + textOrNull(inventoryItemId),
        QStringLiteral("timer: ") + optionalDate(timer),
        QStringLiteral("bookedDate: ") + optionalDate(bookedDate),
        QStringLiteral("waiter: ") + (waiter ? textOrNull(waiter->name) : QStringLiteral("null")),
        QStringLiteral("isActive: ") + (isActive ? (*isActive ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")),
        QStringLiteral("createdAt: ") + createdAt.toIso8601(),
        QStringLiteral("updatedAt: ") + updatedAt.toIso8601(),
    };
    return QStringLiteral("RestaurantTable(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

RestaurantTable RestaurantTable::fromHiveModel(const TableHiveModel& table, const std::optional<BoxKey>& storeKey)
{
    // Read once, so createdAt and updatedAt are equal; they give the time of the conversion, not
    // of the stored record.
    const DateTime now = Clock::instance().now();
    RestaurantTable out;
    out.id = tableIdOf(table, storeKey);
    out.name = table.name;
    out.sectorId = table.sector;
    out.status = parseTableStatus(table.status);
    // Defaults apply to absent values only: a table without a width becomes 100 wide, while a
    // stored width of 0 stays 0.
    out.capacity = table.peopleCount.value_or(0);
    out.xPosition = table.xPosition.value_or(0.0);
    out.yPosition = table.yPosition.value_or(0.0);
    out.width = table.width.value_or(100.0);
    out.height = table.height.value_or(100.0);
    out.shape = table.shape.value_or(QStringLiteral("rectangle"));
    out.rotation = table.rotate.value_or(0.0);
    out.tableType = table.tableType.value_or(QStringLiteral("free"));
    out.timeRate = table.timeRate.value_or(0);
    // These optional fields keep their absence instead of getting a default, so unset remains
    // distinct from false or empty.
    out.inventoryItemId = table.inventoryItemId;
    out.timer = table.timer;
    out.bookedDate = table.bookedDate;
    out.isActive = table.isActive;
    out.createdAt = now;
    out.updatedAt = now;
    return out;
}

namespace {

/// The map's value under `key` when present and not null.
const Json* present(const Json& map, const char* key)
{
    // A reply that is not an object, such as an array, counts as having no fields rather than as
    // an error. The pointer returned below refers into `map` and is valid only as long as that
    // value is.
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// Carries no data: it takes the reading helpers straight out to applyServerData, which catches it
// and returns false.
struct WrongKind {};

// Returns `own` for an absent field, so the caller can assign the result unconditionally. The JSON
// number 5 is accepted as 5.0, the text "5" is refused.
std::optional<double> realOf(const Json& map, const char* key, const std::optional<double>& own)
{
    const Json* v = present(map, key);
    if (!v)
        return own;
    if (!v->is_number())
        throw WrongKind{};
    return v->get<double>();
}

std::optional<qint64> integerOf(const Json& map, const char* key)
{
    const Json* v = present(map, key);
    if (!v)
        return std::nullopt;
    // Whole numbers are read directly below instead of by way of a double, which would round large
    // ones beyond 2^53.
    if (!v->is_number())
        throw WrongKind{};
    // A real is cut toward zero: 4.7 chairs are four seats.
    return v->is_number_integer() ? v->get<qint64>() : qint64(v->get<double>());
}

// An empty text is a value, not an absence: a reply with an empty name blanks the stored name.
std::optional<QString> textOf(const Json& map, const char* key)
{
    const Json* v = present(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw WrongKind{};
    return QString::fromStdString(v->get<std::string>());
}

} // namespace

bool applyServerData(TableHiveModel& table, const Json& serverData, const TableHiveModel& edited)
{
    // All changes gather in this copy. If the reply has a good name but a text for the width, the
    // name is not applied either.
    TableHiveModel next = table;
    try {
        if (auto name = textOf(serverData, "name"))
            next.name = *name;
        // A position missing from the reply keeps the record's own value; `edited` is not
        // consulted for it, as it is for the last three fields.
        next.xPosition = realOf(serverData, "x_position", table.xPosition);
        next.yPosition = realOf(serverData, "y_position", table.yPosition);
        if (auto chair = integerOf(serverData, "chair"))
            next.peopleCount = chair;
        next.width = realOf(serverData, "width", table.width);
        next.height = realOf(serverData, "height", table.height);
        if (auto shape = textOf(serverData, "shape"))
            next.shape = shape;
        if (auto sector = textOf(serverData, "sector"))
            next.sector = *sector;
        if (const Json* active = present(serverData, "is_active")) {
            // Numbers are not taken as booleans: 1 rejects the reply.
            if (!active->is_boolean())
                throw WrongKind{};
            next.isActive = active->get<bool>();
        }
        next.rotate = realOf(serverData, "rotation", table.rotate);
        const std::optional<QString> type = textOf(serverData, "table_type");
        // For the last three fields the reply comes first, then `edited`, then the record. With no
        // time_rate in the reply, 15 in `edited` and 10 in the record, the result is 15.
        next.tableType = type ? type : (edited.tableType ? edited.tableType : table.tableType);
        const std::optional<QString> item = textOf(serverData, "inventory_item_id");
        next.inventoryItemId = item ? item : (edited.inventoryItemId ? edited.inventoryItemId : table.inventoryItemId);
        const std::optional<qint64> rate = integerOf(serverData, "time_rate");
        next.timeRate = rate ? rate : (edited.timeRate ? edited.timeRate : table.timeRate);
    } catch (const WrongKind&) {
        return false;
    }
    // Reached only after all fields were read, so the caller's record changes in one step or not
    // at all.
    table = std::move(next);
    return true;
}

} // namespace zarv::restaurant
