#pragma once

#include "foundation/records/catalogue/item_category_model.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace zarv {

class StorageService;

/// The kitchen categories: the products of these categories print on the kitchen printer.
/// They live in the box "SELECTED_KITCHEN_CATEGORY", one text entry per chosen category
/// whose key and value are both the category's `pk` (the settings count the keys, the
/// restaurant bill split compares the values with each item's category).
class KitchenCategories {
public:
    /// Over the service locator's store unless given.
    explicit KitchenCategories(std::shared_ptr<StorageService> storage = nullptr);

    /// The text keys of the box.
    QSet<QString> chosenIds() const;
    bool isChosen(const QString& pk) const;
    /// Chooses a category that is not chosen, and the other way round; written at once.
    /// False when the write failed (the choice is then as before).
    bool toggle(const QString& pk);

    /// Every category of the box "CATEGORY", in the box's order.
    QList<ItemCategoryModel> categories() const;

    /// The value of the printer settings' "Гал тогооны ангилал" row: "Сонгогдоогүй" with
    /// nothing chosen; else the names of the chosen categories (in the category box's order,
    /// empty names left out): one or two joined by ", ", more as the first two and " +" with
    /// the number of the others; no name at all: the number of ids and " ангилал".
    QString description() const;
    static QString describe(const QSet<QString>& ids, const QList<ItemCategoryModel>& categories);

private:
    std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
