#pragma once

#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// One category of the catalogue, kept in the box "CATEGORY" under its `pk`. Categories
/// form a tree through `parent`: a category is top-level when `parent` is absent, and its
/// parent is the category whose `pk` equals the "key" of `parent`. `parentId` is carried
/// beside it exactly as the backend sent it (text, number or other) and plays no part in
/// the tree. An item points to its category by `inventoryCategoryKey`.
///
/// A value record: equality and hash by every field, maps in any key order and `parentId`
/// by content (12 and "12" differ). Stored as record type 25 with the three maps written
/// last.
struct ItemCategoryModel {
    std::optional<QString> pk{};
    /// Record status; "10" means active.
    std::optional<QString> flag{};
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> description{};
    /// Number of items, as the backend reports it.
    std::optional<qint64> itemCount{};
    /// The parent's identifier as sent, of any kind.
    Value parentId{};
    /// "product" or "service"; lists leave out "consu".
    std::optional<QString> itemType{};
    /// "has_vat", "vat_free" or "vat_zero".
    std::optional<QString> vatType{};
    /// Reference to the parent category; its "key" is the parent's pk.
    std::optional<ValueMap> parent{};
    /// For "vat_free" and "vat_zero" categories: "key" is the pk of a public category.
    std::optional<ValueMap> taxProductCode{};
    /// "key" is the pk of a public category of the box "has_vat_public_category".
    std::optional<ValueMap> publicInventoryCategory{};
    /// Capital-city tax default for the category's products.
    std::optional<bool> isCapitalTaxable{};
    std::optional<QString> picturePath{};
    /// Sort rank in lists, smaller first.
    std::optional<qint64> erembe{};
    std::optional<DateTime> lastUpdatedDate{};

    ZARV_STORED_RECORD(ItemCategoryModel, 25)
    static constexpr std::array storeWriteOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 9, 10, 11};
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(flag, 1, "flag"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(code, 3, "code"),
            ZARV_FIELD(description, 4, "description"),
            ZARV_FIELD(itemCount, 5, "item_count"),
            ZARV_FIELD(parentId, 6, "parent_id"),
            ZARV_FIELD(itemType, 7, "item_type"),
            ZARV_FIELD(vatType, 8, "vat_type"),
            ZARV_FIELD(parent, 9, "parent"),
            ZARV_FIELD(taxProductCode, 10, "tax_product_code"),
            ZARV_FIELD(publicInventoryCategory, 11, "public_inventory_category"),
            ZARV_FIELD(isCapitalTaxable, 12, "is_capital_taxable"),
            ZARV_FIELD(picturePath, 13, "picture_path"),
            ZARV_FIELD(erembe, 14, "erembe"),
            ZARV_FIELD(lastUpdatedDate, 15, "last_updated_date"),
        };
    }

    /// True when the category has no parent reference.
    bool isTopLevel() const { return !parent.has_value(); }
    /// The parent's pk: the "key" of `parent` when it is a text; nothing for a top-level
    /// category.
    std::optional<QString> parentKey() const;
};

/// The categories without a parent, in the order given: the choices for a parent category.
QList<ItemCategoryModel> topLevelCategories(const QList<ItemCategoryModel>& categories);

/// The parent of `category` among `categories` (the one whose pk is its parentKey), or
/// nullptr for a top-level category and for a parent that is not in the list.
const ItemCategoryModel* findParentCategory(const ItemCategoryModel& category,
                                            const QList<ItemCategoryModel>& categories);

} // namespace zarv
