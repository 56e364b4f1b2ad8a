#include "features/users/domain/user_save.h"

#include "backend/network/api_service.h"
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

QCoro::Task<GenericResponse> saveUser(ApiService& api, Json payload, std::optional<QString> pk, UserKind kind,
                                      std::function<void(const QList<UserModel>&)> onList)
{
    auto sending = pk ? api.editPosUser(std::move(payload), *pk) : api.addPosUser(std::move(payload));
    GenericResponse reply = co_await sending;
    if (!reply.success)
        co_return reply;
    auto fetching = kind == UserKind::waiter ? api.fetchInventoryPosServer() : api.fetchInventoryPosUser();
    const GenericResponse list = co_await fetching;
    const std::optional<QList<UserModel>> users = list.success ? usersOf(list) : std::nullopt;
    if (users && onList)
        onList(*users);
    else if (!users)
        logWarning(QStringLiteral("[Users] the user list after a save was not read: ") + list.messageOr(QStringLiteral("no list")));
    co_return reply;
}

} // namespace zarv
