/*
 * Fills an empty registry with the catalogue adapters and looks them up by type id, then checks
 * that registering the set twice is refused and that adapters compare by the record they serve.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/catalogue_record_adapters.h"
#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"

using namespace zarv;
using namespace zarv::test;

TEST(CatalogueRecordAdapters, EachTypeIdHoldsItsRecord)
{
    AdapterRegistry registry;
    const auto registered = registerCatalogueRecordAdapters(registry);
    ASSERT_TRUE(registered.ok()) << registered.error().message.toStdString();

    struct Case {
        int typeId;
        const char* record;
    };
    const Case cases[] = {
        {24, "ItemModel"},     {25, "ItemCategoryModel"}, {44, "UomModel"},           {47, "ItemTagModel"},
        {48, "PublicItemCategoryModel"}, {51, "PosSectorModel"}, {66, "FavouriteItemModel"}, {68, "FavouriteItemTabModel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        const auto adapter = registry.adapterFor(c.typeId);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->typeName().toStdString(), c.record);
    }
    // The nested records of other families are not part of this set.
    EXPECT_FALSE(registry.isRegistered(40));
    // Ids outside the set must stay free, or registering the adapter that belongs there would
    // clash.
    EXPECT_FALSE(registry.isRegistered(38));

    // The registry still holds the first set, so the second call returns an error, which names id
    // 24, instead of replacing the adapters.
    const auto again = registerCatalogueRecordAdapters(registry);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "There is already a TypeAdapter for typeId 24.");
}

TEST(CatalogueRecordAdapters, AdaptersOfOneRecordAreEqual)
{
    // Two separate objects, so equality and hash cannot rest on the address.
    const RecordAdapterFor<ItemModel> a;
    const RecordAdapterFor<ItemModel> b;
    const RecordAdapterFor<ItemCategoryModel> category;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The cast compares through the base type, where adapters of different records can meet.
    EXPECT_FALSE(static_cast<const RecordAdapter&>(a) == category);
}
