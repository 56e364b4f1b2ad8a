#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A message the backend broadcasts to terminals, delivered under "broadcast" by the
/// master-data sync, which counts these records and keeps none. The JSON writer leaves out
/// every empty field.
struct BroadcastMessageModel {
    std::optional<QString> pk{};
    std::optional<QString> text{};
    std::optional<QString> flag{};
    std::optional<QString> level{};
    /// The text as received; not read as a date.
    std::optional<QString> expireDate{};

    ZARV_RECORD(BroadcastMessageModel)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, notStored, "pk").omitWhenEmpty(),
            ZARV_FIELD(text, notStored, "text").omitWhenEmpty(),
            ZARV_FIELD(flag, notStored, "flag").omitWhenEmpty(),
            ZARV_FIELD(level, notStored, "level").omitWhenEmpty(),
            ZARV_FIELD(expireDate, notStored, "expire_date").omitWhenEmpty(),
        };
    }
};

} // namespace zarv
