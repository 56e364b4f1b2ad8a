#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A pair of optional texts for coded values (a user's status, an item's tax product code, a
/// table's waiter, the types of a stock move): the backend's key and its display value.
/// Stored as record type 40 inside other records; it has no box of its own.
struct KeyValuePair {
    std::optional<QString> key{};
    std::optional<QString> value{};

    ZARV_STORED_RECORD(KeyValuePair, 40)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(key, 0, "key"),
            ZARV_FIELD(value, 1, "value"),
        };
    }
};

} // namespace zarv
