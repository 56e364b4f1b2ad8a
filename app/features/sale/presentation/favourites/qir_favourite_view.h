#pragma once

#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QScrollArea;
class QToolButton;

namespace zarv {

class ProductTile;
class QirDynamicButton;

/// The invitation of an empty favourite page: four small squares, the text and the button
/// "Бараагаа ангилан хадгалах", which starts favourites editing.
class QirFavouritePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kText = "Өөрийн хэрэгцээндээ тулгуурлан\n бараануудаа ангилан хадгалах\n боломжтой";

    QirFavouritePlaceholder(double height, double width, QWidget* parent = nullptr);
    QirDynamicButton* button() const { return m_button; }

private:
    QirDynamicButton* m_button = nullptr;
};

/// One slot of a favourite page. Filled: the item's tile; outside edit mode a tap adds the
/// item to the selected cart as the catalogue holds it now (looked up by its key; an item
/// gone from the catalogue is refused with a warning) and a long press starts editing; in
/// edit mode a round red delete button on the top-left corner empties the slot. Empty: a
/// faint box, inert outside edit mode; in edit mode outlined with an add mark, and a tap
/// opens the picker.
class QirFavouriteGridItem : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    /// The warning of a favourite whose item the catalogue no longer holds.
    static constexpr const char* kMissingItem = "Бүртгэлгүй бараа";

    QirFavouriteGridItem(std::shared_ptr<ItemModel> item, qint64 tabIndex, qint64 slotIndex, bool editMode,
                         Action onLongPress, Action onAddTap, QWidget* parent = nullptr);

    const std::shared_ptr<ItemModel>& item() const { return m_item; }
    qint64 slotIndex() const { return m_slotIndex; }
    bool editMode() const { return m_editMode; }
    /// Null for an empty slot.
    ProductTile* tile() const { return m_tile; }
    /// Null outside edit mode and for an empty slot.
    QToolButton* deleteButton() const { return m_delete; }
    /// The add mark of an empty slot in edit mode, else null.
    QWidget* addMark() const { return m_addMark; }

    /// What a tap does (see the class).
    void tap();
    /// The catalogue's current record of `entry` (by its key), or null when it is gone.
    static std::shared_ptr<ItemModel> currentItem(const ItemModel& entry);
    /// Adds one unit of the current record of `entry` to the selected cart; false (with the
    /// warning toast) when the catalogue no longer holds it.
    static bool addToCart(const ItemModel& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ItemModel> m_item;
    qint64 m_tabIndex;
    qint64 m_slotIndex;
    bool m_editMode;
    Action m_onLongPress;
    Action m_onAddTap;
    ProductTile* m_tile = nullptr;
    QToolButton* m_delete = nullptr;
    QWidget* m_addMark = nullptr;
};

/// One favourite page of the library tabs: a square grid of c × c numbered slots by the
/// page's width (below 400: 2, below 600: 3, below 800: 4, below 1000: 5, else 6 columns),
/// filled from the page record of the tab state under `tabIndex`; entries beyond the grid
/// stay in the record, hidden. Outside edit mode an empty page shows the placeholder. It is
/// rebuilt after every change of the tab state.
class QirFavouriteView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPickerTitle = "Дуртай бараа нэмэх";

    QirFavouriteView(qint64 tabIndex, QString tabName, std::function<void()> onLongPress, QWidget* parent = nullptr);

    static int columnsFor(double width);
    /// Tile width : height.
    static double aspectRatioFor(double width);
    static int slotCountFor(double width) { return columnsFor(width) * columnsFor(width); }
    /// The chosen items paired in order with the free slots (ascending) of a grid of
    /// `slotCount` slots; items beyond the free slots are dropped.
    static QList<QPair<qint64, ItemRef>> pairWithFreeSlots(const QList<FavouriteItemModel>& entries, int slotCount,
                                                           const QList<ItemRef>& chosen);

    qint64 tabIndex() const { return m_tabIndex; }
    const QString& tabName() const { return m_tabName; }
    /// The grid as last built.
    int columns() const { return m_columns; }
    int slotCount() const { return m_columns * m_columns; }
    const QList<QirFavouriteGridItem*>& gridItems() const { return m_items; }
    /// Null while the grid is shown.
    QirFavouritePlaceholder* placeholder() const { return m_placeholder; }

    /// Builds the grid now (the view also does it after each change, from the event loop).
    void rebuild();
    /// Opens the picker for the empty slots.
    void openPicker();
    /// Files the chosen items in the free slots (the picker's "Нэмэх").
    void addChosen(const QList<ItemRef>& chosen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    QList<FavouriteItemModel> entries() const;

    qint64 m_tabIndex;
    QString m_tabName;
    std::function<void()> m_onLongPress;
    int m_columns = 0;
    bool m_rebuildScheduled = false;
    QWidget* m_body = nullptr;
    QList<QirFavouriteGridItem*> m_items;
    QirFavouritePlaceholder* m_placeholder = nullptr;
};

} // namespace zarv
