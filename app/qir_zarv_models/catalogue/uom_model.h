#pragma once

#include "qir_zarv_models/record.h"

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
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return std::tuple{
            ZARV_FIELD(pk, 0, "pk").omitWhenEmpty(),
            ZARV_FIELD(name, 1, "name").omitWhenEmpty(),
            ZARV_FIELD(uomType, 2, "uom_type").omitWhenEmpty(),
            ZARV_FIELD(uomCategory, 3, "uom_category").omitWhenEmpty(),
            ZARV_FIELD(flag, 4, "flag").omitWhenEmpty(),
            ZARV_FIELD(factor, 5, "factor").omitWhenEmpty(),
            ZARV_FIELD(rounding, 6, "rounding").omitWhenEmpty(),
            ZARV_FIELD(reference, 7, "reference").omitWhenEmpty(),
            ZARV_FIELD(description, 8, "description").omitWhenEmpty(),
            ZARV_FIELD(isActive, 9, "is_active").omitWhenEmpty(),
            ZARV_FIELD(ratio, 10, "ratio").omitWhenEmpty(),
            ZARV_FIELD(createdDate, 11, "created_date").omitWhenEmpty(),
            ZARV_FIELD(lastUpdatedDate, 12, "last_updated_date").omitWhenEmpty(),
        };
    }
};

} // namespace zarv
