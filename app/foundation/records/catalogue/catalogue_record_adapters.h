#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value_codec.h"
#include "utilities/result.h"

namespace zarv {

/// Registers the adapters of the catalogue records into `registry`, in the start-up's
/// order of type ids: ItemModel 24, ItemCategoryModel 25, UomModel 44,
/// PublicItemCategoryModel 48, ItemTagModel 47, PosSectorModel 51, FavouriteItemModel 66,
/// FavouriteItemTabModel 68. The records they nest from elsewhere (KeyValuePair 40,
/// TableHiveModel 38) are registered with their own families. Stops at the first refusal.
Result<void, CodecError> registerCatalogueRecordAdapters(AdapterRegistry& registry = AdapterRegistry::global());

} // namespace zarv
