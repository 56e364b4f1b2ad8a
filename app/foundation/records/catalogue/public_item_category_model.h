#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A public product category of the tax authority's classification. Three boxes hold
/// them, one per VAT type ("has_vat_public_category", "vat_free_public_category",
/// "vat_zero_public_category"), each under its `pk`. An item's
/// `publicInventoryCategoryCode` holds a `code`; an item's and a category's tax product
/// code point to a `pk`. `toJson` writes only the fields that have a value.
///
/// A value record: equal by its three fields. Stored as record type 48.
struct PublicItemCategoryModel {
    std::optional<QString> pk{};
    std::optional<QString> name{};
    /// Classification code.
    std::optional<QString> code{};

    ZARV_STORED_RECORD(PublicItemCategoryModel, 48)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(code, 2, "code"),
        };
    }
};

} // namespace zarv
