#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// One stock row of the master-data download: the current stock of the catalogue item
/// whose pk is `itemId`. The receiver writes `quantity` into that item's `totalQty` (an
/// absent quantity clears it); a row without `itemId`, or for an item that is not stored,
/// changes nothing. Not stored itself; `toJson` writes only the fields that have a value.
///
/// A value record: equal by its three fields.
struct ItemStockQuantModel {
    std::optional<QString> itemId{};
    /// Stock on hand; an integer is read as a real.
    std::optional<double> quantity{};
    std::optional<QString> flag{};

    ZARV_RECORD(ItemStockQuantModel)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(itemId, notStored, "item_id"),
            ZARV_FIELD(quantity, notStored, "quantity"),
            ZARV_FIELD(flag, notStored, "flag"),
        };
    }
};

} // namespace zarv
