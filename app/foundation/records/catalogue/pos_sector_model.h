#pragma once

#include "foundation/records/record.h"
#include "foundation/records/sale/table_hive_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// A sector (hall) of the restaurant floor with its tables, kept in the box "sector" under
/// its `pk`; only sectors whose `flag` is "10" stay stored after a sync. `pk`, `name`,
/// `description` and `flag` are always present: a missing or null JSON key gives an empty
/// text, and the stored form requires them. A sector made with no fields is the selection
/// before any sector is chosen. `toJson` writes all seven keys.
///
/// An identity record: a sector equals only itself. Its tables are shared with the floor
/// plan through TableHiveModelPtr. Stored as record type 51 with indices 1 to 7 (there is
/// no index 0).
struct PosSectorModel {
    QString pk{};
    QString name{};
    QString description{};
    std::optional<QString> parentId{};
    std::optional<QString> parentName{};
    /// The sector's tables, in the order sent.
    std::optional<QList<TableHiveModelPtr>> tabs{};
    /// Record status; "10" means active.
    QString flag{};

    ZARV_STORED_RECORD(PosSectorModel, 51)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 1, "pk"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(description, 3, "description"),
            ZARV_FIELD(parentId, 4, "parent_id"),
            ZARV_FIELD(parentName, 5, "parent_name"),
            ZARV_FIELD(tabs, 6, "tab_lines"),
            ZARV_FIELD(flag, 7, "flag"),
        };
    }

    /// True when the backend keeps the sector active (`flag` "10").
    bool isActive() const { return flag == QLatin1String("10"); }
};

} // namespace zarv
