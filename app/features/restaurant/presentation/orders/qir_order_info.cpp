/*
 * Shows the restaurant's stored orders and open carts as one list grouped by day, which can be
 * filtered, sorted, opened, printed and cancelled. The constructor builds the fixed frame once;
 * rebuild() fills the changing parts, so the filter and sort setters just store a value and call
 * it. Loading runs in a loop: refreshOrders() asks the restaurant notifier, whose state change
 * returns through a subscription and selects the loading, error, empty or list page. Rows keep
 * their own copy of an OrderEntry, because the entries built during a rebuild are gone when it
 * ends. Opening and cancelling are coroutines that check whether the screen still exists after
 * waiting.
 */
#include "features/restaurant/presentation/orders/qir_order_info.h"

#include "backend/domain/domain_toasts.h"
#include "backend/storage/storage_service.h"
#include "features/home/home_feature.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "features/restaurant/presentation/ordering/restaurant_bill_confirm.h"
#include "features/restaurant/presentation/orders/qir_order_info_dialog.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/one_line_label.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/overlay/toast_service.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// Turns a colour into a style sheet rgba() value with `alpha` from 0 to 255 in place of the
// colour's own alpha: 0xFFFF9800 with 30 gives "rgba(255,152,0,30)", about 12 % opaque. This lets
// a badge's fill and border come from the same colour as its text.
QString tint(QRgb rgb, int alpha)
{
    const QColor c = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The label belongs to `parent`, but the caller still has to put it into a layout.
QLabel* styled(const QString& value, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setStyleSheet(style);
    return label;
}

/// A row of the list: a card that answers a click anywhere on it.
class OrderRowFrame : public QFrame {
public:
    OrderRowFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Labels inside the row ignore mouse events, so a click on them arrives here as well, while
    // the row's push buttons consume theirs and do not open the details.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A press that is dragged off the row and released outside does not count as a tap. The
        // callback comes last, so nothing here touches the row after it has run.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Both arrays are indexed by int(OrderSortMode), so their order must follow the enum's values 0 to
// 3. The short text goes on the sort button, the long one into its menu.
const QString kSortShort[] = {QStringLiteral("Шинэ"), QStringLiteral("Хуучин"), QStringLiteral("Их дүн"), QStringLiteral("Удаан")};
const QString kSortLong[] = {QStringLiteral("Шинэ эхэнд"), QStringLiteral("Хуучин эхэнд"), QStringLiteral("Их дүн эхэнд"),
                             QStringLiteral("Удаан хүлээж байгаа")};

} // namespace

// Creates the widgets that live as long as the screen. Texts, icons and colours that depend on
// state are left out here and set by rebuild(), which therefore has to run once before the
// constructor ends.
QirOrderInfo::QirOrderInfo(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("qirOrderInfo"));
    // The default approval of a cancel. It is read when a cancel is confirmed, so a replacement
    // set after construction still takes effect.
    managerApproval = [] { return showManagerAuthDialog(); };
    setStyleSheet(QStringLiteral("QWidget#qirOrderInfo { background: #F7F7F9; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* rail = new QWidget(this);
    rail->setFixedWidth(72);
    rail->setStyleSheet(QStringLiteral("background: white;"));
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(12, 16, 12, 16);
    const QStringList tips{QStringLiteral("Бүх"), QStringLiteral("Ширээ"), QStringLiteral("Авч явах"), QStringLiteral("Хүргэлт")};
    // Runs parallel to `tips`; the position in both is the type index that setTypeIndex() stores.
    const KitIcon glyphs[] = {KitIcon::weekView, KitIcon::person, KitIcon::briefcase, KitIcon::bolt};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(rail);
        // The icon is drawn in rebuildChips(), since its colour depends on the selection. The
        // button remembers which glyph it has as an int property, which is cast back to KitIcon
        // there.
        button->setProperty("glyph", int(glyphs[i]));
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(48, 48);
        // The automation ids count from 1 to 4, while the type index counts from 0 to 3.
        AutomationHelper::withAutomationId(
            button, AutomationHelper::generateAutomationId(QStringLiteral("order_sidebar"), QStringLiteral("button"), QStringLiteral("restaurant"),
                                                           QString::number(i + 1)));
        button->setToolTip(tips[i]);
        connect(button, &QToolButton::clicked, this, [this, i] { setTypeIndex(i); });
        railColumn->addWidget(button);
        m_rail.append(button);
    }
    railColumn->addStretch(1);
    row->addWidget(rail);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(16, 12, 16, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(kitIconLabel(KitIcon::note, 0xFF0080FF, 24, main));
    // The title gives way to the sort and refresh buttons, cut with an ellipsis.
    auto* title = new OneLineLabel(QStringLiteral("Захиалгын жагсаалт"), main);
    title->setObjectName(QStringLiteral("orderListTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    header->addWidget(title, 1);
    m_sort = new QToolButton(main);
    m_sort->setObjectName(QStringLiteral("orderSort"));
    m_sort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_sort->setToolTip(QStringLiteral("Эрэмбэлэх"));
    // The button has no action of its own; a press opens the menu at once.
    m_sort->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_sort);
    // The position in the menu is cast to OrderSortMode, so entries must be added in the enum's
    // order. Qt toggles a checkable entry before the handler runs, so choosing the current mode
    // again would clear its mark; the rebuild that follows sets the marks anew from m_sortMode.
    for (int i = 0; i < 4; ++i)
        menu->addAction(kSortLong[i], this, [this, i] { setSortMode(OrderSortMode(i)); })->setCheckable(true);
    m_sort->setMenu(menu);
    header->addWidget(m_sort);
    auto* refresh = new QToolButton(main);
    refresh->setText(QStringLiteral("⟳"));
    AutomationHelper::withAutomationId(refresh, AutomationHelper::generateAutomationId(QStringLiteral("order_refresh"), QStringLiteral("button"), QStringLiteral("restaurant")));
    refresh->setToolTip(QStringLiteral("Шинэчлэх"));
    connect(refresh, &QToolButton::clicked, this, [this] { refreshOrders(); });
    header->addWidget(refresh);
    column->addLayout(header);

    m_figures = new QWidget(main);
    // The layout installs itself on the widget. rebuildChips() fetches it with layout() and casts
    // it to QHBoxLayout, so this type must not change without that cast; the same holds for
    // m_chips below.
    new QHBoxLayout(m_figures);
    m_figures->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_figures);
    m_chips = new QWidget(main);
    new QHBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    m_search = new QLineEdit(main);
    AutomationHelper::withAutomationId(m_search, AutomationHelper::generateAutomationId(QStringLiteral("order_search"), QStringLiteral("input"), QStringLiteral("restaurant")));
    m_search->setPlaceholderText(QStringLiteral("Захиалгын №, ширээ, харилцагч, тайлбар"));
    m_search->setToolTip(QString());
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 10px; padding: 8px; background: white; }"));
    // Typing filters at once. setSearchText() also relies on this connection for its rebuild.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(m_search);

    auto* contentBox = new QWidget(main);
    // Holds four pages, loading, error, list and empty, of which rebuild() brings one to the
    // front.
    m_content = new QStackedLayout(contentBox);
    m_loading = new QWidget(contentBox);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    auto* bar = new QProgressBar(m_loading);
    // Minimum and maximum both 0 make the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    loadingColumn->addWidget(bar, 0, Qt::AlignCenter);
    m_content->addWidget(m_loading);

    m_error = new QWidget(contentBox);
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->addStretch(1);
    errorColumn->addWidget(styled(QStringLiteral("⚠ Алдаа гарлаа"), QStringLiteral("font-size: 18px; color: #F44336;"), m_error), 0, Qt::AlignCenter);
    m_errorText = styled(QString(), QStringLiteral("color: #616161;"), m_error);
    m_errorText->setObjectName(QStringLiteral("orderErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorText);
    auto* retry = new QPushButton(QStringLiteral("⟳ Дахин оролдох"), m_error);
    connect(retry, &QPushButton::clicked, this, [this] { refreshOrders(); });
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    m_content->addWidget(m_error);

    auto* scroll = new QScrollArea(contentBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // rebuild() casts m_listPage back to QScrollArea, so the list page must remain one.
    m_listPage = scroll;
    m_content->addWidget(scroll);

    m_empty = new QWidget(contentBox);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(kitIconLabel(KitIcon::note, 0xFFBDBDBD, 64, m_empty), 0, Qt::AlignCenter);
    m_emptyText = styled(QString(), QStringLiteral("font-size: 16px; color: #757575;"), m_empty);
    m_emptyText->setObjectName(QStringLiteral("orderEmptyText"));
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignCenter);
    auto* reload = new QPushButton(QStringLiteral("⟳ Дахин ачаалах"), m_empty);
    reload->setFlat(true);
    connect(reload, &QPushButton::clicked, this, [this] { refreshOrders(); });
    emptyColumn->addWidget(reload, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_content->addWidget(m_empty);
    column->addWidget(contentBox, 1);
    row->addWidget(main, 1);

    // The listeners hold a guarded pointer rather than `this`, so a notification that comes after
    // the screen is destroyed does nothing.
    QPointer<QirOrderInfo> self(this);
    const auto later = [self] {
        if (self)
            self->rebuild();
    };
    // The three notifiers subscribed to here are the sources that entries() reads: stored orders,
    // open carts and tables. A further source in entries() needs its own subscription, or the list
    // goes stale until something else triggers a rebuild.
    m_subscriptions.push_back(scope.read(restaurantNotifierProvider).listen([later](const RestaurantState&) { later(); }));
    m_subscriptions.push_back(scope.read(cartBHProvider).listen([later](const OpenCarts&) { later(); }));
    m_subscriptions.push_back(scope.read(restaurantUiNotifierProvider).listen([later](const RestaurantUiState&) { later(); }));
    // Every 30 seconds the waiting texts and overdue marks move on.
    m_refreshTimer = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] { rebuild(); });
    m_refreshTimer->start(std::chrono::seconds(30));
    // The first load waits for the event loop, so it starts after the constructor has returned.
    // Until then the rebuild() below shows what the notifiers already hold.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refreshOrders();
    });
    rebuild();
}

QirOrderInfo::~QirOrderInfo() = default;

// Merges open carts, stored orders and tables into entries afresh on every call. Nothing is
// cached, so the result matches the notifiers at this moment, before type, status and search are
// applied.
QList<OrderEntry> QirOrderInfo::entries() const
{
    const DateTime now = Clock::instance().now();
    return buildOrderEntries(m_scope.read(cartBHProvider).carts(), m_scope.read(restaurantNotifierProvider).state().orders,
                             m_scope.read(restaurantUiNotifierProvider).tables(), now);
}

// What the list shows: entries() narrowed by type, status and search text, then sorted. The
// figures at the top use entries() directly and so do not change with the filters.
QList<OrderEntry> QirOrderInfo::shownEntries() const
{
    return applyOrderFilters(entries(), OrderFilter{m_typeIndex, m_statusFilter, m_search->text()}, m_sortMode, Clock::instance().now());
}

// An index outside 0 to 3 is pulled to the nearest end, so 7 becomes 3 and -1 becomes 0. The
// status filter is dropped with the change of type, while the search text and the sort mode stay.
void QirOrderInfo::setTypeIndex(int index)
{
    m_typeIndex = std::clamp(index, 0, 3);
    m_statusFilter.reset();
    rebuild();
}

// An empty optional selects the chip that has no status. Pressing the selected chip again stores
// the same value; it does not switch the filter off.
void QirOrderInfo::setStatusFilter(const std::optional<QString>& status)
{
    m_statusFilter = status;
    rebuild();
}

// The mode is also used as an array index for the button text, so it has to be one of the four
// values listed in kSortShort.
void QirOrderInfo::setSortMode(OrderSortMode mode)
{
    m_sortMode = mode;
    rebuild();
}

// Goes through the input field, whose textChanged signal does the rebuild. Setting the text it
// already has emits no signal and so rebuilds nothing.
void QirOrderInfo::setSearchText(const QString& text)
{
    m_search->setText(text);
}

// Draws nothing itself. Progress, failure and the new orders reach the screen through the
// restaurant notifier's subscription, which calls rebuild().
void QirOrderInfo::refreshOrders()
{
    m_scope.read(restaurantNotifierProvider).loadOrders();
}

// Redraws everything around the list: the figures and the status chips, but also the rail's icons
// and colours, the sort button's text and the marks in its menu. The first two are thrown away and
// built anew; the rest are permanent widgets that just get new values.
void QirOrderInfo::rebuildChips()
{
    const DateTime now = Clock::instance().now();
    const OrderFigures figures = orderFigures(entries(), now);
    auto* figureRow = static_cast<QHBoxLayout*>(m_figures->layout());
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The trailing stretch has no widget; deleting its null pointer does nothing.
    while (QLayoutItem* item = figureRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto figure = [&](const QString& text, QRgb colour, const QString& name) {
        // QColor::name() yields "#rrggbb" without alpha, so the text is opaque over the faint fill
        // of the same colour.
        auto* label = styled(text, QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; padding: 4px 10px; }")
                                       .arg(QColor::fromRgba(colour).name(), tint(colour, 30)),
                             m_figures);
        label->setObjectName(name);
        figureRow->addWidget(label);
    };
    figure(QStringLiteral("⏱ Идэвхтэй: ") + QString::number(figures.active), 0xFFFF9800, QStringLiteral("orderFigureActive"));
    figure(QStringLiteral("✓ Төлөгдсөн: ") + QString::number(figures.paid), 0xFF2196F3, QStringLiteral("orderFigurePaid"));
    // The cancelled figure appears from 1 upwards; the other three are shown even at 0.
    if (figures.cancelled > 0)
        figure(QStringLiteral("✕ Цуцлагдсан: ") + QString::number(figures.cancelled), 0xFFF44336, QStringLiteral("orderFigureCancelled"));
    figure(QStringLiteral("Өнөөдөр: ") + Format::formatCurrency(figures.todayTakings), 0xFF9C27B0, QStringLiteral("orderFigureToday"));
    figureRow->addStretch(1);

    auto* chipRow = static_cast<QHBoxLayout*>(m_chips->layout());
    while (QLayoutItem* item = chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OrderStatusChip& chip : orderStatusChips()) {
        // Two empty optionals compare equal, so the chip without a status is the selected one
        // while no status filter is set.
        const bool selected = chip.status == m_statusFilter;
        const QRgb colour = chip.status ? orderStatusLook(*chip.status).colour : 0xFF9E9E9E;
        auto* button = new QPushButton((selected ? QStringLiteral("✓ ") : QString()) + chip.label, m_chips);
        button->setObjectName(QStringLiteral("orderStatusChip"));
        button->setStyleSheet(selected ? QStringLiteral("QPushButton { color: %1; font-weight: bold; background: %2; border: 1px solid %1;"
                                                        " border-radius: 14px; padding: 4px 12px; }")
                                             .arg(QColor::fromRgba(colour).name(), tint(colour, 38))
                                       : QStringLiteral("QPushButton { color: #616161; background: white; border: none; border-radius: 14px;"
                                                        " padding: 4px 12px; }"));
        // Copied for the click handler, which runs long after `chip`, a reference into the list
        // being looped over, has ended.
        const std::optional<QString> status = chip.status;
        connect(button, &QPushButton::clicked, this, [this, status] { setStatusFilter(status); });
        chipRow->addWidget(button);
    }
    chipRow->addStretch(1);
    for (int i = 0; i < m_rail.size(); ++i)
        m_rail[i]->setIcon(kitIcon(KitIcon(m_rail[i]->property("glyph").toInt()), i == m_typeIndex ? 0xFFFFFFFF : 0xFF757575));
    for (int i = 0; i < m_rail.size(); ++i)
        m_rail[i]->setStyleSheet(i == m_typeIndex ? QStringLiteral("QToolButton { background: #0080FF; color: white; border-radius: 24px; font-size: 18px; }")
                                                  : QStringLiteral("QToolButton { background: transparent; color: #757575; border-radius: 24px; font-size: 18px; }"));
    m_sort->setText(QStringLiteral("⇅ ") + kSortShort[int(m_sortMode)]);
    const QList<QAction*> actions = m_sort->menu()->actions();
    // actions() returns the entries in the order they were added, which equals the values of
    // OrderSortMode, so exactly the current mode ends up checked.
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == int(m_sortMode));
}

// Picks the page in a fixed order: loading beats an error, an error beats the empty text, and the
// list comes last. The header parts are refreshed before that, so figures and filters stay current
// even while loading or after a failure. Runs on each notifier change, filter change, keystroke in
// the search field and 30-second tick.
void QirOrderInfo::rebuild()
{
    rebuildChips();
    const RestaurantState& state = m_scope.read(restaurantNotifierProvider).state();
    if (state.isLoading) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    if (state.error) {
        m_errorText->setText(*state.error);
        m_content->setCurrentWidget(m_error);
        return;
    }
    // One time for the day groups and all their rows, so that a row's waiting text and its overdue
    // colour are judged at the same moment.
    const DateTime now = Clock::instance().now();
    const QList<OrderEntry> shown = shownEntries();
    if (shown.isEmpty()) {
        m_emptyText->setText(m_search->text().isEmpty() ? QStringLiteral("Захиалга байхгүй байна") : QStringLiteral("Тохирох захиалга олдсонгүй"));
        m_content->setCurrentWidget(m_empty);
        return;
    }
    auto* scroll = static_cast<QScrollArea*>(m_listPage);
    // Built without a parent; the scroll area takes ownership in setWidget() below. The early
    // returns above leave the previous list in place on its hidden page.
    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    for (const OrderDayGroup& group : groupOrdersByDay(shown, now)) {
        auto* head = new QHBoxLayout;
        auto* bar = new QFrame(m_list);
        bar->setFixedSize(4, 18);
        bar->setStyleSheet(QStringLiteral("background: #0080FF; border-radius: 2px;"));
        head->addWidget(bar);
        // Gives the day's key and its number of rows, for example "(3)" after the key for three
        // orders that passed the filters.
        auto* key = styled(group.key + QStringLiteral("  (") + QString::number(group.rows.size()) + QStringLiteral(")"),
                           QStringLiteral("font-weight: bold;"), m_list);
        key->setObjectName(QStringLiteral("orderDayKey"));
        head->addWidget(key, 1);
        head->addWidget(styled(Format::formatCurrency(group.total), QStringLiteral("font-weight: bold;"), m_list));
        column->addLayout(head);
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("orderDayCard"));
        // The selector names the card because the rows and dividers inside are QFrames too and
        // would otherwise take on its background and rounded corners.
        card->setStyleSheet(QStringLiteral("QFrame#orderDayCard { background: white; border-radius: 10px; }"));
        auto* rows = new QVBoxLayout(card);
        for (qsizetype i = 0; i < group.rows.size(); ++i) {
            // Dividers go between rows, not before the first: three rows get two lines.
            if (i > 0) {
                auto* line = new QFrame(card);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
                rows->addWidget(line);
            }
            buildRow(rows, group.rows[i], now);
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    // Deletes the previous list widget together with its rows and their captured entries. The new
    // widget gets its layout before this call, as QScrollArea needs it to size the content.
    scroll->setWidget(m_list);
    m_content->setCurrentWidget(m_listPage);
}

// Appends one order row to `into`, which must already be installed on a widget, because that
// widget becomes the row's parent. `now` is the time against which waiting and overdue are
// measured.
void QirOrderInfo::buildRow(QVBoxLayout* into, const OrderEntry& entry, const DateTime& now)
{
    QPointer<QirOrderInfo> self(this);
    // The entry is captured by value, since the list it comes from is local to rebuild() and gone
    // by the time of a tap.
    auto* row = new OrderRowFrame([self, entry] {
        if (self)
            self->showDetails(entry);
    }, into->parentWidget());
    AutomationHelper::withAutomationId(row, AutomationHelper::generateAutomationId(QStringLiteral("order_card"), QStringLiteral("item"), QStringLiteral("restaurant"), entry.id));
    row->setToolTip(QString());
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 8, 8, 8);
    auto* first = new QHBoxLayout;
    // The orange dot marks a cart that is still open, as opposed to a stored order.
    if (entry.isLiveCart)
        first->addWidget(styled(QStringLiteral("●"), QStringLiteral("color: #FF9800; font-size: 8px;"), row));
    auto* title = styled(QStringLiteral("Захиалга #") + entry.displayNo, QStringLiteral("font-weight: bold; font-size: 15px;"), row);
    title->setObjectName(QStringLiteral("orderRowTitle"));
    first->addWidget(title, 1);
    const OrderStatusLook look = orderStatusLook(entry.status);
    first->addWidget(styled(look.text, QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 2px 8px; }")
                                           .arg(QColor::fromRgba(look.colour).name(), tint(look.colour, 26), tint(look.colour, 77)),
                            row));
    first->addWidget(styled(Format::formatCurrency(entry.amount), QStringLiteral("font-weight: bold;"), row));
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->addWidget(styled(orderTypeText(entry.type), QStringLiteral("color: #616161;"), row));
    // The table badge needs both the dine-in type and a table name; another type shows no badge
    // even if the entry has a name.
    if (entry.type == QLatin1String("dine_in") && entry.tableName)
        second->addWidget(styled(*entry.tableName, QStringLiteral("QLabel { background: #EEEEEE; color: #616161; border-radius: 6px; padding: 1px 6px; }"), row));
    second->addStretch(1);
    second->addWidget(styled(QString::number(entry.itemCount) + QStringLiteral(" бараа"), QStringLiteral("color: #616161;"), row));
    auto* waiting = styled(QStringLiteral("◷ ") + waitingText(entry.waitingDuration(now)),
                           QStringLiteral("color: %1;").arg(QColor::fromRgba(isOverdue(entry, now) ? kOverdueColour : kWaitingColour).name()), row);
    waiting->setObjectName(QStringLiteral("orderRowWaiting"));
    second->addWidget(waiting);
    column->addLayout(second);
    if (entry.customerName && !entry.customerName->isEmpty())
        column->addWidget(styled(*entry.customerName, QStringLiteral("color: #616161;"), row));

    auto* actions = new QHBoxLayout;
    // Adds one button to the row's action line; fill and border are derived from the text colour,
    // at about 8 % and 25 % opacity.
    const auto action = [&](const QString& text, QRgb colour, const QString& name, std::function<void()> run) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(name);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 3px 10px; }")
                                  .arg(QColor::fromRgba(colour).name(), tint(colour, 20), tint(colour, 64)));
        connect(button, &QPushButton::clicked, this, std::move(run));
        actions->addWidget(button);
    };
    // Opening needs a table to select and an order that is still active. The details dialog
    // applies the same condition to its own open button. The returned task is dropped on purpose:
    // a QCoro task starts at once and runs on without it.
    if (entry.tableId && entry.status == QLatin1String("active"))
        action(QStringLiteral("Нээх"), 0xFF0080FF, QStringLiteral("orderOpen"), [this, entry] { QCoro::Task<> opening = openOrder(entry); });
    action(QStringLiteral("Хэвлэх"), 0xFF616161, QStringLiteral("orderPrint"), [this, entry] { printEntry(entry); });
    // confirmCancel() checks canCancel() again, so the rule also holds for calls that do not come
    // from this button.
    if (entry.canCancel())
        action(QStringLiteral("Цуцлах"), 0xFFEF5350, QStringLiteral("orderCancel"), [this, entry] { confirmCancel(entry); });
    actions->addStretch(1);
    column->addLayout(actions);
    into->addWidget(row);
}

// Selects the entry's table, then asks for the tab switch. The entry is taken by value so that the
// coroutine owns it: a rebuild during the wait may delete the row whose button held the original.
QCoro::Task<> QirOrderInfo::openOrder(OrderEntry entry)
{
    if (!entry.tableId)
        co_return;
    QPointer<QirOrderInfo> self(this);
    // Callers drop the task, so an exception leaving this coroutine would reach nobody. A failed
    // selection is logged here and skips the tab request.
    try {
        co_await m_scope.read(restaurantUiNotifierProvider).selectTable(*entry.tableId);
        // The screen may have been destroyed during the wait, and m_scope is reached through it.
        if (!self)
            co_return;
        m_scope.read(restaurantDesktopTabRequestProvider).request(RestaurantDesktopTabRequest{0, false, true});
    } catch (const std::exception& error) {
        logError(QStringLiteral("[QirOrderInfo] _openOrder error: ") + QString::fromUtf8(error.what()));
    }
}

// Has two forms. A stored order opens the full order dialog; an open cart, or an entry without an
// order, gets a short summary made from the entry's own fields. Without a dialog service nothing
// happens.
void QirOrderInfo::showDetails(const OrderEntry& entry)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    if (entry.order && !entry.isLiveCart) {
        zarv::RestaurantOrder record = RestaurantNotifier::convertToHiveOrder(*entry.order);
        // The record's table is looked up by key in the UI notifier. Without a key, or when the
        // table is not found, the record keeps what the conversion gave it.
        if (entry.order->tablePk)
            if (const TableHiveModelPtr table = m_scope.read(restaurantUiNotifierProvider).getTableByPk(*entry.order->tablePk))
                record.table = *table;
        QCoro::Task<std::optional<QVariant>> showing =
            dialogs->showDialogBox(new QirOrderInfoDialog(record), QStringLiteral("Захиалгын дэлгэрэнгүй"), {.handler = std::make_shared<DialogHandler>()});
        return;
    }
    auto* summary = new QWidget;
    summary->setObjectName(QStringLiteral("orderCartSummary"));
    auto* column = new QVBoxLayout(summary);
    column->addWidget(styled(QStringLiteral("Захиалга #") + entry.displayNo, QStringLiteral("font-weight: bold; font-size: 18px;"), summary));
    QList<QPair<QString, QString>> rows;
    if (entry.tableName)
        rows.append({QStringLiteral("Ширээ"), *entry.tableName});
    rows.append({QStringLiteral("Төлөв"), orderStatusLook(entry.status).text});
    rows.append({QStringLiteral("Төрөл"), orderTypeText(entry.type)});
    rows.append({QStringLiteral("Барааны тоо"), QString::number(entry.itemCount)});
    rows.append({QStringLiteral("Нийт дүн"), Format::formatCurrency(entry.amount)});
    rows.append({QStringLiteral("Захиалсан цаг"), Format::format(entry.time)});
    for (const auto& [label, value] : rows) {
        auto* line = new QHBoxLayout;
        auto* left = styled(label, QStringLiteral("color: #757575;"), summary);
        // A fixed width for the labels lines the values up in one column, as each line has its own
        // layout.
        left->setFixedWidth(110);
        line->addWidget(left);
        line->addWidget(new QLabel(value, summary), 1);
        column->addLayout(line);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Хаах"), summary);
    connect(close, &QPushButton::clicked, summary, [summary] { closeDialog(summary); });
    buttons->addWidget(close);
    if (entry.tableId && entry.status == QLatin1String("active")) {
        auto* open = new QPushButton(QStringLiteral("Нээх"), summary);
        // The summary is not a child of this screen and can still be open after the screen is
        // gone, so the handler goes through a guarded pointer.
        QPointer<QirOrderInfo> self(this);
        connect(open, &QPushButton::clicked, summary, [self, summary, entry] {
            closeDialog(summary);
            if (self)
                QCoro::Task<> opening = self->openOrder(entry);
        });
        buttons->addWidget(open);
    }
    column->addLayout(buttons);
    QCoro::Task<std::optional<QVariant>> showing = dialogs->showDialogBox(summary, QString(), {.handler = std::make_shared<DialogHandler>()});
}

// Asks first and does the work in onConfirm, so declining changes nothing. After a yes,
// cancelStoredOrder() gets the manager approval to use and its outcome decides what follows.
void QirOrderInfo::confirmCancel(const OrderEntry& entry)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || !entry.canCancel())
        return;
    QPointer<QirOrderInfo> self(this);
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Захиалга цуцлах");
    config.message = QStringLiteral("\"") + entry.displayNo + QStringLiteral("\" захиалгыг цуцлахдаа итгэлтэй байна уу?");
    config.confirmText = QStringLiteral("Цуцлах");
    config.cancelText = QStringLiteral("Үгүй");
    config.onConfirm = [self, entry] {
        if (!self)
            return;
        // The coroutine lambda captures nothing and takes its data as parameters. Parameters are
        // copied into the coroutine's frame, whereas captures stay in the lambda object, which is
        // destroyed at the end of this statement while the coroutine may still be waiting.
        [](QPointer<QirOrderInfo> screen, OrderEntry row) -> QCoro::Task<> {
            ProviderScope& scope = screen->m_scope;
            // Read before the wait, so the comparison below uses the table that was current when
            // the cancel was confirmed.
            const TableHiveModelPtr current = scope.read(restaurantUiNotifierProvider).state().currentTableModel;
            const OrderCancelOutcome outcome = co_await cancelStoredOrder(scope, row, screen->managerApproval);
            // The screen is tested first, as it may have gone during the wait. With an outcome
            // other than `cancelled`, the current table stays and no reload is made.
            if (!screen || outcome != OrderCancelOutcome::cancelled)
                co_return;
            // The current table is let go only when it is the cancelled order's own.
            if (row.tableId && current && current->pk == row.tableId)
                scope.read(restaurantUiNotifierProvider).popCurrentTable();
            screen->refreshOrders();
        }(self, entry);
    };
    QCoro::Task<std::optional<bool>> asking = dialogs->showConfirmationDialogBox(config);
}

void QirOrderInfo::printEntry(const OrderEntry& entry)
{
    // The message is optional: without a toast service the printing still goes ahead.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(QStringLiteral("Захиалга #") + entry.displayNo + QStringLiteral(" хэвлэж байна..."));
    // The row's lines go out as the bill form on the main printer, through the print dialog.
    auto copy = std::make_shared<TempCartModel>();
    copy->isService = true;
    copy->billNo = entry.displayNo;
    copy->tableId = entry.tableId;
    // A stored order brings its own lines and customer. An entry without one is looked up among
    // the open carts by id, so the print has the cart's lines as they are now, not as they were
    // when the row was drawn. If no cart has that id any more, the copy keeps its default items
    // and customer.
    if (entry.order) {
        copy->items = entry.order->items;
        copy->customer = entry.order->customer;
    } else {
        for (const CartRef& cart : m_scope.read(cartBHProvider).carts())
            if (cart && cart->id == entry.id) {
                copy->items = cart->items;
                copy->customer = cart->customer;
                break;
            }
    }
    showPrintDialog(copy, true, entry.tableName.value_or(QString()), false);
}

} // namespace zarv::restaurant
