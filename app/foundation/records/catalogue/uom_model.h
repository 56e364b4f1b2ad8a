#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A unit of measure, kept in the box "uom" under its `pk`; an item names its unit by
/// `uomId` and `uomName`. Every field is optional; `toJson` writes only the fields that have
/// a value. Both dates are held as the texts that were sent.
///
/// An identity record: a unit equals only itself. Stored as record type 44.
struct UomModel {
    std::optional<QString> pk{};
    std::optional<QString> name{};
    /// Its "key" is "main_uom", "bigger" or "smaller".
    std::optional<ValueMap> uomType{};
    /// Its "key" is "unit", "weight", "time", "length" or "volume".
    std::optional<ValueMap> uomCategory{};
    std::optional<QString> flag{};
    /// Conversion factor, as entered in the unit editor.
    std::optional<double> factor{};
    /// Rounding precision, as entered in the unit editor.
    std::optional<double> rounding{};
    std::optional<QString> reference{};
    std::optional<QString> description{};
    std::optional<bool> isActive{};
    std::optional<double> ratio{};
    std::optional<QString> createdDate{};
    std::optional<QString> lastUpdatedDate{};

    ZARV_STORED_RECORD(UomModel, 44)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(uomType, 2, "uom_type"),
            ZARV_FIELD(uomCategory, 3, "uom_category"),
            ZARV_FIELD(flag, 4, "flag"),
            ZARV_FIELD(factor, 5, "factor"),
            ZARV_FIELD(rounding, 6, "rounding"),
            ZARV_FIELD(reference, 7, "reference"),
            ZARV_FIELD(description, 8, "description"),
            ZARV_FIELD(isActive, 9, "is_active"),
            ZARV_FIELD(ratio, 10, "ratio"),
            ZARV_FIELD(createdDate, 11, "created_date"),
            ZARV_FIELD(lastUpdatedDate, 12, "last_updated_date"),
        };
    }
};

} // namespace zarv
