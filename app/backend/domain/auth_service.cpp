#include "backend/domain/auth_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/network/api_service.h"
#include "foundation/records/background_processor.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/password_digest.h"

namespace zarv {

QString AuthService::usersFailedMessage()
{
    return QStringLiteral("Худалдагчийн мэдээлэл татахад алдаа гарлаа");
}

QString AuthService::tokenFailedMessage()
{
    return QStringLiteral("Access token авахад алдаа гарлаа");
}

AuthService::AuthService(std::shared_ptr<ApiService> api) : m_api(getIt.require<ApiService>(std::move(api))) {}

std::optional<UserModel> AuthService::authenticateUser(const QList<UserModel>& users, const QString& code,
                                                       const QString& password)
{
    for (const UserModel& user : users) {
        if (user.code != code)
            continue;
        if (PasswordDigest::matches(user.pin, password))
            return user;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QList<UserModel>>> AuthService::fetchAndParseUsers()
{
    auto fetching = m_api->fetchInventoryPosUser();
    const GenericResponse reply = co_await fetching;
    if (!DomainToasts::handleApiResponse(reply, usersFailedMessage()))
        co_return std::nullopt;

    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (reply.ret.is_object()) {
        const auto data = reply.ret.find("data");
        if (data != reply.ret.end())
            list = *data;
    }
    auto parsing = BackgroundProcessor::parseUsers(std::move(list));
    QList<UserModel> users = co_await parsing;
    co_return users;
}

QCoro::Task<bool> AuthService::validateAccessToken()
{
    auto granting = m_api->fetchAccessToken();
    const GenericResponse reply = co_await granting;
    co_return DomainToasts::handleApiResponse(reply, tokenFailedMessage());
}

} // namespace zarv
