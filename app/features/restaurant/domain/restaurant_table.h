#pragma once

#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/store/box_key.h"
#include "utilities/date_time.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zarv::restaurant {

/// The floor status of a table as the restaurant reads it.
enum class TableStatus { available, occupied, reserved, ordered, inactive };

/// Exactly "occupied", "reserved", "ordered" or "inactive" give that status; every other
/// text (capitals included), the empty text and none give available.
TableStatus parseTableStatus(const std::optional<QString>& stored);
QString tableStatusName(TableStatus status);

/// The id of a stored table: its `pk`, else its store key written as text, else "".
QString tableIdOf(const TableHiveModel& table, const std::optional<BoxKey>& storeKey);
/// A store key written as text ("7" for the integer key 7).
QString keyText(const BoxKey& key);

/// The in-memory table a restaurant order carries: an immutable value with defaults for
/// everything the stored table may leave out.
struct RestaurantTable {
    QString id{};
    QString name{};
    QString sectorId{};
    TableStatus status = TableStatus::available;
    qint64 capacity = 0;
    double xPosition = 0.0;
    double yPosition = 0.0;
    double width = 100.0;
    double height = 100.0;
    QString shape = QStringLiteral("rectangle");
    double rotation = 0.0;
    QString tableType = QStringLiteral("free");
    qint64 timeRate = 0;
    std::optional<QString> inventoryItemId{};
    std::optional<DateTime> timer{};
    std::optional<DateTime> bookedDate{};
    /// Never filled from a stored table: its waiter pair holds only a pk and a name.
    std::optional<UserModel> waiter{};
    std::optional<bool> isActive{};
    DateTime createdAt{};
    DateTime updatedAt{};

    bool operator==(const RestaurantTable& other) const;
    /// The field names and values in declaration order.
    QString toString() const;

    /// The table of a stored record; createdAt and updatedAt are now. Never fails.
    static RestaurantTable fromHiveModel(const TableHiveModel& table, const std::optional<BoxKey>& storeKey = std::nullopt);
};

/// Merges the back-office's data of a table into the stored `table`, in place: each field the
/// map holds replaces the table's; the table type, the time-charge item and the rate take the
/// map's value, else the edited table's, else keep their own. The pk, status, booking, timer
/// and waiter stay. False (the table unchanged) when a value has the wrong kind.
bool applyServerData(TableHiveModel& table, const nlohmann::ordered_json& serverData, const TableHiveModel& edited);

} // namespace zarv::restaurant
