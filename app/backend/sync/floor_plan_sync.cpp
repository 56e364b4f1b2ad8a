/*
 * Applies a list of table or hall records to its box: flag "10" writes the record under its pk,
 * any other flag removes that key. Both entry points share one template, which reduces the list to
 * one record per pk, then writes, then removes.
 */
#include "backend/sync/floor_plan_sync.h"

#include <map>
#include <utility>
#include <vector>

namespace zarv {

namespace {

QString pkText(const std::optional<QString>& pk)
{
    return pk.value_or(QString());
}
QString pkText(const QString& pk)
{
    return pk;
}
// An absent flag becomes empty text, so its record counts as a removal.
QString flagText(const std::optional<QString>& flag)
{
    return flag.value_or(QString());
}
QString flagText(const QString& flag)
{
    return flag;
}

template<typename R>
StoreResult<FloorPlanCounts> store(Box<R>& box, const QList<R>& records)
{
    FloorPlanCounts counts;
    // The last record of a pk decides what happens to it.
    std::map<QString, const R*> last;
    for (const R& record : records) {
        const QString pk = pkText(record.pk);
        if (pk.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        // Counts are per record, not per key: "10" then "0" for one pk adds one to each count, yet
        // only the removal is carried out.
        if (flagText(record.flag) == QLatin1String("10"))
            ++counts.upserted;
        else
            ++counts.removed;
        // The pointer refers into `records`, which must stay unchanged until the puts are copied
        // out.
        last[pk] = &record;
    }
    std::vector<std::pair<BoxKey, R>> puts;
    QList<BoxKey> removals;
    for (const auto& [pk, record] : last) {
        if (flagText(record->flag) == QLatin1String("10"))
            puts.emplace_back(BoxKey(pk), *record);
        else
            removals.append(BoxKey(pk));
    }
    if (StoreStatus written = box.putMany(std::move(puts)); !written)
        return failure(written.error());
    // A failure here returns no counts, although the puts above have already succeeded.
    if (StoreStatus removed = box.removeMany(removals); !removed)
        return failure(removed.error());
    return counts;
}

} // namespace

namespace FloorPlanSync {

StoreResult<FloorPlanCounts> storeTables(Box<TableHiveModel>& box, const QList<TableHiveModel>& tables)
{
    return store(box, tables);
}

StoreResult<FloorPlanCounts> storeHalls(Box<PosSectorModel>& box, const QList<PosSectorModel>& halls)
{
    return store(box, halls);
}

} // namespace FloorPlanSync

} // namespace zarv
