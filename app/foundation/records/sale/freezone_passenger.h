#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// The traveller to whom a free-zone sale is made (record type 28): carried by the open
/// cart, the upload record, the stored transaction and the held cart. Every field is
/// optional; the JSON form writes every key.
struct FreezonePassenger {
    /// Country of the passport.
    std::optional<QString> country{};
    /// Surname.
    std::optional<QString> sername{};
    std::optional<QString> passportnumber{};
    /// Identifier of the traveller's entry.
    std::optional<QString> income_id{};
    /// Given name.
    std::optional<QString> name{};

    ZARV_STORED_RECORD(FreezonePassenger, 28)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(country, 0, "country"),
            ZARV_FIELD(sername, 1, "sername"),
            ZARV_FIELD(passportnumber, 2, "passport_number"),
            ZARV_FIELD(income_id, 3, "income_id"),
            ZARV_FIELD(name, 4, "name"),
        };
    }
};

/// The same five identity fields in another order (record type 36). Its adapter is
/// registered with the store; nothing else makes or reads it. Never equal to a
/// FreezonePassenger.
struct PassengerModel {
    std::optional<QString> country{};
    std::optional<QString> sername{};
    std::optional<QString> name{};
    std::optional<QString> passport_number{};
    std::optional<QString> income_id{};

    ZARV_STORED_RECORD(PassengerModel, 36)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(country, 0, "country"),
            ZARV_FIELD(sername, 1, "sername"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(passport_number, 3, "passport_number"),
            ZARV_FIELD(income_id, 4, "income_id"),
        };
    }
};

} // namespace zarv
