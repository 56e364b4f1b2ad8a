// Server resources, promotion content, feedback, the public geography lists and the two
// reachability probes.
#include "backend/network/api_request_body.h"
#include "backend/network/api_service.h"

#include <chrono>

namespace zarv {

using namespace ApiRequestBody;
using namespace std::chrono_literals;

QCoro::Task<GenericResponse> ApiService::resources(QStringList keys)
{
    // Created explicitly as an array, so an empty list of keys is sent as [] and not as null.
    Json list = Json::array();
    for (const QString& key : keys)
        list.push_back(text(key));
    Json fields = Json::object();
    fields["keys"] = std::move(list);
    return postHeaderBody(QStringLiteral("/v2/resources/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::zarvContent()
{
    return getRequest(QStringLiteral("/m25_new/c3/content_list/"));
}

QCoro::Task<GenericResponse> ApiService::sendFeedback(Json feedback)
{
    return postHeaderBody(QStringLiteral("/m25_new/inventory_pos_feedback/"), objectCopy(feedback, "sendFeedback"));
}

QCoro::Task<GenericResponse> ApiService::getCityData()
{
    return getRequest(QStringLiteral("/b01/city_list/public/"), HeaderType::noHeader);
}

QCoro::Task<GenericResponse> ApiService::getDistrictData(QString cityCode)
{
    // The code becomes part of the path, so it is encoded: a "/" or "?" inside it would otherwise
    // change the address that is asked.
    return getRequest(QStringLiteral("/b01/get_district/public/") + percentEncoded(cityCode), HeaderType::noHeader);
}

QCoro::Task<bool> ApiService::ping()
{
    return probe(ApiTarget::zarvRootApi);
}

QCoro::Task<bool> ApiService::tunnelPing()
{
    return probe(ApiTarget::tunnel);
}

// Both probes ask the same path and differ in the base address alone. A failure of any kind
// becomes false, so callers learn whether the address answered but not why it didn't.
QCoro::Task<bool> ApiService::probe(ApiTarget target) const
{
    // The short limit of 5 seconds keeps a dead address from holding the caller up for long.
    auto asking = send(QStringLiteral("/ping"), {.headerType = HeaderType::noHeader, .target = target, .timeout = 5s});
    const GenericResponse answer = co_await asking;
    // The status is optional: a request that got no answer has none, and an empty optional never
    // equals 200. Another success status, such as 204, counts as unreachable too.
    co_return answer.httpStatusCode == 200;
}

} // namespace zarv
