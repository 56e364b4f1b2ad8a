#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A stored record of box "settings", which the store opens and wipes; no feature makes or
/// reads one (the application's settings live in the "config" and "app" boxes and in the
/// payment and printer records). Only `enabled` is required in the stored form. It has no
/// JSON form and compares by identity.
struct SettingsModel {
    std::optional<qint64> id{};
    bool enabled = false;
    std::optional<bool> firstOption{};
    std::optional<bool> secondOption{};
    std::optional<QString> label{};
    std::optional<double> firstValue{};
    std::optional<double> secondValue{};

    ZARV_STORED_RECORD(SettingsModel, 52)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, 0, notInJson),
            ZARV_FIELD(enabled, 1, notInJson),
            ZARV_FIELD(firstOption, 2, notInJson),
            ZARV_FIELD(secondOption, 3, notInJson),
            ZARV_FIELD(label, 4, notInJson),
            ZARV_FIELD(firstValue, 5, notInJson),
            ZARV_FIELD(secondValue, 6, notInJson),
        };
    }
};

} // namespace zarv
