/*
 * Registers the adapters of the stored catalogue records and expands the definitions macro for
 * most of the catalogue's record types. ItemModel and ItemCategoryModel expand it in their own
 * source files, beside their methods.
 */
#include "foundation/records/catalogue/catalogue_record_adapters.h"

#include "foundation/records/catalogue/discount_promotion_item.h"
#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/catalogue/product_price_line_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"

namespace zarv {

Result<void, CodecError> registerCatalogueRecordAdapters(AdapterRegistry& registry)
{
    // The types stand in the id order the header gives, which is not ascending: 48 comes before
    // 47.
    return registerRecordAdapters<ItemModel, ItemCategoryModel, UomModel, PublicItemCategoryModel, ItemTagModel,
                                  PosSectorModel, FavouriteItemModel, FavouriteItemTabModel>(registry);
}

// DiscountPromotionItem, ItemStockQuantModel and ProductPriceLineModel get definitions here but
// are not in the registration list above.
ZARV_RECORD_DEFINITIONS(DiscountPromotionItem)

ZARV_RECORD_DEFINITIONS(FavouriteItemModel)
ZARV_RECORD_DEFINITIONS(FavouriteItemTabModel)

ZARV_RECORD_DEFINITIONS(ItemStockQuantModel)

ZARV_RECORD_DEFINITIONS(ItemTagModel)

ZARV_RECORD_DEFINITIONS(PosSectorModel)

ZARV_RECORD_DEFINITIONS(ProductPriceLineModel)

ZARV_RECORD_DEFINITIONS(PublicItemCategoryModel)

ZARV_RECORD_DEFINITIONS(UomModel)

} // namespace zarv
