#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// One price-list line of the master-data download. The sync reads and counts the lines;
/// nothing stores them or applies them to items. `toJson` writes only the fields that have
/// a value.
///
/// An identity record: a line equals only itself.
struct ProductPriceLineModel {
    /// Branch code.
    std::optional<QString> brc{};
    /// Backend identifier, integer or real as sent.
    std::optional<Number> pk{};
    std::optional<bool> reference{};
    /// The line's item as {"key", "value"}.
    std::optional<KeyValuePair> item{};
    std::optional<double> price{};
    std::optional<double> wholesalePrice{};
    std::optional<double> wholesaleQty{};

    ZARV_RECORD(ProductPriceLineModel)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(brc, notStored, "brc"),
            ZARV_FIELD(pk, notStored, "pk"),
            ZARV_FIELD(reference, notStored, "reference"),
            ZARV_FIELD(item, notStored, "item"),
            ZARV_FIELD(price, notStored, "price"),
            ZARV_FIELD(wholesalePrice, notStored, "wholesale_price"),
            ZARV_FIELD(wholesaleQty, notStored, "wholesale_qty"),
        };
    }
};

} // namespace zarv
