// The header sets of the HTTP pipeline.
#include "backend/network/device_info.h"
#include "backend/network/http_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"

namespace zarv {

namespace {

// Builds the header sets out of one another: the token set is the base, the user set adds the
// device identity to it, and the initial set is the user set with its three credentials removed.
// The set for another host is built apart and takes nothing from the token set. Building the token
// set may first run a renewal round, so a request can be held up here for as long as the grants
// take.
void insertIfAbsent(HeaderMap& headers, const QString& name, const QString& value)
{
    if (!headers.contains(name))
        headers.insert(name, value);
}

/// The four identity headers from the device map; none when the map is empty.
void addIdentity(HeaderMap& headers, const DeviceInfo& device)
{
    if (device.isEmpty())
        return;
    insertIfAbsent(headers, QStringLiteral("User-Agent"), userAgentFrom(device));
    insertIfAbsent(headers, QStringLiteral("ACV"), device.value(QStringLiteral("version_number")));
    // The device map has no model: the header goes out empty.
    insertIfAbsent(headers, QStringLiteral("Device-Model"), device.value(QStringLiteral("Device-Model")));
    insertIfAbsent(headers, QStringLiteral("Manufacturer"), device.value(QStringLiteral("Manufacturer")));
}

} // namespace

QString HttpService::configText(QLatin1StringView key) const
{
    // No store, no value and a stored null all end as the word "null", so "brc" and "prc" go out
    // with that text instead of being left out.
    if (!m_storage)
        return QStringLiteral("null");
    const std::optional<Value> value = HiveManager::getKeyValue(m_storage->configBox(), BoxKey(key));
    if (!value || value->isNull())
        return QStringLiteral("null");
    // A value of any other kind falls back to toString, so a code that was not stored as text
    // still fills its header.
    if (value->kind() == ValueKind::text)
        return value->toText();
    return value->toString();
}

QCoro::Task<std::optional<HeaderMap>> HttpService::fillHeaders(HeaderType type)
{
    switch (type) {
    case HeaderType::token: {
        auto building = tokenHeader();
        HeaderMap headers = co_await building;
        co_return headers;
    }
    case HeaderType::user:
    case HeaderType::additionalHeader: {
        auto building = userHeader();
        HeaderMap headers = co_await building;
        co_return headers;
    }
    case HeaderType::initial: {
        auto building = initialHeader();
        HeaderMap headers = co_await building;
        co_return headers;
    }
    // With no default label, a compiler that warns about switches can point here when HeaderType
    // gains a value.
    case HeaderType::none:
    case HeaderType::noHeader:
    case HeaderType::customHeader: break;
    }
    co_return std::nullopt;
}

QCoro::Task<HeaderMap> HttpService::tokenHeader()
{
    HeaderMap headers;
    headers.insert(QStringLiteral("brc"), configText(SettingsKey::brcCode));
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("prc"), configText(SettingsKey::prcCode));

    // Without a record there is nothing to renew: the set goes out without "Authorization" and no
    // grant is sent.
    const std::shared_ptr<BoxBase> box = authBox();
    if (!box || !box->isOpen() || box->isEmpty())
        co_return headers;
    if (!tokenLife(storedToken())) {
        auto renewing = renewToken(Renewal::expired, std::nullopt);
        co_await renewing;
    }
    // Read again after the wait, because a renewal replaces the record. Its life is not tested a
    // second time, so a token that could not be renewed is still sent.
    const std::optional<OAuthRespModel> token = storedToken();
    if (token && token->accessToken && !token->accessToken->isEmpty())
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer  ") + *token->accessToken);
    co_return headers;
}

QCoro::Task<HeaderMap> HttpService::userHeader()
{
    // With the device map awaited first, the credentials are read after that wait and not before
    // it.
    auto gathering = getDeviceInfo();
    const DeviceInfo device = co_await gathering;
    auto building = tokenHeader();
    HeaderMap headers = co_await building;
    addIdentity(headers, device);
    co_return headers;
}

QCoro::Task<HeaderMap> HttpService::foreignHeader()
{
    // Starts from an empty map instead of stripping the user set as initialHeader does, so a
    // request to another host never sets off a renewal.
    auto gathering = getDeviceInfo();
    const DeviceInfo device = co_await gathering;
    HeaderMap headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    addIdentity(headers, device);
    co_return headers;
}

QCoro::Task<HeaderMap> HttpService::initialHeader()
{
    // The user set without any credential; an expired token is still renewed on the way.
    auto building = userHeader();
    HeaderMap headers = co_await building;
    headers.remove(QStringLiteral("brc"));
    headers.remove(QStringLiteral("prc"));
    headers.remove(QStringLiteral("Authorization"));
    co_return headers;
}

} // namespace zarv
