#pragma once

#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zarv {

/// One catalogue item placed on a favourites tab, at cell `index` of the tab's square grid
/// (counted from 0). Within a tab, `index` identifies the placed item. `tabId` is left
/// absent by the favourites view, which knows the tab from the list holding the item.
///
/// A value record whose `item` is an identity record held by reference: two favourite
/// items are equal only when they hold the very same item object (and equal `tabId` and
/// `index`). `toJson` writes only the fields that have a value, the item with all of its
/// keys. Stored as record type 66, only inside a tab; the item is the full copy that was
/// placed, not a lookup in "ITEMS".
struct FavouriteItemModel {
    std::optional<qint64> tabId{};
    std::shared_ptr<ItemModel> item{};
    std::optional<qint64> index{};

    ZARV_STORED_RECORD(FavouriteItemModel, 66)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(tabId, 0, "tab_id"),
            ZARV_FIELD(item, 1, "model"),
            ZARV_FIELD(index, 2, "index"),
        };
    }
};

/// One favourites tab of the sale screen with its placed items: the stored unit of the box
/// "FAVOURITE_ITEM", which is rewritten whole (one entry per tab, in tab order). Tabs are
/// made on the terminal, never by the backend; the favourites view numbers them from 1.
///
/// An identity record: the view appends to `models` in place, so a tab equals only
/// itself. `toJson` writes only the fields that have a value. Stored as record type 68.
struct FavouriteItemTabModel {
    std::optional<qint64> tabId{};
    /// The name on the tab; the view's default names begin with "Миний тохиргоо".
    std::optional<QString> tabName{};
    std::optional<QList<FavouriteItemModel>> models{};

    ZARV_STORED_RECORD(FavouriteItemTabModel, 68)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(tabId, 0, "tab_id"),
            ZARV_FIELD(tabName, 1, "tab_name"),
            ZARV_FIELD(models, 2, "models"),
        };
    }
};

} // namespace zarv
