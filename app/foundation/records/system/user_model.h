#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// One user of the point of sale (a seller, a manager or a waiter) as the backend's POS
/// user list delivers it; box "USERS" keeps one per `pk`, and the signed-in user once more
/// under "currentUser". Sign-in matches `code` and `pin` locally.
///
/// The debug text never shows the pin.
struct UserModel {
    std::optional<QString> pk{};
    std::optional<QString> flag{};
    /// "cashier", "manager" or "server" (a waiter), as the backend names the role.
    std::optional<QString> userLevel{};
    std::optional<KeyValuePair> status{};
    std::optional<QString> name{};
    /// The user code typed at sign-in.
    std::optional<QString> code{};
    /// The SHA-1 digest of the user's password: 40 lower-case hexadecimal characters.
    std::optional<QString> pin{};
    std::optional<QString> permission{};
    std::optional<QString> employeeId{};
    std::optional<QString> posType{};
    std::optional<QString> regNo{};
    std::optional<QString> lastName{};
    std::optional<QString> phone{};
    std::optional<QString> notes{};
    /// The terminals (a POS `pk` or registration code) the user may work on; absent or
    /// empty means every terminal.
    std::optional<QList<QString>> assignedPosTerminalIds{};

    ZARV_STORED_RECORD(UserModel, 26)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(flag, 1, "flag"),
            ZARV_FIELD(userLevel, 2, "user_level"),
            ZARV_FIELD(status, 3, "status"),
            ZARV_FIELD(name, 4, "name"),
            ZARV_FIELD(code, 5, "code"),
            ZARV_FIELD(pin, 6, "pin").masked(),
            ZARV_FIELD(permission, 7, "permission"),
            ZARV_FIELD(employeeId, 8, "employee_id"),
            ZARV_FIELD(posType, 9, "pos_type"),
            ZARV_FIELD(regNo, 10, "reg_no"),
            ZARV_FIELD(lastName, 11, "last_name"),
            ZARV_FIELD(phone, 12, "phone"),
            ZARV_FIELD(notes, 13, "notes"),
            ZARV_FIELD(assignedPosTerminalIds, 14, "assigned_pos_terminal_ids")
                .readJsonWith(&assignedPosTerminalIdsFromJson),
        };
    }

    /// The lenient reading of "assigned_pos_terminal_ids"; never fails. Null gives no list; a
    /// list gives each element's text form (12 -> "12", null -> "null"); a non-empty text
    /// holding a JSON list gives that list the same way; anything else (an empty text, a
    /// text that is not JSON or not a list, a number, a flag, an object) an empty list.
    static std::optional<QList<QString>> assignedPosTerminalIdsFromJson(const nlohmann::ordered_json& json);

    /// Whether the user may work on the terminal with this `pk` and registration code
    /// (either absent when no POS information is stored): yes when the list is absent or
    /// empty or holds `posPk`, else whether it holds `posPrc`.
    bool isAllowedAtPos(const std::optional<QString>& posPk, const std::optional<QString>& posPrc) const;

    /// The level is exactly "cashier" (case-sensitive).
    bool isCashier() const { return userLevel == QLatin1String("cashier"); }
    /// The level is exactly "manager" (case-sensitive): the rule of every manager-only
    /// control and action. "Manager", an empty level and none are no manager.
    bool isManager() const { return userLevel == QLatin1String("manager"); }
    /// The level is exactly "server" (a waiter).
    bool isServer() const { return userLevel == QLatin1String("server"); }
};

} // namespace zarv
