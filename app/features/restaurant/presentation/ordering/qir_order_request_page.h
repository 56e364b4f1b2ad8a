#pragma once

#include "features/restaurant/domain/table_order_logic.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"

#include <QHash>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class ClockTimer;
class ProviderScope;
class QirInputField;

namespace restaurant {

class QirRestaurantMainSidebar;
class RestaurantCheckout;
class ItemGridView;

/// Adds one unit of `item` to the cart of `table` (the "default" placeholder for none): makes
/// the table current (which opens its cart), marks an unbooked table active in memory and
/// adds the item.
QCoro::Task<> handleItemTap(ProviderScope& scope, TableHiveModelPtr table, std::shared_ptr<ItemModel> item);

/// The ordering page of the current table: the header with the back button, "Меню" and, for a
/// running time-charged table, its clock and charge; the search; the category column with its
/// counts; the item grid (goods in the last column, the table's time item hidden); and the
/// checkout panel on the right third. A tap on a tile adds one unit; taps while one is being
/// added are ignored.
class QirOrderRequestPage : public QWidget {
    Q_OBJECT
public:
    explicit QirOrderRequestPage(ProviderScope& scope, QWidget* parent = nullptr);
    ~QirOrderRequestPage() override;

    /// The table shown (a placeholder with pk "default" without a current table).
    const TableHiveModelPtr& table() const { return m_table; }
    void setSearch(const QString& text);
    void selectCategory(const std::optional<ItemCategoryModel>& category);
    /// The grid cells as shown (null for an empty cell), made whole for the asking: the grid
    /// itself works out only the cells it draws. Their number, and the column count.
    QList<std::shared_ptr<ItemModel>> cells() const { return m_cells.toList(); }
    qsizetype cellCount() const { return m_cells.size(); }
    int columnCount() const { return m_layout.columnCount; }
    /// The category rows: name and count.
    QList<QPair<QString, int>> categoryRows() const;
    /// Taps the tile of the cell index (as a click would).
    void tapCell(int index);
    /// Flips the padlock of the cell's item (in memory only).
    void toggleLock(int index);
    bool isBusy() const { return m_busy; }
    bool showsBackButton() const;
    /// The header's clock and charge ("00:31:00 (3,000.00₮)"), or "" when none is shown.
    QString timeText() const;
    /// The side panel and the cart panel it shows now (null on another of its pages).
    QirRestaurantMainSidebar* sidebar() const { return m_sidebar; }
    RestaurantCheckout* checkout() const;
    ItemGridView* grid() const { return m_grid; }
    /// Leaves the page (the back button).
    void navigateBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void refreshTable();
    void ensureTable(const QString& key);
    void syncServiceTempCarts();
    void reloadItems();
    void rebuildCategories();
    void rebuildGrid();
    void updateHeader();
    QString timeAmountLabel() const;

    ProviderScope& m_scope;
    TableHiveModelPtr m_table;
    TableHiveModelPtr m_placeholder;
    QString m_search;
    std::optional<ItemCategoryModel> m_category;
    ProductLayout m_layout;
    GridCells m_cells;
    QHash<QString, int> m_counts;
    QList<std::shared_ptr<ItemModel>> m_items;
    ItemSearchIndex m_index;
    bool m_busy = false;
    bool m_selectionScheduled = false;
    QToolButton* m_back = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_amount = nullptr;
    QirInputField* m_searchField = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_categoryScroll = nullptr;
    QWidget* m_categoryList = nullptr;
    QVBoxLayout* m_categoryColumn = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    ItemGridView* m_grid = nullptr;
    QirRestaurantMainSidebar* m_sidebar = nullptr;
    ClockTimer* m_clockTick = nullptr;
    std::vector<Subscription> m_subscriptions;
    std::optional<QString> m_lastKey;
};

/// A row of the category column: the category's name on its colour and its item count at the
/// right. The count is always drawn whole; the name takes the rest of the row on one line,
/// cut with an ellipsis where it is wider.
class CategoryRow : public QToolButton {
    Q_OBJECT
public:
    CategoryRow(QString name, int count, QColor colour, bool selected, QWidget* parent = nullptr);
    /// The name as it is drawn at the row's size: whole, or elided.
    QString shownName() const;
    /// The lines the name takes (one).
    int shownLines() const;
    /// The count as it is drawn in its pill, and the pill.
    QString countText() const;
    QRect countRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QFont nameFont;
        QRect nameBox;
        QString name;
        int flags = 0;
    };
    Look look() const;
    QFont rowFont(int pixelSize) const;
    int glyphWidth() const;

    QString m_name;
    int m_count = 0;
    QColor m_colour;
    bool m_selected = false;
};

/// The item grid: only the rows in view are drawn, so a large catalogue costs no widgets.
class ItemGridView : public QWidget {
    Q_OBJECT
public:
    explicit ItemGridView(ProviderScope& scope, QWidget* parent = nullptr);
    void setCells(GridCells cells, double tileHeight, double width);
    /// The tile's rectangle of a cell; its padlock's rectangle.
    QRectF cellRect(int index) const;
    QRectF lockRect(int index) const;
    /// The stock label of a cell's good, or "".
    QString stockText(int index) const;

Q_SIGNALS:
    void tapped(int index);
    void lockTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int cellAt(const QPointF& point) const;

    ProviderScope& m_scope;
    GridCells m_cells;
    int m_columns = 1;
    double m_tileHeight = 0;
    double m_width = 0;
    int m_hovered = -1;
};

} // namespace restaurant
} // namespace zarv
