/*
 * Shows the halls as tabs and the tables of the active hall as tiles on a scaled drawing, and
 * starts ordering or table actions on a tap. Notifiers drive it: a floor change goes through
 * onFloorChanged(), which rebuilds the halls, rebuilds the tiles or just refreshes the looks,
 * whichever is the least that covers the change. rebuildHalls() makes the tabs and the page and
 * ends in rebuildTiles(), which ends in refreshLooks(), where layout and tile positions are worked
 * out. Cart changes and clock ticks enter at refreshLooks() directly. In action mode the header
 * with its buttons takes the place of the tabs.
 */
#include "features/restaurant/presentation/table_list_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/restaurant/presentation/floor_glyphs.h"
#include "features/restaurant/presentation/hall_swipe.h"
#include "features/restaurant/presentation/restaurant_table_tile.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zarv::table_list {

using restaurant::RestaurantUiNotifier;
using restaurant::RestaurantUiState;
using restaurant::restaurantUiNotifierProvider;

namespace {

// The least width, in table units, that a hall is scaled to. Without it a hall with one small
// table would be blown up to fill the whole width.
constexpr double kPlanUnits = 60.0;
/// The drawing's inset on every side inside its area.
constexpr int kInset = 20;

// The size the layout reckons with: at least one unit each way, so a missing or zero size still
// takes up room, and square for a circle, where 4 by 6 counts as 6 by 6.
QSizeF unitSize(const TableHiveModel& table)
{
    double w = std::max(1.0, table.width.value_or(1.0));
    double h = std::max(1.0, table.height.value_or(1.0));
    if (table.shape == QLatin1String("circular"))
        w = h = std::max(w, h);
    return {w, h};
}

/// A centred picture over a grey text: the floor's empty states.
class EmptyNote : public QWidget {
public:
    EmptyNote(FloorGlyph glyph, const QString& text, QWidget* parent) : QWidget(parent), m_glyph(glyph)
    {
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        auto* picture = new QWidget(this);
        picture->setFixedSize(84, 84);
        column->addWidget(picture, 0, Qt::AlignHCenter);
        m_picture = picture;
        column->addSpacing(12);
        m_label = new QLabel(text, this);
        m_label->setObjectName(QStringLiteral("floorEmptyText"));
        setTextLook(m_label, 16, FontWeight::w400, 0xFF757575);
        column->addWidget(m_label, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // The picture is a plain QWidget, so its drawing is done from this object's event filter.
        // m_picture is already set at this point, as the filter compares against it.
        picture->installEventFilter(this);
    }
    QLabel* label() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_picture && event->type() == QEvent::Paint) {
            QPainter p(m_picture);
            drawFloorGlyph(p, m_glyph, QRectF(m_picture->rect()), QColor(0xFFBDBDBD));
            // Returning true marks the paint event as handled, so the plain widget does not
            // process it again.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    FloorGlyph m_glyph;
    QWidget* m_picture = nullptr;
    QLabel* m_label = nullptr;
};

/// The grey rounded area a hall's tables are drawn in.
class DrawingArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFF7F7F7));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

/// The white pill of the hall tabs with its soft shadow, painted (a graphics effect would
/// render the band again on every frame).
class TabsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill is drawn smaller than the widget, with more room below than above, because the
        // shadow sits one pixel lower and would be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
        p.setPen(Qt::NoPen);
        // Runs from the widest ring to the narrowest with alpha 6, 12 and 18. The rings overlap,
        // so the shadow darkens towards the pill and fades outwards.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 6 * (4 - i)));
            p.drawRoundedRect(box.adjusted(-i / 2.0, -i / 2.0 + 1, i / 2.0, i / 2.0 + 1), 28, 28);
        }
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0xFFEEEEEE), 0.1));
        p.drawRoundedRect(box, 28, 28);
    }
};

/// A hall's tab: a pill that shows a ring while it holds the keyboard focus taken by Tab or
/// a shortcut. A tap's focus (or the focus handed on when another view goes away) draws
/// nothing: the style's square focus box would stand out on the pill.
class HallChip : public QPushButton {
public:
    HallChip(const QString& name, bool selected, QRgb primary, QWidget* parent) : QPushButton(name, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        // The 2 pixel border is always there and merely transparent without focus, so showing the
        // ring changes a colour and does not shift the text. The selected colours are fixed at
        // construction; a change of hall makes new chips.
        setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent; border-radius: 20px;"
                                     " outline: none; padding: 0 16px; font-size: 14px; font-weight: 500; }"
                                     "QPushButton[keyboardFocus=\"true\"] { border-color: #263238; }")
                          .arg(QColor::fromRgba(selected ? primary : 0xFFF5F5F5).name(),
                               selected ? QStringLiteral("white") : QStringLiteral("black")));
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        const Qt::FocusReason reason = event->reason();
        showRing(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
        QPushButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        showRing(false);
        QPushButton::focusOutEvent(event);
    }

private:
    void showRing(bool shown)
    {
        // Leaves early when nothing changes, since the polishing below makes the style work out
        // the sheet again.
        if (property("keyboardFocus").toBool() == shown)
            return;
        setProperty("keyboardFocus", shown);
        // A style sheet rule that depends on a property is not evaluated again when the property
        // changes; unpolish and polish force that, else the ring would not appear or go away.
        style()->unpolish(this);
        style()->polish(this);
        update();
    }
};

QirDynamicButton* headerButton(const QString& label, QirButtonStyle style, std::function<void()> onTap, QWidget* parent)
{
    QirDynamicButtonSettings settings;
    settings.label = label;
    settings.onTap = std::move(onTap);
    settings.buttonStyle = style;
    settings.height = 50;
    settings.borderRadius = 8;
    auto* button = new QirDynamicButton(settings, parent);
    return button;
}

} // namespace

// Finds the scale and shift that fit a hall's tables into the given width. Height is not fitted:
// it follows from the scale, and the scroll area takes care of what does not fit.
TableViewportLayout resolveTableViewportLayout(double maxWidth, const QList<TableHiveModelPtr>& tables)
{
    const double available = std::max(0.0, maxWidth - 2 * kInset);
    // Infinities as start values let the first table set all four edges. With no tables they stay
    // infinite, and the check after the loop replaces them with an empty plan 60 units wide and 1
    // high.
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const TableHiveModelPtr& table : tables) {
        const QSizeF size = unitSize(*table);
        const double x = table->xPosition.value_or(0.0);
        const double y = table->yPosition.value_or(0.0);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + size.width());
        bottom = std::max(bottom, y + size.height());
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
        left = top = 0;
        right = kPlanUnits;
        bottom = 1;
    }
    TableViewportLayout layout;
    // Just negative coordinates are shifted; free space left of or above the first table is kept
    // as drawn. Take a width of 1240, a leftmost table at -5 and a right edge at 70: the offset is
    // 5, the span 75, and 1200 available pixels give a scale of 16.
    layout.offset = QPointF(left < 0 ? -left : 0, top < 0 ? -top : 0);
    const double span = std::max(right + layout.offset.x(), kPlanUnits);
    double scale = available / span;
    // A width of 40 or less leaves no available pixels and a scale of 0, which would collapse
    // every tile, so 1 stands in until a real width arrives.
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    layout.scale = scale;
    // Every table is drawn: as wide as the span and as tall as the lowest table reaches.
    layout.extent = QSizeF(span * scale, (bottom + layout.offset.y()) * scale);
    return layout;
}

// ---- Header --------------------------------------------------------------------------------

TableListHeader::TableListHeader(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("tableListHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A long table name gives way to the buttons, cut with an ellipsis.
    m_title = new OneLineLabel(this);
    m_title->setObjectName(QStringLiteral("tableListHeaderTitle"));
    setTextLook(m_title, 20, FontWeight::w600, 0xFF000000);
    row->addWidget(m_title, 1);
    // The button actions hold the notifier by reference, so it has to outlive this header. They
    // change floor state and nothing else here; the header follows through the screen's listener,
    // which calls refresh().
    RestaurantUiNotifier& floor = scope.read(restaurantUiNotifierProvider);
    m_move = headerButton(QStringLiteral("Ширээ шилжүүлэх"), QirButtonStyle::second, [&floor] { floor.setMoveTableMode(); }, this);
    m_waiter = headerButton(QStringLiteral("Зөөгч хуваарилах"), QirButtonStyle::second, [&floor] { floor.setWaiterMode(); }, this);
    m_book = headerButton(QStringLiteral("Ширээ захиалга"), QirButtonStyle::second, [&floor] { floor.showBookTableDialog(); }, this);
    m_close = headerButton(QStringLiteral("Хаах"), QirButtonStyle::main, [&floor] { floor.setActionMode(); }, this);
    for (QirDynamicButton* button : {m_move, m_waiter, m_book, m_close})
        row->addWidget(button);
    refresh();
}

// False as well when the service is not registered or has no info yet, so the move button stays
// hidden until the company's activity is known.
bool TableListHeader::movesTables()
{
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    return info && CartPricing::isCompanyServiceActivity(info->posActivity);
}

bool TableListHeader::selectedHasOrder() const
{
    const TableHiveModelPtr selected = m_scope.read(restaurantUiNotifierProvider).state().selectedTable;
    if (!selected || !selected->pk)
        return false;
    // Open carts are asked first. The stored temporary carts count just in the modes that move
    // tables, and there a missing or closed box, no entry under the table's pk, or an entry
    // without lines each mean no order.
    if (m_scope.read(cartBHProvider).hasCartItemsForTable(*selected->pk))
        return true;
    if (!movesTables())
        return false;
    const auto storage = getIt.find<StorageService>();
    const auto box = storage ? storage->tempCartBox() : nullptr;
    const TempCartModel* held = box && box->isOpen() ? box->find(BoxKey(*selected->pk)) : nullptr;
    if (!held)
        return false;
    return !held->lines().isEmpty();
}

void TableListHeader::refresh()
{
    const TableHiveModelPtr selected = m_scope.read(restaurantUiNotifierProvider).state().selectedTable;
    m_title->setText(selected ? QStringLiteral("Сонгогдсон ширээ (") + selected->name + QLatin1Char(')')
                              : QStringLiteral("Ширээний жагсаалт"));
    // Whether there is an order splits the buttons: moving and assigning a waiter need one,
    // booking needs a table without one. With no table selected all three are disabled, and
    // closing stays possible.
    const bool hasOrder = selected && selectedHasOrder();
    // Only the table-served company modes move and merge orders: elsewhere the button is not
    // offered at all.
    m_move->setVisible(movesTables());
    m_move->setEnabled(selected && hasOrder);
    m_waiter->setEnabled(selected && hasOrder);
    m_book->setEnabled(selected && !hasOrder);
}

// ---- Screen --------------------------------------------------------------------------------

TableListScreen::TableListScreen(ProviderScope& scope, std::function<void()> openOrderPage, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_openOrderPage(std::move(openOrderPage))
{
    setObjectName(QStringLiteral("TableListScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_band = new QWidget(this);
    m_band->setFixedHeight(84);
    auto* band = new QHBoxLayout(m_band);
    band->setContentsMargins(20, 15, 20, 15);
    m_tabsBox = new TabsBox(m_band);
    m_tabsBox->setObjectName(QStringLiteral("hallTabs"));
    m_tabsBox->setFixedHeight(54);
    m_tabs = new QHBoxLayout(m_tabsBox);
    m_tabs->setContentsMargins(10, 6, 2, 6);
    m_tabs->setSpacing(8);
    // The stretch stays the last item and keeps the chips to the left; rebuildHalls() inserts each
    // chip in front of it.
    m_tabs->addStretch(1);
    band->addWidget(m_tabsBox, 1);
    band->addSpacing(12);
    QirDynamicButtonSettings settings;
    settings.label = QStringLiteral("Тохиргоо");
    settings.buttonStyle = QirButtonStyle::second;
    settings.borderRadius = 8;
    RestaurantUiNotifier& floorState = scope.read(restaurantUiNotifierProvider);
    settings.onTap = [&floorState] { floorState.toggleActionMode(); };
    m_settingsButton = new QirDynamicButton(settings, m_band);
    m_settingsButton->setObjectName(QStringLiteral("floorSettingsButton"));
    band->addWidget(m_settingsButton);
    // Header, tabs and settings button share one band. Action mode hides the latter two and shows
    // the header, so the band keeps its height and the floor below does not jump.
    m_header = new TableListHeader(scope, m_band);
    m_header->hide();
    band->addWidget(m_header, 1);
    column->addWidget(m_band);

    m_body = new QStackedWidget(this);
    // Page 0 of the stack is the "no halls" note and stays for the screen's lifetime.
    // rebuildHalls() relies on that: it removes pages from index 1 on.
    m_body->addWidget(new EmptyNote(FloorGlyph::layers, QStringLiteral("Заал бүртгэгдээгүй байна"), m_body));
    column->addWidget(m_body, 1);

    // Kept out of the layout so that it can cover the whole screen; resizeEvent() gives it its
    // size and onFloorChanged() raises it above the rest.
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("floorLoading"));
    m_loading->setStyleSheet(QStringLiteral("#floorLoading { background: rgba(0, 0, 0, 66); }"));
    m_loading->hide();

    RestaurantUiNotifier& floor = scope.read(restaurantUiNotifierProvider);
    // The copy is what the next floor change is compared with. The listener saves it as the
    // previous state before taking the new one, since onFloorChanged() needs both.
    m_lastFloor = floor.state();
    QPointer<TableListScreen> self(this);
    m_subscriptions.push_back(floor.listen([self](const RestaurantUiState&) {
        if (self) {
            const RestaurantUiState previous = self->m_lastFloor;
            self->m_lastFloor = self->m_scope.read(restaurantUiNotifierProvider).state();
            self->onFloorChanged(previous);
        }
    }));
    // A cart change can alter a tile's colour and tooltip and also which header buttons are
    // enabled, so both are refreshed.
    m_subscriptions.push_back(scope.read(cartBHProvider).listen([self](const OpenCarts&) {
        if (self) {
            self->refreshLooks();
            self->m_header->refresh();
        }
    }));
    // A tick touches the tiles with a timer and reuses the present layout, so the hall is not
    // measured anew every second.
    m_subscriptions.push_back(scope.read(restaurantTickProvider).listen([self](const std::optional<DateTime>&) {
        if (self)
            self->refreshLooks(true);
    }));
    m_subscriptions.push_back(scope.read(libraryRefreshProvider).listen([self](const int&) {
        if (self)
            [](QPointer<TableListScreen> s) -> QCoro::Task<> {
                if (s)
                    co_await s->m_scope.read(restaurantUiNotifierProvider).loadSectorsAndTables();
            }(self);
    }));
    m_subscriptions.push_back(scope.read(restaurant::sectorTabNotifierProvider).listen([self](const restaurant::SectorTabState& tabs) {
        if (!self || !tabs.activeSector)
            return;
        const qsizetype index = self->m_hallPks.indexOf(tabs.activeSector->pk);
        // Reacts to a hall chosen elsewhere. setActiveSector() stores its index before it
        // publishes the hall, so with an unchanged hall list its own change finds the same index
        // here and causes no second rebuild.
        if (index >= 0 && index != self->m_activeIndex) {
            self->m_activeIndex = int(index);
            self->rebuildHalls();
        }
    }));

    rebuildHalls();
    // After the first frame: the halls and tables from the store.
    QTimer::singleShot(0, this, [self] {
        if (self)
            [](QPointer<TableListScreen> s) -> QCoro::Task<> {
                if (s)
                    co_await s->m_scope.read(restaurantUiNotifierProvider).loadSectorsAndTables();
            }(self);
    });
}

TableListScreen::~TableListScreen() = default;

void TableListScreen::onFloorChanged(const RestaurantUiState& previous)
{
    const RestaurantUiState& now = m_lastFloor;
    m_loading->setVisible(now.isLoading);
    if (now.isLoading)
        m_loading->raise();
    m_settingsButton->setVisible(!now.isActionMode);
    m_tabsBox->setVisible(!now.isActionMode);
    m_header->setVisible(now.isActionMode);
    m_header->refresh();

    // Halls are compared by their pks in order, so an added, removed or reordered hall counts as a
    // new list and leads to new tabs.
    QStringList pks;
    for (const PosSectorModel& hall : now.sectors)
        pks.append(hall.pk);
    QStringList before;
    for (const PosSectorModel& hall : previous.sectors)
        before.append(hall.pk);
    if (pks != before) {
        // A new hall list keeps the active hall when it still holds it, else starts at the first.
        const auto& active = m_scope.read(restaurant::sectorTabNotifierProvider).state().activeSector;
        const qsizetype kept = active ? pks.indexOf(active->pk) : -1;
        if (!pks.isEmpty())
            setActiveSector(now.sectors, kept >= 0 ? int(kept) : 0);
        else
            rebuildHalls();
        // Both branches above have rebuilt tabs, page and tiles from the new state, so the table
        // comparison below has nothing left to do.
        return;
    }
    if (now.tables != previous.tables)
        rebuildTiles();
    else
        refreshLooks();
}

void TableListScreen::setActiveSector(const QList<PosSectorModel>& sectors, int index)
{
    // Out-of-range steps are dropped, which is what stops a swipe at either end: with three halls,
    // a step from index 2 to 3 does nothing.
    if (index < 0 || index >= sectors.size())
        return;
    // Set before the hall is published, because the tab listener runs against this index.
    m_activeIndex = index;
    m_scope.read(restaurant::sectorTabNotifierProvider).changeSelectedSector(sectors[index]);
    rebuildHalls();
}

QList<TableHiveModelPtr> TableListScreen::filteredTables(const PosSectorModel& hall) const
{
    QList<TableHiveModelPtr> out;
    for (const TableHiveModelPtr& table : m_lastFloor.tables)
        if (table->sector == hall.pk)
            out.append(table);
    return out;
}

// Discards the tabs and the hall page and makes them anew from m_lastFloor. It leaves
// m_activeIndex as it is, so callers set that first.
void TableListScreen::rebuildHalls()
{
    const QList<PosSectorModel>& sectors = m_lastFloor.sectors;
    for (QWidget* chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    m_hallPks.clear();
    const auto& active = m_scope.read(restaurant::sectorTabNotifierProvider).state().activeSector;
    const QRgb primary = currentTheme().primaryColor ? currentTheme().primaryColor : 0xFF2196F3;
    for (int i = 0; i < sectors.size(); ++i) {
        const PosSectorModel& hall = sectors[i];
        m_hallPks.append(hall.pk);
        // The published hall decides which tab is highlighted; the index is used when none has
        // been published yet.
        const bool selected = active ? active->pk == hall.pk : i == m_activeIndex;
        auto* chip = new HallChip(hall.name, selected, primary, m_tabsBox);
        chip->setObjectName(AutomationHelper::generateAutomationId(QStringLiteral("tab"), QStringLiteral("button"),
                                                                   QStringLiteral("table_list_screen"), hall.name));
        // The index is captured, but the hall list is read at the time of the click. New chips are
        // made whenever the pks change, so the index still fits that list.
        connect(chip, &QPushButton::clicked, this, [this, i] { setActiveSector(m_lastFloor.sectors, i); });
        m_tabs->insertWidget(m_tabs->count() - 1, chip);
        m_chips.append(chip);
    }

    // The hall page.
    while (m_body->count() > 1) {
        QWidget* page = m_body->widget(1);
        // Taking a page out of the stack does not delete it, hence the deferred deletion after it.
        m_body->removeWidget(page);
        page->deleteLater();
    }
    // The old tiles are children of the old page's canvas and go away with it. Clearing the list
    // keeps rebuildTiles() from touching them.
    m_tiles.clear();
    if (sectors.isEmpty()) {
        m_body->setCurrentIndex(0);
        return;
    }
    auto* page = new QWidget(m_body);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(12, 8, 12, 16);
    auto* area = new DrawingArea(page);
    area->setObjectName(QStringLiteral("hallDrawingArea"));
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("hallScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Sideways scrolling is not needed, since the layout scales the hall to the viewport's width;
    // this also leaves horizontal movement to the swipe.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget();
    canvas->setObjectName(QStringLiteral("hallCanvas"));
    // The scroll area takes ownership of the canvas. It is not set to resize its widget, so the
    // canvas keeps the size that refreshLooks() gives it.
    scroll->setWidget(canvas);
    areaColumn->addWidget(scroll);
    pageColumn->addWidget(area, 1);
    m_canvas = canvas;
    m_scroll = scroll;
    // A sideways swipe over the floor steps to the next or the previous hall.
    for (QWidget* swiped : {static_cast<QWidget*>(canvas), scroll->viewport()})
        new restaurant::HallSwipe(swiped, [this](int step) { setActiveSector(m_lastFloor.sectors, m_activeIndex + step); });
    auto* legend = new RestaurantTableStatusWidget(page);
    legend->setObjectName(QStringLiteral("restaurantTableStatus"));
    legend->resize(legend->sizeHint());
    m_legend = legend;
    // The legend is in no layout, so the page's resize events are watched to keep it in its
    // corner.
    page->installEventFilter(this);
    m_body->addWidget(page);
    m_body->setCurrentWidget(page);
    // The stored index can lie past the end after the hall list has shrunk, so it is clamped
    // wherever it is used to pick a hall.
    const int index = std::clamp(m_activeIndex, 0, int(sectors.size()) - 1);
    if (filteredTables(sectors[index]).isEmpty()) {
        auto* none = new EmptyNote(FloorGlyph::table, QStringLiteral("Ширээ бүртгэгдээгүй байна"), area);
        areaColumn->addWidget(none);
        scroll->hide();
    }
    placeLegend(page);
    rebuildTiles();
}

void TableListScreen::rebuildTiles()
{
    if (!m_canvas)
        return;
    // Deleted later, not at once, because a rebuild can be set off by a tap whose mouse event is
    // still running inside one of these tiles.
    for (RestaurantTable* tile : m_tiles)
        tile->deleteLater();
    m_tiles.clear();
    const QList<PosSectorModel>& sectors = m_lastFloor.sectors;
    if (sectors.isEmpty())
        return;
    const PosSectorModel& hall = sectors[std::clamp(m_activeIndex, 0, int(sectors.size()) - 1)];
    bool anyTimer = false;
    for (const TableHiveModelPtr& table : filteredTables(hall)) {
        // The action holds its own copy of the table pointer, so the tile's tap does not depend on
        // the list it was made from.
        auto* tile = new RestaurantTable(table, [this, table] { tapTable(table); }, m_canvas);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        tile->show();
        m_tiles.append(tile);
        anyTimer = anyTimer || table->timer.has_value();
    }
    // The clock is started when a hall first shows a table with a timer; a floor without timed
    // tables causes no ticks.
    if (anyTimer)
        m_scope.read(restaurantTickProvider).start();
    refreshLooks();
}

// Gives the tiles fresh looks. The full pass measures the hall and sizes the canvas first; the
// timed pass relies on the m_layout left by the last full one, so a full pass has to come first,
// as rebuildTiles() ensures.
void TableListScreen::refreshLooks(bool timedOnly)
{
    if (!m_canvas || !m_scroll)
        return;
    if (timedOnly) {
        const QList<CartRef>& carts = m_scope.read(cartBHProvider).carts();
        const std::optional<DateTime> now = m_scope.read(restaurantTickProvider).state();
        for (RestaurantTable* tile : m_tiles) {
            if (!tile->table()->timer)
                continue;
            TileLook look = tileLook(*tile->table(), m_layout.scale, m_layout.offset, m_lastFloor, carts, now);
            look.position += QPointF(kInset, kInset);
            tile->setLook(look);
        }
        return;
    }
    const QList<PosSectorModel>& sectors = m_lastFloor.sectors;
    if (sectors.isEmpty())
        return;
    const PosSectorModel& hall = sectors[std::clamp(m_activeIndex, 0, int(sectors.size()) - 1)];
    // Before the first layout the viewport may have no width, and the scroll area's own width
    // stands in.
    const double width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : m_scroll->width();
    m_layout = resolveTableViewportLayout(width, filteredTables(hall));
    // The layout leaves out the inset and the canvas adds it back on both sides: a viewport of
    // 1240 gives an extent of 1200 and a canvas of 1240, which just fills it.
    m_canvas->resize(int(std::ceil(m_layout.extent.width())) + 2 * kInset, int(std::ceil(m_layout.extent.height())) + 2 * kInset);
    const QList<CartRef>& carts = m_scope.read(cartBHProvider).carts();
    const std::optional<DateTime> now = m_scope.read(restaurantTickProvider).state();
    for (RestaurantTable* tile : m_tiles) {
        TileLook look = tileLook(*tile->table(), m_layout.scale, m_layout.offset, m_lastFloor, carts, now);
        // Moves the tile from layout to canvas coordinates. A table at x = 10 with scale 20 and no
        // offset lands at 200 + 20 = 220.
        look.position += QPointF(kInset, kInset);
        tile->setLook(look);
    }
}

QList<RestaurantTable*> TableListScreen::tiles() const
{
    return m_tiles;
}

void TableListScreen::placeLegend(QWidget* page)
{
    // 30 px from the page's left and bottom edges, over the drawing, at every size of the page.
    if (!m_legend || m_legend->parentWidget() != page)
        return;
    // Measured from the bottom, so it has to be worked out again at each new height: a 24 pixel
    // legend on a page 700 high sits at y = 646.
    m_legend->move(30, page->height() - 30 - m_legend->height());
    m_legend->raise();
}

bool TableListScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the legend's present parent, so a late resize of an old page waiting for
    // deletion is ignored. The event is passed on in either case.
    if (event->type() == QEvent::Resize && m_legend && watched == m_legend->parentWidget())
        placeLegend(m_legend->parentWidget());
    return QWidget::eventFilter(watched, event);
}

void TableListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_loading->setGeometry(rect());
    QPointer<TableListScreen> self(this);
    // Put off to the next turn of the event loop, when the layouts have given the scroll viewport
    // its new width; measuring now could still yield the old one.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refreshLooks();
    });
}

void TableListScreen::tapTable(const TableHiveModelPtr& table)
{
    RestaurantUiNotifier& floor = m_scope.read(restaurantUiNotifierProvider);
    const RestaurantUiState& state = floor.state();
    const QString pk = table->pk.value_or(QString());
    // Outside action mode a tap opens the order. The coroutine is not awaited, so this returns
    // while the table may still be being selected.
    if (!state.isActionMode) {
        navigateOrder(table);
        return;
    }
    // Asks for confirmation when the target differs from the selected table both as an object and
    // by pk, so a table cannot be moved onto itself. A tap on the source table falls through and
    // toggles its selection instead.
    if (state.isMoveTableMode && state.selectedTable && state.selectedTable.get() != table.get() && state.selectedTable->pk != table->pk) {
        floor.showMoveTableConfirmDialog(state.selectedTable, table);
        return;
    }
    floor.toggleTableSelection(pk);
}

// Takes the table by value, as the coroutine can outlive the caller's reference. The table is
// selected before the ordering page opens, so the order matters.
QCoro::Task<> TableListScreen::navigateOrder(TableHiveModelPtr table)
{
    if (!table || !table->pk) {
        logError(QStringLiteral("[TableListScreen] Table PK is null, cannot navigate"));
        co_return;
    }
    QPointer<TableListScreen> self(this);
    co_await m_scope.read(restaurantUiNotifierProvider).selectTable(*table->pk);
    // The screen may have been destroyed or hidden while the selection was running. In that case
    // no ordering page is opened, as it would come up over something the user has since moved on
    // to.
    if (self && self->isVisible() && self->m_openOrderPage)
        self->m_openOrderPage();
}

} // namespace zarv::table_list
