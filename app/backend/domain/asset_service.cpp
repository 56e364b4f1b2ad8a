/*
 * Refreshes the stored city list from the backend. getCity opens the box, requests the list, has
 * citiesOf validate the reply and only then replaces the stored entries, so a failed request or an
 * unreadable reply leaves the earlier cities in place.
 */
#include "backend/domain/asset_service.h"

#include "backend/domain/store_replace.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/records/system/city.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

/// The cities of a successful reply, or why there are none to keep.
Result<QList<City>, QString> citiesOf(const GenericResponse& reply)
{
    if (!reply.success)
        return failure(reply.messageOr(QStringLiteral("the city list request failed")));
    // The shape is tested first because at() throws on a missing key; the order of the three
    // conditions matters.
    if (!reply.ret.is_object() || !reply.ret.contains("list") || !reply.ret.at("list").is_array())
        return failure(QStringLiteral("the reply holds no city list"));
    Result<CityResponse, JsonReadError> read = CityResponse::fromJson(reply.ret);
    if (!read)
        return failure(read.error().message);
    return std::move(read).value().list;
}

} // namespace

AssetService::AssetService(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : m_api(getIt.require<ApiService>(std::move(api)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

QCoro::Task<bool> AssetService::getCity()
{
    const Alive alive(m_lifetime);
    // Opened before the request, so an unavailable box ends the job without any network traffic.
    auto opening = m_storage->ensureBoxOpen<City>(m_storage->cityBox(), QStringLiteral("CITY"));
    StoreResult<std::shared_ptr<Box<City>>> opened = co_await opening;
    if (!alive)
        co_return false;
    if (!opened) {
        logError(QStringLiteral("[AssetService] CITY box unavailable: ") + opened.error().message);
        co_return false;
    }
    // This reference keeps the box object alive across the request; from the reply onwards the
    // method works on locals and no longer needs the service's members.
    const std::shared_ptr<Box<City>> box = opened.value();

    auto fetching = m_api->getCityData();
    const GenericResponse reply = co_await fetching;
    Result<QList<City>, QString> cities = citiesOf(reply);
    if (!cities) {
        logWarning(QStringLiteral("[AssetService] cities kept as they were: ") + cities.error());
        co_return false;
    }

    std::vector<std::pair<BoxKey, City>> entries;
    // Keys are positions in the reply, so three cities get 0, 1 and 2. They do not identify a
    // city: a reordered reply gives the same city another key.
    qint64 key = 0;
    for (const City& city : cities.value())
        entries.emplace_back(BoxKey(key++), city);
    if (StoreStatus stored = replaceEntries(*box, std::move(entries)); !stored) {
        logError(QStringLiteral("[AssetService] cities not stored: ") + stored.error().message);
        co_return false;
    }
    co_return true;
}

} // namespace zarv
