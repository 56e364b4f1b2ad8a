/*
 * Finds the product a purchase line stands for; a set itemId wins even when empty, before item's
 * key.
 */
#include "foundation/records/system/purchase_hive_model.h"

namespace zarv {

std::optional<QString> PurchaseLine::productKey() const
{
    if (itemId)
        return itemId;
    if (item)
        return item->key;
    return std::nullopt;
}

ZARV_RECORD_DEFINITIONS(PurchaseHiveModel)
ZARV_RECORD_DEFINITIONS(PurchaseLine)
ZARV_RECORD_DEFINITIONS(PurchaseInsert)

} // namespace zarv
