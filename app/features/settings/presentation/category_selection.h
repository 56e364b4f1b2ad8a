#pragma once

#include "features/settings/domain/kitchen_categories.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace zarv {

class DefaultSelectOptionTile;

/// The content of the "Гал тогооны ангилал" dialog: the note on what the kitchen printer
/// prints, then one row per category of the local catalogue (its name, or "Ангилал " and its
/// position from 1). A tap chooses or unchooses the category, marked with a check, and
/// writes the choice at once. The list is read once per opening.
class CategorySelection : public QWidget {
    Q_OBJECT
public:
    static QString note();

    explicit CategorySelection(std::shared_ptr<StorageService> storage = nullptr, QWidget* parent = nullptr);

    QList<DefaultSelectOptionTile*> rows() const { return m_rows; }
    /// Whether the row at `index` shows the check mark.
    bool isMarked(int index) const;
    /// What a tap on the row at `index` does.
    void toggle(int index);

Q_SIGNALS:
    /// A category was chosen or unchosen.
    void choiceChanged();

private:
    DefaultSelectOptionTile* makeRow(int index);

    KitchenCategories m_kitchen;
    QList<ItemCategoryModel> m_categories;
    QList<DefaultSelectOptionTile*> m_rows;
    QVBoxLayout* m_list = nullptr;
};

} // namespace zarv
