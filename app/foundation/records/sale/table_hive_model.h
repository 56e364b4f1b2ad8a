#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QString>

#include <memory>
#include <optional>

namespace zarv {

/// What a table's `status` means on the floor plan.
enum class TableState { available, occupied, reserved, booked, inactive };

/// One restaurant table: its place on a hall's floor plan, its seats, its state and, for a
/// time-charged table, the start of the running charge. Kept in the box "table" under its
/// `pk` (record type 38), nested in halls and stored restaurant orders.
///
/// An identity record: callers change a table field by field and save it back under its
/// key, so a table equals only itself. Several owners (a hall, the floor plan, the ordering
/// page) share one table through `TableHiveModelPtr`; a plain copy is a separate table.
struct TableHiveModel {
    std::optional<QString> pk{};
    /// `pk` of the hall the table stands in; "" when the backend sends none.
    QString sector{};
    std::optional<bool> isActive{};
    std::optional<double> xPosition{};
    std::optional<double> yPosition{};
    QString name{};
    /// Number of chairs; a booking for more guests is refused.
    std::optional<qint64> peopleCount{};
    /// "rectangle" or "circular"; absent is drawn as a rectangle.
    std::optional<QString> shape{};
    /// "occupied", "reserved", "ordered" (booked), "inactive"; anything else is available.
    std::optional<QString> status{};
    /// "10" while the backend keeps the table active.
    std::optional<QString> flag{};
    std::optional<DateTime> lastUpdatedDate{};
    /// Rotation on the floor plan; absent counts as 0.
    std::optional<double> rotate{};
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<DateTime> bookedDate{};
    std::optional<qint64> guests{};
    /// Start of the running time charge of a time-charged table; absent while none runs.
    std::optional<DateTime> timer{};
    /// `pk` of the catalogue item that charges the table's time.
    std::optional<QString> inventoryItemId{};
    std::optional<KeyValuePair> waiter{};
    std::optional<qint64> timeRate{};
    /// "paid" for a time-charged table; "free" or absent for an ordinary one.
    std::optional<QString> tableType{};

    ZARV_STORED_RECORD(TableHiveModel, 38)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(sector, 1, "sector"),
            ZARV_FIELD(isActive, 2, "is_active"),
            ZARV_FIELD(xPosition, 3, "x_position"),
            ZARV_FIELD(yPosition, 4, "y_position"),
            ZARV_FIELD(name, 5, "name"),
            ZARV_FIELD(peopleCount, 6, "chair"),
            ZARV_FIELD(shape, 7, "shape"),
            ZARV_FIELD(status, 8, "status"),
            ZARV_FIELD(flag, 9, "flag"),
            ZARV_FIELD(lastUpdatedDate, 10, "last_updated_date"),
            ZARV_FIELD(rotate, 11, "rotation"),
            ZARV_FIELD(width, 12, "width"),
            ZARV_FIELD(height, 13, "height"),
            ZARV_FIELD(bookedDate, 14, "booked_date"),
            ZARV_FIELD(guests, 15, "guests"),
            ZARV_FIELD(timer, 16, "timer"),
            ZARV_FIELD(inventoryItemId, 17, "inventory_item_id"),
            ZARV_FIELD(waiter, 18, "waiter"),
            ZARV_FIELD(timeRate, 19, "time_rate"),
            ZARV_FIELD(tableType, 20, "table_type"),
        };
    }

    /// The meaning of `status`: "ordered" is booked; "notSaved", "available", any other text
    /// and absent are available.
    TableState state() const;
    /// A table whose time is charged while guests sit at it (`tableType` "paid").
    bool isTimeCharged() const;
};

/// A table shared by its owners: changes made through one holder are seen by all.
using TableHiveModelPtr = std::shared_ptr<TableHiveModel>;

} // namespace zarv
