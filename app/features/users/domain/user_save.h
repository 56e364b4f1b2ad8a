#pragma once

#include "features/users/domain/user_kind.h"
#include "foundation/records/system/user_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

class ApiService;

/// What the user form holds, as typed (untrimmed, empty texts included).
struct UserFormValues {
    QString firstName{};
    QString lastName{};
    QString regNo{};
    QString phone{};
    QString code{};
    /// The PIN; sent for a new user only, never logged nor shown in a debug text.
    QString pin{};
    QString notes{};
    /// The chosen role's key: "manager", "cashier" or "server".
    QString level{};
};

/// The body under "hdr" of a save, keys in this order: "employee_name", "code",
/// "user_level", "phone", "last_name", "reg_no", "notes"; for a new user then "pin", and for
/// a new seller "assigned_pos_terminal_ids" holding `posPk` when it is present and not
/// empty.
nlohmann::ordered_json userSavePayload(const UserFormValues& values, UserKind kind, bool isNew,
                                       const std::optional<QString>& posPk);

/// The edited user as the form sent it: name, code, level, register number, last name,
/// phone and notes from `values`, everything else (pk, pin, terminals, …) as it was.
UserModel userAsSent(const UserModel& edited, const UserFormValues& values);

/// Sends the save: a new user (no `pk`) to the insert path, an existing one
/// to its own path. When the back-office accepted it, fetches the users again (every POS
/// user for a seller, the waiters for a waiter) and hands the list under "data" to `onList`
/// (not called when the list cannot be read). Answers the reply of the insert or edit.
///
/// A lost reply is settled by that list: a user found with the sent values (the edited one,
/// or a new one under the sent code) answers success with writeFoundDoneText(); none found
/// answers the lost reply (the save may be offered again); a list that cannot be read
/// answers a failure with writeOutcomeNotKnownText(), and the next save of that user reads
/// the list before it sends anything.
QCoro::Task<GenericResponse> saveUser(ApiService& api, nlohmann::ordered_json payload, std::optional<QString> pk,
                                      UserKind kind, std::function<void(const QList<UserModel>&)> onList);

} // namespace zarv
