/*
 * Resolves the category tree from flat lists: a category's parent reference yields a key, and that
 * key is matched against the pk of the candidates.
 */
#include "foundation/records/catalogue/item_category_model.h"

#include <algorithm>

namespace zarv {

std::optional<QString> ItemCategoryModel::parentKey() const
{
    if (!parent)
        return std::nullopt;
    const Value key = parent->value(QStringLiteral("key"));
    if (key.kind() != ValueKind::text)
        return std::nullopt;
    return key.toText();
}

QList<ItemCategoryModel> topLevelCategories(const QList<ItemCategoryModel>& categories)
{
    QList<ItemCategoryModel> topLevel;
    std::copy_if(categories.begin(), categories.end(), std::back_inserter(topLevel),
                 [](const ItemCategoryModel& category) { return category.isTopLevel(); });
    return topLevel;
}

// The result points into `categories`, so it is valid only while that list lives and is not
// modified.
const ItemCategoryModel* findParentCategory(const ItemCategoryModel& category,
                                            const QList<ItemCategoryModel>& categories)
{
    const std::optional<QString> key = category.parentKey();
    if (!key)
        return nullptr;
    // The key has a value here, so a candidate without a pk cannot match; among duplicate pks the
    // first in the list wins.
    auto it = std::find_if(categories.begin(), categories.end(),
                           [&](const ItemCategoryModel& candidate) { return candidate.pk == key; });
    return it == categories.end() ? nullptr : &*it;
}

ZARV_RECORD_DEFINITIONS(ItemCategoryModel)

} // namespace zarv
