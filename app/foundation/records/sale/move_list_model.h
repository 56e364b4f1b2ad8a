#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A stock move (a transfer between stock locations) as the backend lists it (record type
/// 46). Store index 8 is reserved: never written, ignored when read. The two open lists are
/// written last, after index 27.
struct MoveListModel {
    /// Branch code.
    std::optional<QString> brc{};
    std::optional<QString> reference{};
    std::optional<QString> pk{};
    /// Record status of the backend.
    std::optional<QString> flag{};
    std::optional<QString> createdDate{};
    std::optional<QString> lastUpdatedFormat{};
    /// Origin document.
    std::optional<QString> origin{};
    /// Name (number) of the move.
    std::optional<QString> name{};
    std::optional<KeyValuePair> moveType{};
    std::optional<KeyValuePair> moveSubtype{};
    std::optional<QString> date{};
    /// The partner.
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    std::optional<QString> customerCode{};
    /// Source and destination locations.
    std::optional<QString> locationId{};
    std::optional<QString> locationName{};
    std::optional<QString> locationDestId{};
    std::optional<QString> locationDestName{};
    /// The user who made the move.
    std::optional<KeyValuePair> userId{};
    std::optional<QString> userName{};
    /// Related transaction identifiers, as listed.
    std::optional<ValueList> txnId{};
    std::optional<QString> txn_Num{};
    std::optional<Number> totalAmount{};
    std::optional<QString> description{};
    /// Lines of the move, as listed.
    std::optional<ValueList> moveLines{};
    std::optional<KeyValuePair> status{};
    std::optional<bool> can_delete{};

    ZARV_STORED_RECORD(MoveListModel, 46)
    static constexpr std::array storeWriteOrder{0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14,
                                                15, 16, 17, 18, 19, 20, 22, 23, 24, 26, 27, 21, 25};
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(brc, 0, "brc"),
            ZARV_FIELD(reference, 1, "reference"),
            ZARV_FIELD(pk, 2, "pk"),
            ZARV_FIELD(flag, 3, "flag"),
            ZARV_FIELD(createdDate, 4, "created_date"),
            ZARV_FIELD(lastUpdatedFormat, 5, "last_updated_format"),
            ZARV_FIELD(origin, 6, "origin"),
            ZARV_FIELD(name, 7, "name"),
            ZARV_FIELD(moveType, 9, "move_type"),
            ZARV_FIELD(moveSubtype, 10, "move_subtype"),
            ZARV_FIELD(date, 11, "date"),
            ZARV_FIELD(customerId, 12, "customer_id"),
            ZARV_FIELD(customerName, 13, "customer_name"),
            ZARV_FIELD(customerCode, 14, "customer_code"),
            ZARV_FIELD(locationId, 15, "location_id"),
            ZARV_FIELD(locationName, 16, "location_name"),
            ZARV_FIELD(locationDestId, 17, "location_dest_id"),
            ZARV_FIELD(locationDestName, 18, "location_dest_name"),
            ZARV_FIELD(userId, 19, "user_id"),
            ZARV_FIELD(userName, 20, "user_name"),
            ZARV_FIELD(txnId, 21, "txn_id"),
            ZARV_FIELD(txn_Num, 22, "txn_num"),
            ZARV_FIELD(totalAmount, 23, "total_amount"),
            ZARV_FIELD(description, 24, "description"),
            ZARV_FIELD(moveLines, 25, "move_lines"),
            ZARV_FIELD(status, 26, "status"),
            ZARV_FIELD(can_delete, 27, "can_delete"),
        };
    }
};

} // namespace zarv
