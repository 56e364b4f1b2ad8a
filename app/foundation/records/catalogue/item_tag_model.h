#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// An item tag, kept in the box "item_tag" under its `pk`; items list their tags by that
/// pk and the product editor offers the tags whose `isActive` is exactly true. The fields
/// follow the alphabetical order of their JSON keys. `createdDate` is parsed as ISO 8601
/// (an unparsable text fails the reading); `lastUpdatedDate` is held as the text sent.
/// `toJson` writes only the fields that have a value.
///
/// An identity record: a tag equals only itself. Stored as record type 47.
struct ItemTagModel {
    /// Branch code.
    std::optional<QString> brc{};
    std::optional<DateTime> createdDate{};
    std::optional<QString> flag{};
    std::optional<bool> isActive{};
    std::optional<QString> lastUpdatedDate{};
    std::optional<QString> name{};
    std::optional<QString> pk{};
    std::optional<QString> reference{};

    ZARV_STORED_RECORD(ItemTagModel, 47)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(brc, 0, "brc"),
            ZARV_FIELD(createdDate, 1, "created_date"),
            ZARV_FIELD(flag, 2, "flag"),
            ZARV_FIELD(isActive, 3, "is_active"),
            ZARV_FIELD(lastUpdatedDate, 4, "last_updated_date"),
            ZARV_FIELD(name, 5, "name"),
            ZARV_FIELD(pk, 6, "pk"),
            ZARV_FIELD(reference, 7, "reference"),
        };
    }
};

} // namespace zarv
