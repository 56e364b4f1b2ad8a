/*
 * Keeps the chosen kitchen categories as entries of a storage box and sums them up as a short
 * text. No copy is held in memory: each query asks the store for the box again, so a toggle shows
 * in the next call of chosenIds(), isChosen() or description(). A missing store or box reads as
 * nothing chosen.
 */
#include "features/settings/domain/kitchen_categories.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

KitchenCategories::KitchenCategories(std::shared_ptr<StorageService> storage)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

QSet<QString> KitchenCategories::chosenIds() const
{
    QSet<QString> ids;
    const auto box = m_storage ? m_storage->selectedKitchenCategory() : nullptr;
    if (!box)
        return ids;
    for (const BoxKey& key : box->keys())
        if (key.isText())
            ids.insert(key.toText());
    return ids;
}

bool KitchenCategories::isChosen(const QString& pk) const
{
    const auto box = m_storage ? m_storage->selectedKitchenCategory() : nullptr;
    return box && box->contains(BoxKey(pk));
}

bool KitchenCategories::toggle(const QString& pk)
{
    const auto box = m_storage ? m_storage->selectedKitchenCategory() : nullptr;
    if (!box || pk.isEmpty())
        return false;
    // The presence of the key decides the direction, so two successful calls with the same pk
    // restore the first state.
    const StoreStatus written = box->contains(BoxKey(pk)) ? box->remove(BoxKey(pk)) : box->put(BoxKey(pk), pk);
    if (!written) {
        logError(QStringLiteral("[KitchenCategories] the kitchen category %1 could not be written: %2")
                     .arg(pk, written.error().message));
        return false;
    }
    return true;
}

QList<ItemCategoryModel> KitchenCategories::categories() const
{
    if (!m_storage)
        return {};
    return m_storage->safeValues(m_storage->categoryBox(), QStringLiteral("categoryBox"));
}

QString KitchenCategories::description() const
{
    return describe(chosenIds(), categories());
}

QString KitchenCategories::describe(const QSet<QString>& ids, const QList<ItemCategoryModel>& categories)
{
    if (ids.isEmpty())
        return QStringLiteral("Сонгогдоогүй");
    QStringList names;
    // The category list drives the loop because a QSet has no fixed order and would let the names
    // change places.
    for (const ItemCategoryModel& category : categories)
        if (category.pk && ids.contains(*category.pk) && category.name && !category.name->isEmpty())
            names.append(*category.name);
    // Chosen ids may match no named category: three such ids give "3 ангилал".
    if (names.isEmpty())
        return QString::number(ids.size()) + QStringLiteral(" ангилал");
    if (names.size() <= 2)
        return names.join(QStringLiteral(", "));
    // Five names A to E give "A, B +3". The number counts names found, not ids, so a chosen
    // category without a name is not in it.
    return names.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(names.size() - 2);
}

} // namespace zarv
