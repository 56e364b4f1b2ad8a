/*
 * Shows the downloaded purchases by day, with a search, a detail view and the way into a new
 * entry. The first show starts a download; a changed list reaches the listener, which rebuilds the
 * rows and the detail. renderList() filters the days into m_groups and flattens them into
 * m_entries, from which buildMoreRows() makes widgets in batches. Tiles, selection and detail name
 * a purchase by its position in the notifier's list, so positions are worked out anew whenever
 * that list is replaced.
 */
#include "features/purchases/presentation/purchase_desktop_screen.h"

#include "features/purchases/presentation/purchase_add_desktop_screen.h"
#include "features/purchases/presentation/purchase_detail_desktop_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Goes into the automation ids made below; changing it changes those ids for whatever looks
// controls up by them.
const QString kScreen = QStringLiteral("purchase");

QString automationId(const char* name, const char* kind)
{
    return AutomationHelper::generateAutomationId(QString::fromLatin1(name), QString::fromLatin1(kind), kScreen);
}

/// A purchase's tile: taps anywhere on it.
class TileFrame : public QFrame {
public:
    TileFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed, so the rect test lets a user cancel
        // by dragging off the tile. The deferred call runs a copy of the handler, because the tap
        // may delete this tile together with m_onTap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // The list is rebuilt by the tap; the tile goes after its own event.
            QTimer::singleShot(0, this, [tap = m_onTap] { tap(); });
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Lines without a numeric quantity are skipped, and a purchase without lines gives 0: quantities
// of 2, none and 1.5 add up to 3.5.
double quantityOf(const PurchaseHiveModel& purchase)
{
    double sum = 0;
    for (const Value& line : purchase.lines.value_or(ValueList())) {
        const Value* qty = line.toMap().find(QStringLiteral("qty"));
        if (qty && qty->isNumber())
            sum += qty->toReal();
    }
    return sum;
}

// A missing amount counts as 0, both in the tile and in the sum of its day.
double amountOf(const std::optional<Number>& amount)
{
    return amount ? amount->toReal() : 0.0;
}

SplitListLook purchaseLook()
{
    // growsAsScrolled belongs with buildMoreRows(): a long list starts with part of its rows and
    // gets the others later.
    return {
        .mobileMargins = QMargins(12, 12, 12, 0),
        .desktopMargins = QMargins(12, 12, 12, 0),
        .spacing = 8,
        .divider = true,
        .rowMargins = QMargins(0, 4, 0, 8),
        .rowSpacing = 6,
        .listName = QStringLiteral("purchase_list"),
        .detailName = QStringLiteral("purchase_detail_pane"),
        .growsAsScrolled = true,
    };
}

} // namespace

PurchaseDesktopScreen::PurchaseDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent)
    : SplitListScreen(scope, purchaseLook(), std::move(onBack), parent), m_scope(scope),
      m_notifier(scope.read(purchaseNotifierProvider))
{
    setObjectName(QStringLiteral("purchase_desktop_screen"));
    auto* loading = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey,
                                    .caption = AppLocalizations().downloadingPurchase()},
                                   this);
    loading->setObjectName(QStringLiteral("purchase_loading"));
    setLoadingBlock(loading);
    // The listener below is called on changes alone, so a download already under way has to be
    // shown from here.
    showLoading(m_notifier.state().purchaseAddState == PurchaseWidgetState::loading);

    connect(searchText(), &TextController::changed, this, [this](const QString& text) {
        // Lower-cased once here, as matches() compares it with lower-cased texts.
        m_searchText = text.toLower();
        if (m_clear)
            m_clear->setVisible(!text.isEmpty());
        // The detail is left alone, so a selected purchase stays open even when the search hides
        // its tile.
        renderList();
    });
    // isSharedWith() compares the storage of two lists, not their content. renderList() keeps
    // copies that share storage with the state, so a state with the same lists is recognised at
    // once and the rows are not rebuilt for the busy flag.
    m_watch = m_notifier.listen(
        [this](const PurchaseState& state) {
            showLoading(state.purchaseAddState == PurchaseWidgetState::loading);
            // The busy flag alone changes nothing the list shows.
            if (m_positionsOf.isSharedWith(state.purchase) && m_renderedDates.isSharedWith(state.sortedDates))
                return;
            renderList();
            renderDetail();
        },
        Fire::onChange);
    afterFirstShow(this, [self = QPointer<PurchaseDesktopScreen>(this)] {
        if (self)
            startDetached(self->m_notifier.downloadPurchase(), QStringLiteral("[PurchaseDesktopScreen] the purchase list"));
    });
}

PurchaseDesktopScreen::~PurchaseDesktopScreen() = default;

void PurchaseDesktopScreen::fillBody()
{
    // renderDetail() sets this again where there is a detail pane; in a layout without one it
    // stays null.
    m_detail = nullptr;
    // One sheet for every tile of the list: the selected one is tinted with a bar at its left.
    const QColor primary(currentTheme().colorScheme.primary);
    // The tint depends on the "selected" property. Qt does not restyle a widget when such a
    // property changes later, so a new selection is shown by building new tiles, not by changing
    // old ones.
    listRows()->parentWidget()->setStyleSheet(
        QStringLiteral("QFrame#purchase_tile { background: white; border: 1px solid #EEEEEE; border-radius: 8px; }"
                       "QFrame#purchase_tile[selected=\"true\"] { background: %1; border: 1px solid %2;"
                       " border-left: 3px solid %3; }"
                       "QLabel#purchase_badge { background: %4; color: %3; border-radius: 18px; font-weight: 700; }")
            .arg(primary.lighter(185).name(), primary.lighter(150).name(), primary.name(), primary.lighter(170).name()));
    renderList();
    renderDetail();
}

QToolButton* PurchaseDesktopScreen::addButtonFor(QWidget* parent)
{
    auto* add = new QToolButton(parent);
    add->setIcon(kitIcon(KitIcon::add, MaterialColors::white));
    add->setIconSize(QSize(24, 24));
    add->setFixedSize(40, 40);
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; }")
                           .arg(QColor(currentTheme().colorScheme.primary).name()));
    // The two layouts use different ids, so automation can tell which of them it is working with.
    AutomationHelper::withAutomationId(add, isMobileLayout() ? automationId("add_purchase", "button")
                                                     : automationId("add_purchase_desktop", "button"));
    add->setToolTip(QStringLiteral("Нэмэх"));
    QPointer<PurchaseDesktopScreen> self(this);
    connect(add, &QToolButton::clicked, this, [self] {
        if (self)
            startDetached(self->openAddPurchase(), QStringLiteral("[PurchaseDesktopScreen] the entry dialog"));
    });
    return add;
}

void PurchaseDesktopScreen::buildHeader(QVBoxLayout* column, QWidget* panel)
{
    QPointer<PurchaseDesktopScreen> self(this);
    auto* header = new QHBoxLayout;
    // In the mobile layout this header adds no back button of its own.
    if (hasBack() && !isMobileLayout())
        header->addWidget(backButton(panel, automationId("back_button", "button")));
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(AppLocalizations().purchase(), panel);
    title->setProperty("qirTextRole", "titleLarge");
    title->setWordWrap(true); // a narrow list pane breaks it rather than cutting it
    AutomationHelper::withAutomationId(title, automationId("title", "text"));
    titles->addWidget(title);
    // Stays empty until renderList() writes the number of matching purchases.
    m_count = new QLabel(panel);
    m_count->setObjectName(QStringLiteral("purchase_count"));
    m_count->setProperty("qirTextRole", "bodySmall");
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    auto* refresh = new QToolButton(panel);
    refresh->setIcon(kitIcon(KitIcon::sync, MaterialColors::black));
    refresh->setIconSize(QSize(24, 24));
    refresh->setAutoRaise(true);
    AutomationHelper::withAutomationId(refresh, automationId("refresh_purchases", "button"));
    refresh->setToolTip(QStringLiteral("Шинэчлэх"));
    // Nothing is redrawn from here: the new list arrives through the listener, and a failed
    // download leaves the old one in place.
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (self)
            startDetached(self->m_notifier.downloadPurchase(), QStringLiteral("[PurchaseDesktopScreen] the purchase list"));
    });
    header->addWidget(refresh);
    QToolButton* add = addButtonFor(panel);
    setAddButton(add);
    // Both buttons lead to openAddPurchase(), which checks the rights itself, so the gate on the
    // desktop just decides what is shown.
    if (isMobileLayout())
        header->addWidget(add); // every user; the handler asks for a manager where needed
    else
        header->addWidget(new PermissionWidget(m_scope, add, nullptr, panel));
    column->addLayout(header);
}

QString PurchaseDesktopScreen::completeSearch(QirInputFieldSettings& settings)
{
    settings.borderType = BorderType::full;
    settings.suffixIcon = [this](QWidget* parent) -> QWidget* {
        auto* clear = new QToolButton(parent);
        clear->setIcon(kitIcon(KitIcon::close, MaterialColors::grey));
        clear->setAutoRaise(true);
        clear->setToolTip(QStringLiteral("Цэвэрлэх"));
        clear->setObjectName(QStringLiteral("purchase_search_clear"));
        // The field may be built while a search text is already there, so the first visibility
        // comes from the text; later changes are handled in the constructor.
        clear->setVisible(!searchText()->text().isEmpty());
        // Clears the controller the constructor listens to, so that the filter is reset along with
        // the field.
        connect(clear, &QToolButton::clicked, searchText(), &TextController::clear);
        m_clear = clear;
        return clear;
    };
    return automationId("search", "input");
}

// Formats the day on each call. renderList() calls matches() directly instead, so that a day's
// text is made once for its purchases.
bool PurchaseDesktopScreen::matchesSearch(const PurchaseHiveModel& purchase, const DateTime& day) const
{
    return matches(purchase, Format::date(day).toLower());
}

// `dayText` must already be lower-cased. One hit in the day, the customer name or the number is
// enough: the search "a1" finds a purchase numbered "A1-7".
bool PurchaseDesktopScreen::matches(const PurchaseHiveModel& purchase, const QString& dayText) const
{
    if (m_searchText.isEmpty())
        return true;
    return dayText.contains(m_searchText)
           || purchase.customerName.value_or(QString()).toLower().contains(m_searchText)
           || purchase.number.value_or(QString()).toLower().contains(m_searchText);
}

// Covers the filtered purchases whose rows are not built yet as well; their widget is still null.
QList<PurchaseDesktopScreen::GroupView> PurchaseDesktopScreen::groups() const
{
    QList<GroupView> views;
    for (const Group& group : m_groups) {
        GroupView view{.day = group.day, .sum = group.sum};
        for (int t = 0; t < group.purchases.size(); ++t) {
            TileView tile = tileView(*group.purchases.at(t), group.positions.at(t));
            tile.widget = group.widgets.at(t);
            view.tiles.append(tile);
        }
        views.append(view);
    }
    return views;
}

QString PurchaseDesktopScreen::countText() const
{
    return m_count ? m_count->text() : QString();
}

QString PurchaseDesktopScreen::emptyText() const
{
    return m_empty && m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

QWidget* PurchaseDesktopScreen::emptyAddButton() const
{
    return m_emptyAdd && m_emptyAdd->isVisibleTo(this) ? m_emptyAdd.data() : nullptr;
}

void PurchaseDesktopScreen::renderList()
{
    // A search text can change before the body exists; fillBody() renders the list once it does.
    if (!listRows())
        return;
    clearRows();
    // The groups point at row widgets and at purchases inside m_byDate, so they are dropped before
    // either is replaced.
    m_groups.clear();
    m_entries.clear();
    m_builtEntries = 0;
    m_empty = nullptr;
    m_emptyAdd = nullptr;
    const PurchaseState& state = m_notifier.state();
    // A tile's position is that of the first purchase of the list equal to it.
    if (!m_positionsOf.isSharedWith(state.purchase)) {
        // Once a list: each purchase's position (that of the first one equal to it), by day
        // in the order the days hold them.
        // Equal purchases share their pk and number: only those are compared whole.
        QHash<QString, QList<int>> sameKey;
        sameKey.reserve(state.purchase.size());
        m_dayPositions.clear();
        for (int i = 0; i < state.purchase.size(); ++i) {
            const PurchaseHiveModel& purchase = state.purchase.at(i);
            // The separator keeps the two parts apart: pk "1" with number "23" and pk "12" with
            // number "3" would otherwise share a key. The reference stays valid because nothing
            // else is inserted into the hash during this pass.
            QList<int>& candidates = sameKey[purchase.pk.value_or(QString()) + QChar(0x1F) + purchase.number.value_or(QString())];
            // Starts as the purchase's own index and moves back to an earlier equal one. For a
            // list A, B, A the positions are 0, 1, 0, so both tiles of A select the same entry.
            int position = i;
            for (const int earlier : candidates) {
                if (state.purchase.at(earlier) == purchase) {
                    position = earlier;
                    break;
                }
            }
            // Equal repeats are not added, so the candidates under one key differ from each other
            // and the search stays short.
            if (position == i)
                candidates.append(i);
            // Filled in list order, which is also the order within a day, so the k-th position
            // belongs to the k-th purchase of that day. This needs dayOf() to be the rule by which
            // the notifier groups.
            m_dayPositions[PurchaseNotifier::dayOf(purchase.date)].append(position);
        }
        // Remembers which list the positions belong to; a new search over the same list then skips
        // this whole step.
        m_positionsOf = state.purchase;
    }
    m_renderedDates = state.sortedDates;
    m_shownCount = 0;
    // The groups keep raw pointers to purchases in this map. Holding a copy here keeps them valid
    // when the notifier replaces its own map, and constFind() avoids detaching the copy.
    m_byDate = state.purchasesByDate;
    for (const DateTime& day : state.sortedDates) {
        const auto found = m_byDate.constFind(day);
        if (found == m_byDate.constEnd())
            continue;
        Group group;
        double sum = 0;
        // Formatted just while searching, since matches() accepts everything on an empty search
        // before it looks at the day.
        const QString dayText = m_searchText.isEmpty() ? QString() : Format::date(day).toLower();
        const QList<int> positions = m_dayPositions.value(day);
        const QList<PurchaseHiveModel>& ofTheDay = found.value();
        for (qsizetype k = 0; k < ofTheDay.size(); ++k) {
            const PurchaseHiveModel& purchase = ofTheDay.at(k);
            if (!matches(purchase, dayText))
                continue;
            // Sums what passed the filter: on a day with 1000 and 2500, a search that hits the
            // second shows 2500 in the header.
            sum += amountOf(purchase.totalAmount);
            group.purchases.append(&purchase);
            // If the day has fewer positions than purchases, indexOf() answers by the same rule,
            // the first equal purchase.
            group.positions.append(k < positions.size() ? positions.at(k) : int(state.purchase.indexOf(purchase)));
        }
        // A day without a hit gets no header either.
        if (group.purchases.isEmpty())
            continue;
        group.day = Format::formats(day);
        group.sum = QirUtils::currency(sum);
        // One empty slot for each tile; buildMoreRows() fills it when the tile is made.
        group.widgets.resize(group.purchases.size());
        // The group is appended further down, so the current size is the index it will get; -1
        // marks the day header. A first day with two purchases gives {0, -1}, {0, 0}, {0, 1}.
        m_entries.append({int(m_groups.size()), -1});
        for (int t = 0; t < group.purchases.size(); ++t)
            m_entries.append({int(m_groups.size()), t});
        m_shownCount += int(group.purchases.size());
        m_groups.append(group);
    }
    // Counts the matches, including those whose rows are still to be built.
    if (m_count)
        m_count->setText(QString::number(m_shownCount) + QStringLiteral(" гүйлгээ"));
    // The flag tells a search without hits from a list without purchases, which get different
    // texts.
    if (m_groups.isEmpty())
        addRow(buildEmptyState(!m_searchText.isEmpty()), 1);
    else
        buildMoreRows();
}

// Continues where m_builtEntries stopped and adds at most kRowBatch rows. It calls itself while
// the view wants more, and ends because m_builtEntries grows with each round. A batch may stop in
// the middle of a day, since a header is an entry like any tile.
void PurchaseDesktopScreen::buildMoreRows()
{
    if (!listRows())
        return;
    const int to = std::min<int>(int(m_entries.size()), m_builtEntries + kRowBatch);
    for (; m_builtEntries < to; ++m_builtEntries) {
        const Entry entry = m_entries.at(m_builtEntries);
        Group& group = m_groups[entry.group];
        QWidget* widget = nullptr;
        if (entry.tile < 0) {
            widget = buildDayHeader(group);
        } else {
            widget = buildTile(tileView(*group.purchases.at(entry.tile), group.positions.at(entry.tile)));
            group.widgets[entry.tile] = widget;
        }
        addRow(widget);
    }
    // Rows enough to fill the list's view (a tall window) and a little more.
    if (m_builtEntries < m_entries.size() && listWantsRows())
        buildMoreRows();
}

QWidget* PurchaseDesktopScreen::buildDayHeader(const Group& group)
{
    auto* head = new QWidget;
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(4, 8, 4, 2);
    auto* dayLabel = new QLabel(group.day, head);
    dayLabel->setProperty("qirTextRole", "titleSmall");
    line->addWidget(dayLabel);
    // The line takes the free width and so pushes the day's sum to the right edge.
    auto* rule = new QFrame(head);
    rule->setFrameShape(QFrame::HLine);
    line->addWidget(rule, 1);
    auto* sumLabel = new QLabel(group.sum, head);
    sumLabel->setProperty("qirTextRole", "titleSmall");
    line->addWidget(sumLabel);
    return head;
}

PurchaseDesktopScreen::TileView PurchaseDesktopScreen::tileView(const PurchaseHiveModel& purchase, int position) const
{
    TileView view;
    // The name is trimmed first, so one made of spaces counts as missing. " bat " gives the name
    // "bat" and the badge "B"; a missing one gives "-" and "#".
    const QString name = purchase.customerName.value_or(QString()).trimmed();
    view.position = position;
    view.badge = name.isEmpty() ? QStringLiteral("#") : name.left(1).toUpper();
    view.name = name.isEmpty() ? QStringLiteral("-") : name;
    view.number = QStringLiteral("#") + (purchase.number ? *purchase.number : QStringLiteral("-"));
    view.amount = QirUtils::currency(amountOf(purchase.totalAmount));
    view.quantity = QirUtils::quantity(quantityOf(purchase)) + QStringLiteral("ш");
    // Compared by position, so equal purchases light up together. The mobile layout marks none,
    // because a tap there opens a form instead of selecting.
    view.highlighted = !isMobileLayout() && position == m_selected;
    return view;
}

QWidget* PurchaseDesktopScreen::buildTile(const TileView& view)
{
    QPointer<PurchaseDesktopScreen> self(this);
    // Copied for the handler, which runs long after `view` is gone.
    const int position = view.position;
    auto* tile = new TileFrame(
        [self, position] {
            if (self)
                self->onTileTap(position);
        },
        nullptr);
    tile->setObjectName(QStringLiteral("purchase_tile"));
    // Set while the tile is being built, before it joins the list whose sheet reads it.
    tile->setProperty("selected", view.highlighted);

    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    auto* badge = new QLabel(view.badge, tile);
    badge->setObjectName(QStringLiteral("purchase_badge"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    // The name and the number give way in a narrow list (cut with an ellipsis, the whole name
    // in the tip); the amount and the quantity at the right are always whole.
    auto* texts = new QVBoxLayout;
    auto* nameLabel = new OneLineLabel(view.name, tile);
    nameLabel->setProperty("qirTextRole", "titleSmall");
    // Keeps a name that looks like markup from being rendered as rich text.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setToolTip(view.name);
    texts->addWidget(nameLabel);
    auto* numberLabel = new OneLineLabel(view.number, tile);
    numberLabel->setProperty("qirTextRole", "bodySmall");
    texts->addWidget(numberLabel);
    row->addLayout(texts, 1);
    auto* figures = new QVBoxLayout;
    auto* amount = new QLabel(view.amount, tile);
    amount->setProperty("qirTextRole", "titleSmall");
    amount->setAlignment(Qt::AlignRight);
    figures->addWidget(amount);
    auto* quantity = new QLabel(view.quantity, tile);
    quantity->setProperty("qirTextRole", "bodySmall");
    quantity->setAlignment(Qt::AlignRight);
    figures->addWidget(quantity);
    row->addLayout(figures);
    return tile;
}

QWidget* PurchaseDesktopScreen::buildEmptyState(bool searching)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("purchase_empty"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(kitIconLabel(searching ? KitIcon::search : KitIcon::note, MaterialColors::grey, 48, box), 0, Qt::AlignHCenter);
    m_empty = new QLabel(searching ? emptySearchText() : emptyListText(), box);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    // Offers a new entry just when there are no purchases at all; after a search without hits it
    // would not help.
    if (!searching) {
        QPointer<PurchaseDesktopScreen> self(this);
        auto* add = new QirDynamicButton({.height = 44,
                                          .label = entryTitle(),
                                          .onTap =
                                              [self] {
                                                  if (self)
                                                      startDetached(self->openAddPurchase(),
                                                                    QStringLiteral("[PurchaseDesktopScreen] the entry dialog"));
                                              },
                                          .leadingIcon = KitIcon::add,
                                          .buttonStyle = QirButtonStyle::main},
                                         box);
        m_emptyAdd = add;
        column->addWidget(new PermissionWidget(m_scope, add, nullptr, box), 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

void PurchaseDesktopScreen::renderDetail()
{
    if (!detailPane())
        return;
    clearDetail();
    const QList<PurchaseHiveModel>& purchases = m_notifier.state().purchase;
    std::optional<PurchaseHiveModel> shown;
    // The selection may lie past the end of a reloaded, shorter list. The pane is then built
    // without a purchase, as it is before anything is selected.
    if (m_selected >= 0 && m_selected < purchases.size())
        shown = purchases.at(m_selected);
    m_detail = new PurchaseDetailDesktopScreen(shown, PurchaseDetailDesktopScreen::Layout::wide, detailPane());
    addToDetail(m_detail);
}

void PurchaseDesktopScreen::onTileTap(int position)
{
    const QList<PurchaseHiveModel>& purchases = m_notifier.state().purchase;
    // The tap is delivered later through a timer and carries the position from when the tile was
    // built, so it is checked against the current list.
    if (position < 0 || position >= purchases.size())
        return;
    if (!isMobileLayout()) {
        // Set before both renders, which read it for the highlight and for the detail.
        // renderList() deletes the tapped tile, hence the deferred tap in TileFrame.
        m_selected = position;
        renderList();
        renderDetail();
        return;
    }
    // The form gets a purchase of its own, so a reload behind the open form does not touch what it
    // shows.
    const PurchaseHiveModel purchase = purchases.at(position);
    openForm(new PurchaseDetailDesktopScreen(purchase, PurchaseDetailDesktopScreen::Layout::narrow), purchase.number.value_or(QString()),
             FormFrame::fullScreen);
}

QCoro::Task<> PurchaseDesktopScreen::openAddPurchase()
{
    QPointer<PurchaseDesktopScreen> self(this);
    ProviderScope& scope = m_scope;
    // The layout is read before the wait, so the form opens in the frame that fitted at the tap.
    const bool mobile = isMobileLayout();
    // Whoever is not signed in as a manager needs a manager's approval first. A refusal, or the
    // screen closing during the question, ends the call without opening anything.
    if (!PermissionWidget::signedInIsManager(scope)) {
        auto asking = showManagerAuthDialog();
        const bool approved = co_await asking;
        if (!self || !approved)
            co_return;
    }
    // The form and the dialog around it must get the same handler: the form registers its save and
    // close actions there, and the dialog takes them from it.
    auto handler = std::make_shared<DialogHandler>();
    openForm(new PurchaseAddDesktopScreen(scope, handler), entryTitle(), mobile ? FormFrame::fullScreen : FormFrame::card,
             {.handler = handler});
}

} // namespace zarv
