#pragma once

#include "foundation/records/catalogue/item_category_model.h"

#include <QList>
#include <QRgb>
#include <QWidget>

#include <functional>

namespace zarv::restaurant {

/// The restaurant's item categories as coloured tiles, with the buttons for a new main and
/// a new sub-category, which post their events on the sale module's bus.
class RestaurantEditCategory : public QWidget {
    Q_OBJECT
public:
    /// `categories`: the categories to show (copied once after the first frame); `close`
    /// pops the page.
    RestaurantEditCategory(std::function<QList<ItemCategoryModel>()> categories, std::function<void()> close, QWidget* parent = nullptr);

    /// The tile colour of position `index`: the eight category colours in turn, a random one
    /// of them from the ninth on.
    static QRgb tileColour(int index);
    int tileCount() const;

private:
    void copyCategories();

    std::function<QList<ItemCategoryModel>()> m_categories;
    QWidget* m_tiles;
};

} // namespace zarv::restaurant
