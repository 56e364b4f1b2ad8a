/*
 * Hands the catalogue's record types to the caller's adapter registry in one call, and passes that
 * call's outcome back unchanged.
 */
#include "qir_zarv_models/catalogue/catalogue_record_adapters.h"

#include "qir_zarv_models/catalogue/favourite_item_tab_model.h"
#include "qir_zarv_models/catalogue/item_category_model.h"
#include "qir_zarv_models/catalogue/item_model.h"
#include "qir_zarv_models/catalogue/item_tag_model.h"
#include "qir_zarv_models/catalogue/pos_sector_model.h"
#include "qir_zarv_models/catalogue/public_item_category_model.h"
#include "qir_zarv_models/catalogue/uom_model.h"

namespace zarv {

// A `CodecError` is neither handled nor logged here, so the caller has to check the result.
Result<void, CodecError> registerCatalogueRecordAdapters(AdapterRegistry& registry)
{
    // The list gives types only; `UomModel`, for one, declares its record number, 44, itself.
    return registerRecordAdapters<ItemModel, ItemCategoryModel, UomModel, PublicItemCategoryModel, ItemTagModel,
                                  PosSectorModel, FavouriteItemModel, FavouriteItemTabModel>(registry);
}

} // namespace zarv
