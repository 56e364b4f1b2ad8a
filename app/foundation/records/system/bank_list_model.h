#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A bank account of the merchant's company (box "BANK", one per `pk`), downloaded by the
/// master-data sync; nothing reads it back.
struct BankAccModel {
    std::optional<QString> pk{};
    std::optional<QString> flag{};
    std::optional<QString> bankName{};
    std::optional<QString> accountNumber{};
    std::optional<QString> accountOwner{};
    std::optional<QString> description{};
    std::optional<bool> isMostConnected{};

    ZARV_STORED_RECORD(BankAccModel, 32)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(flag, 1, "flag"),
            ZARV_FIELD(bankName, 2, "bank_name"),
            ZARV_FIELD(accountNumber, 3, "account_number"),
            ZARV_FIELD(accountOwner, 4, "account_owner"),
            ZARV_FIELD(description, 5, "description"),
            ZARV_FIELD(isMostConnected, 6, "is_most_money_connected"),
        };
    }
};

/// A bank that can run card terminals at this POS (box "bank_list", one per `mbBankNo`),
/// with two local settings that the payment settings change in place before putting the
/// record back. It compares by identity. Its stored form numbers the fields from 1; both
/// flags are required there.
struct BankListModel {
    std::optional<QString> name{};
    /// The bank's number ("05", "15", ...); the record's key in "bank_list".
    std::optional<QString> mbBankNo{};
    /// Selected for card payments at this terminal.
    bool isSelected = false;
    /// The bank's card terminal is marked connected.
    bool IsDeviceConnected = false;

    ZARV_STORED_RECORD(BankListModel, 49)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(mbBankNo, 2, "mb_bank_no"),
            ZARV_FIELD(isSelected, 3, "is_selected"),
            ZARV_FIELD(IsDeviceConnected, 4, "is_device_connected"),
        };
    }
};

} // namespace zarv
