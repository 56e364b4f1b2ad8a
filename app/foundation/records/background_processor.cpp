#include "foundation/records/background_processor.h"

#include "foundation/log/log_service.h"
#include "utilities/background_worker.h"

#include <memory>

namespace zarv::BackgroundProcessor {

namespace {

enum class FallbackNote { none, announce };

/// One conversion in a worker, with the fallback on the calling thread. The worker reads
/// the list while the caller waits; the caller reads it again only after the worker failed.
template<typename R>
QCoro::Task<QList<R>> parseInWorker(nlohmann::ordered_json list, QString operation, FallbackNote note)
{
    if (!list.is_array() || list.empty())
        co_return QList<R>();
    auto input = std::make_shared<const nlohmann::ordered_json>(std::move(list));
    auto converting = runInWorker([input] { return convertElements<R>(*input); });
    WorkerResult<QList<R>> converted = co_await converting;
    if (converted)
        co_return std::move(converted).value();

    logError(QStringLiteral("❌ [BackgroundProcessor] ") + operation + QStringLiteral(" failed: ") + converted.error().message);
    if (note == FallbackNote::announce)
        logWarning(QStringLiteral("⚠️ [BackgroundProcessor] Falling back to sync parsing"));
    co_return convertElements<R>(*input);
}

} // namespace

QCoro::Task<QList<UserModel>> parseUsers(nlohmann::ordered_json list)
{
    return parseInWorker<UserModel>(std::move(list), QStringLiteral("parseUsers"), FallbackNote::none);
}

QCoro::Task<QList<ItemCategoryModel>> parseCategories(nlohmann::ordered_json list)
{
    return parseInWorker<ItemCategoryModel>(std::move(list), QStringLiteral("parseCategories"), FallbackNote::none);
}

QCoro::Task<QList<ItemModel>> parseProducts(nlohmann::ordered_json list)
{
    return parseInWorker<ItemModel>(std::move(list), QStringLiteral("parseProducts"), FallbackNote::announce);
}

} // namespace zarv::BackgroundProcessor
