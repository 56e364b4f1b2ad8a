/*
 * Turns back-office replies into sign-in decisions. The user list is fetched through the REST
 * facade, its shape is checked before anything is parsed, and its entries are then read by
 * BackgroundProcessor. authenticateUser takes such a list and decides locally, without a request
 * of its own. A failed fetch or token check shows a toast and ends in an empty optional or false,
 * so a caller can tell a failed download from a list that holds no users.
 */
#include "backend/domain/auth_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/network/api_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/records/background_processor.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/password_digest.h"

namespace zarv {

QString AuthService::usersFailedMessage()
{
    return QStringLiteral("Худалдагчийн мэдээлэл татахад алдаа гарлаа");
}

QString AuthService::usersUnreadableMessage()
{
    return QStringLiteral("Худалдагчийн жагсаалтыг уншиж чадсангүй. Дахин оролдоно уу.");
}

QString AuthService::tokenFailedMessage()
{
    return QStringLiteral("Нэвтрэх эрх авч чадсангүй. Интернэт холболтоо шалгаад дахин оролдоно уу.");
}

AuthService::AuthService(std::shared_ptr<ApiService> api) : m_api(getIt.require<ApiService>(std::move(api))) {}

std::optional<UserModel> AuthService::authenticateUser(const QList<UserModel>& users, const QString& code,
                                                       const QString& password)
{
    for (const UserModel& user : users) {
        if (user.code != code)
            continue;
        // A wrong password does not end the search: when two users share a code, the later one can
        // still match by its own digest.
        if (PasswordDigest::matches(user.pin, password))
            return user;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QList<UserModel>>> AuthService::fetchAndParseUsers()
{
    auto fetching = m_api->fetchInventoryPosUser();
    const GenericResponse reply = co_await fetching;
    if (!reply.success) {
        DomainToasts::error(shownFailure(QStringLiteral("[Auth] the user list was not downloaded"), reply.messageOr(QString()),
                                         usersFailedMessage()));
        co_return std::nullopt;
    }

    // A list that cannot be read is no list: nobody could sign in, and the cashier's code
    // and password are not to blame.
    const auto unreadable = [](const char* why) {
        // Its entries would carry PIN digests: only its shape is logged.
        logError(QStringLiteral("[Auth] the user list cannot be read: ") + QLatin1String(why));
        DomainToasts::error(usersUnreadableMessage());
    };
    // Stays an empty array when "data" is absent or null, so such a reply counts as a readable
    // list of no users and not as a failure.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // A payload that is not an object arrives wrapped ("list", "value"; GenericResponse).
    if (!reply.ret.is_object() || (!reply.ret.contains("data") && (reply.ret.contains("list") || reply.ret.contains("value")))) {
        unreadable("not an object");
        co_return std::nullopt;
    }
    if (const auto data = reply.ret.find("data"); data != reply.ret.end() && !data->is_null()) {
        if (!data->is_array()) {
            unreadable("\"data\" is not a list");
            co_return std::nullopt;
        }
        list = *data;
    }
    // Must be taken before the move below, after which `list` no longer tells whether the reply
    // had entries. It separates two empty results: "data" of [] gives an empty list, while three
    // entries that yield no user are reported as unreadable.
    const bool listed = !list.empty();
    auto parsing = BackgroundProcessor::parseUsers(std::move(list));
    QList<UserModel> users = co_await parsing;
    if (listed && users.isEmpty()) {
        unreadable("no entry is a user");
        co_return std::nullopt;
    }
    co_return users;
}

QCoro::Task<bool> AuthService::validateAccessToken()
{
    auto granting = m_api->fetchAccessToken();
    const GenericResponse reply = co_await granting;
    if (reply.success)
        co_return true;
    DomainToasts::error(shownFailure(QStringLiteral("[Auth] no access token"), reply.messageOr(QString()), tokenFailedMessage()));
    co_return false;
}

} // namespace zarv
