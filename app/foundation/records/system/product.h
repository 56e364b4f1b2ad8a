#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A product of the food-voucher list (box "FOOD_VOUCHERS_PRODUCT"), which the store opens
/// and wipes; no feature puts one into it. The JSON writer writes all three keys; it
/// compares by identity, and every field may be absent in the stored form.
struct Product {
    std::optional<QString> barcode{};
    std::optional<QString> name{};
    std::optional<qint64> status{};

    ZARV_STORED_RECORD(Product, 61)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(barcode, 0, "barcode"),
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(status, 2, "status"),
        };
    }
};

} // namespace zarv
