#pragma once

#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/pos_sector_model.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace zarv {

class ProviderScope;
class QirDynamicButton;

namespace table_list {

class RestaurantTable;

/// How a hall's tables are drawn: `scale` pixels per grid unit, the drawing's size in pixels,
/// and the offset in units added to every position (so that no table starts left of or above
/// the drawing).
struct TableViewportLayout {
    double scale = 1.0;
    QSizeF extent{};
    QPointF offset{};
};

/// The layout of `tables` in a drawing area `maxWidth` pixels wide. The plan is at least 60
/// units wide and reaches to its rightmost table; the drawing is as wide as that span and as
/// tall as the lowest table, so every table is drawn and can be tapped.
TableViewportLayout resolveTableViewportLayout(double maxWidth, const QList<TableHiveModelPtr>& tables);

/// The header of the floor in action mode: the selected table and its actions.
class TableListHeader : public QWidget {
    Q_OBJECT
public:
    explicit TableListHeader(ProviderScope& scope, QWidget* parent = nullptr);
    /// Reads the floor state, the carts and the held carts again.
    void refresh();

    QLabel* title() const { return m_title; }
    QirDynamicButton* moveButton() const { return m_move; }
    QirDynamicButton* waiterButton() const { return m_waiter; }
    QirDynamicButton* bookButton() const { return m_book; }
    QirDynamicButton* closeButton() const { return m_close; }

    /// Whether this till moves and merges table orders ("Ширээ шилжүүлэх"): only the
    /// "HOTEL" and "SERVICE" activities do.
    static bool movesTables();

private:
    bool selectedHasOrder() const;

    ProviderScope& m_scope;
    QLabel* m_title;
    QirDynamicButton* m_move;
    QirDynamicButton* m_waiter;
    QirDynamicButton* m_book;
    QirDynamicButton* m_close;
};

/// The first page of the tables tab: the halls as tabs, one page per hall with its tables at
/// their floor-plan places, the legend, and action mode with its header. A tap opens a
/// table's ordering page, or selects, moves or merges in action mode.
class TableListScreen : public QWidget {
    Q_OBJECT
public:
    /// `openOrderPage` opens the ordering page (RestaurantMainWrapper::pushOrderRequestPage).
    TableListScreen(ProviderScope& scope, std::function<void()> openOrderPage, QWidget* parent = nullptr);
    ~TableListScreen() override;

    /// Opens the ordering page of `table`; a table without pk is refused with a log line.
    QCoro::Task<> navigateOrder(TableHiveModelPtr table);
    /// What a tap on `table` does in the current mode.
    void tapTable(const TableHiveModelPtr& table);

    int activeIndex() const { return m_activeIndex; }
    /// The tiles of the hall page shown.
    QList<RestaurantTable*> tiles() const;
    QList<QWidget*> hallChips() const { return m_chips; }
    TableListHeader* header() const { return m_header; }
    /// The drawing layout of the hall page shown.
    TableViewportLayout currentLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Puts the legend in its place on the hall page `page`.
    void placeLegend(QWidget* page);
    void setActiveSector(const QList<PosSectorModel>& sectors, int index);
    QList<TableHiveModelPtr> filteredTables(const PosSectorModel& hall) const;
    void rebuildHalls();
    void rebuildTiles();
    /// Works out the tiles' looks again; `timedOnly` for a clock tick (only elapsed times move).
    void refreshLooks(bool timedOnly = false);
    void onFloorChanged(const restaurant::RestaurantUiState& previous);

    ProviderScope& m_scope;
    std::function<void()> m_openOrderPage;
    int m_activeIndex = 0;
    QWidget* m_band;
    QWidget* m_tabsBox;
    QHBoxLayout* m_tabs;
    QirDynamicButton* m_settingsButton;
    TableListHeader* m_header;
    QStackedWidget* m_body;
    QWidget* m_loading;
    QList<QWidget*> m_chips;
    QList<QString> m_hallPks;
    QPointer<QWidget> m_canvas;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_legend;
    QList<RestaurantTable*> m_tiles;
    TableViewportLayout m_layout;
    restaurant::RestaurantUiState m_lastFloor;
    std::vector<Subscription> m_subscriptions;
};

} // namespace table_list
} // namespace zarv
