/*
 * Builds the body of a user save, sends it and settles what happened when the reply is lost.
 * saveUser hands the write and a read-back to settleWrite; the read-back fetches the user list and
 * compares each entry with the body sent. After an accepted save the list is handed on, reusing
 * the one from the read-back where there is one. The form's seven common fields appear in
 * userSavePayload, userAsSent and holdsSave, so a new field has to be added to all three.
 */
#include "features/users/domain/user_save.h"

#include "backend/network/api_service.h"
#include "backend/network/read_back_write.h"
#include "foundation/log/log_service.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

Json text(const QString& value)
{
    return value.toStdString();
}

/// The users under "data" of a list reply; none when there is no list or an entry is no user.
std::optional<QList<UserModel>> usersOf(const GenericResponse& reply)
{
    // All or nothing: one unreadable entry rejects the whole list, so a partial list is never
    // taken as proof that a user is missing. An empty array is a valid, empty list and differs
    // from nullopt.
    const auto data = reply.ret.find("data");
    if (data == reply.ret.end() || !data->is_array())
        return std::nullopt;
    QList<UserModel> users;
    for (const Json& entry : *data) {
        auto user = UserModel::fromJson(entry);
        if (!user)
            return std::nullopt;
        users.append(*user);
    }
    return users;
}

} // namespace

Json userSavePayload(const UserFormValues& values, UserKind kind, bool isNew, const std::optional<QString>& posPk)
{
    Json payload = Json::object();
    payload["employee_name"] = text(values.firstName);
    payload["code"] = text(values.code);
    payload["user_level"] = text(values.level);
    payload["phone"] = text(values.phone);
    payload["last_name"] = text(values.lastName);
    payload["reg_no"] = text(values.regNo);
    payload["notes"] = text(values.notes);
    // An edit's body carries neither key. For a new seller at terminal "T1" the second becomes
    // ["T1"]; a new waiter gets the PIN only.
    if (isNew) {
        payload["pin"] = text(values.pin);
        if (kind == UserKind::seller && posPk && !posPk->isEmpty())
            payload["assigned_pos_terminal_ids"] = Json::array({text(*posPk)});
    }
    return payload;
}

UserModel userAsSent(const UserModel& edited, const UserFormValues& values)
{
    UserModel sent = edited;
    sent.name = values.firstName;
    sent.code = values.code;
    sent.userLevel = values.level;
    sent.regNo = values.regNo;
    sent.lastName = values.lastName;
    sent.phone = values.phone;
    sent.notes = values.notes;
    return sent;
}

namespace {

/// Whether `user` holds what `payload` asked: the edited user `pk`, or for a new user one
/// under the sent code and name.
bool holdsSave(const UserModel& user, const Json& payload, const std::optional<QString>& pk)
{
    // A key missing from the body reads as empty text, and so does an absent field of the user
    // below, so the two compare equal.
    const auto sent = [&payload](const char* key) { return QString::fromStdString(payload.value(key, std::string())); };
    // The PIN and the terminals are not compared. With code "15" sent for a new user, a listed
    // user with code "15" but another name does not count as the save.
    if (pk ? user.pk != pk : user.code.value_or(QString()) != sent("code"))
        return false;
    return user.name.value_or(QString()) == sent("employee_name") && user.code.value_or(QString()) == sent("code")
        && user.userLevel.value_or(QString()) == sent("user_level") && user.phone.value_or(QString()) == sent("phone")
        && user.lastName.value_or(QString()) == sent("last_name") && user.regNo.value_or(QString()) == sent("reg_no")
        && user.notes.value_or(QString()) == sent("notes");
}

} // namespace

QCoro::Task<GenericResponse> saveUser(ApiService& api, Json payload, std::optional<QString> pk,
                                      UserKind kind, std::function<void(const QList<UserModel>&)> onList)
{
    const auto fetch = [&api, kind] { return kind == UserKind::waiter ? api.fetchInventoryPosServer() : api.fetchInventoryPosUser(); };
    // The list a read-back brought, so that a save found made is not listed twice.
    auto readList = std::make_shared<std::optional<QList<UserModel>>>();
    // Identifies the write to settleWrite: an edit by its pk, an insert by its code, so inserts
    // under different codes are settled apart.
    const QString key = pk ? QStringLiteral("editPosUser ") + *pk
                           : QStringLiteral("addPosUser ") + QString::fromStdString(payload.value("code", std::string()));
    auto settling = settleWrite(
        key, [&api, payload, pk] { return pk ? api.editPosUser(payload, *pk) : api.addPosUser(payload); },
        [fetch, payload, pk, readList]() -> QCoro::Task<std::optional<bool>> {
            auto fetching = fetch();
            const GenericResponse list = co_await fetching;
            *readList = list.success ? usersOf(list) : std::nullopt;
            // Three answers: nullopt when the list could not be read, so nothing is known; true
            // when the save is in it; false when the list was read and lacks it.
            if (!*readList)
                co_return std::nullopt;
            for (const UserModel& user : **readList)
                if (holdsSave(user, payload, pk))
                    co_return true;
            co_return false;
        });
    SettledWrite settled = co_await settling;
    if (settled.outcome == WriteOutcome::unknown)
        co_return GenericResponse::failure(QString(), Msg::withBody(writeOutcomeNotKnownText()));
    // A refused save returns here, so the list is not fetched again and `onList` is not called.
    if (settled.outcome == WriteOutcome::refused)
        co_return settled.reply;
    // A save found by the read-back has no reply of its own to pass on, so a success is made up
    // for it.
    GenericResponse reply = settled.foundDone ? GenericResponse{.success = true, .msg = Msg::withBody(writeFoundDoneText())}
                                              : std::move(settled.reply);
    std::optional<QList<UserModel>> users = settled.foundDone ? *readList : std::nullopt;
    // The save already stands at this point: a failed fetch is only logged and leaves the reply
    // unchanged.
    if (!users) {
        auto fetching = fetch();
        const GenericResponse list = co_await fetching;
        users = list.success ? usersOf(list) : std::nullopt;
        if (!users)
            logWarning(QStringLiteral("[Users] the user list after a save was not read: ") + list.messageOr(QStringLiteral("no list")));
    }
    // Runs before the reply is returned, so the caller's list is already renewed when it sees the
    // outcome. An empty list is handed over too.
    if (users && onList)
        onList(*users);
    co_return reply;
}

} // namespace zarv
