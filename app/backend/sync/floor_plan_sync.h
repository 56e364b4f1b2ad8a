#pragma once

#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/store/box.h"
#include "foundation/store/store_error.h"

#include <QList>
#include <QString>

#include <memory>

namespace zarv {

/// What one floor-plan update did, for the log.
struct FloorPlanCounts {
    int upserted = 0;
    int removed = 0;
    int skipped = 0;
};

/// The floor-plan rule of the back-office's table and hall lists: a record whose `flag` is
/// "10" is stored under its `pk` (replacing the stored one in place), any other removes the
/// stored record of that `pk`, and a record with an empty or missing `pk` is skipped. Stored
/// records that the list does not mention stay; the last record of a `pk` decides. A call
/// writes in one transaction and removes in a second one (never the same keys).
namespace FloorPlanSync {

StoreResult<FloorPlanCounts> storeTables(Box<TableHiveModel>& box, const QList<TableHiveModel>& tables);
StoreResult<FloorPlanCounts> storeHalls(Box<PosSectorModel>& box, const QList<PosSectorModel>& halls);

} // namespace FloorPlanSync

} // namespace zarv
