#include "backend/sync/sync_pages.h"

#include "backend/sync/sync_page_address.h"

namespace zarv {

QCoro::Task<Result<nlohmann::ordered_json, QString>> readAllSyncPages(HttpService& http, QString syncUrl, QString lastDownload,
                                                                      ReqOptions options)
{
    using Json = nlohmann::ordered_json;
    Json collected = Json::array();
    int page = 1;
    while (true) {
        const std::optional<QString> path = syncPageRequestPath(syncUrl, page, lastDownload);
        if (!path)
            co_return failure(QStringLiteral("the page address is not a relative path"));
        auto fetching = http.req(*path, options);
        GenericResponse reply = co_await fetching;
        if (!reply.success)
            co_return failure(reply.messageOr(QString()));
        const auto results = reply.ret.find("results");
        if (results == reply.ret.end() || !results->is_array())
            co_return failure(QStringLiteral("page %1 has no results list").arg(page));
        for (Json& record : *results)
            collected.push_back(std::move(record));
        const auto next = reply.ret.find("next_page");
        if (next == reply.ret.end() || next->is_null())
            break;
        if (!next->is_number_integer())
            co_return failure(QStringLiteral("next_page is not a whole number"));
        const int nextPage = int(next->get<qint64>());
        if (nextPage <= page)
            co_return failure(QStringLiteral("next_page %1 does not advance").arg(nextPage));
        page = nextPage;
    }
    co_return collected;
}

} // namespace zarv
