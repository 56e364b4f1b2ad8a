/*
 * Keeps the tab strip, the page stack and the shared tab state in step: the library at position 0
 * and one favourite page for each further tab. A change of the state enters at onStateChanged,
 * which compares the wanted tabs with the shown ones and defers a replacement and the strip's
 * rebuild to the event loop. A plain tap goes to the state, while a change of the controller's
 * index turns the stack and is copied back to the state. When the tabs change, m_shown and the
 * controller must be set before the pages are rebuilt.
 */
#include "features/sale/presentation/home/dynamic_tab_view.h"

#include "features/sale/presentation/favourites/qir_favourite_name_change_view.h"
#include "features/sale/presentation/favourites/qir_favourite_view.h"
#include "features/sale/presentation/home/qir_main_tabbar.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

DynamicTabView::DynamicTabView(ProviderScope& scope, QirLibraryNavigation navigation, QWidget* parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("dynamicTabView"));
    const AppLocalizations texts;
    m_shown = {{texts.library(), 0}, {texts.favourites(), 1}};

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_library = new QirLibraryView(scope, std::move(navigation), m_pages);
    m_pages->addWidget(m_library);
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    state.setLibraryView(m_library);

    useController(new QirTabController(int(m_shown.size()), 0, this));
    rebuildPages();
    m_column->addWidget(m_pages, 1);

    connect(&state, &QirSaleTabbarState::changed, this, &DynamicTabView::onStateChanged);
    QTimer::singleShot(0, this, [self = QPointer<DynamicTabView>(this)] {
        if (self)
            startDetached(QirSaleTabbarState::instance().loadItems(), QStringLiteral("favourite pages"));
    });
    // The state may have held other tabs than the two assumed above before the connection was
    // made, so the first comparison is made by hand.
    onStateChanged();
    // The strip of the state as it stands now; the rebuild scheduled meanwhile is dropped
    // unless the state changes again before it runs.
    rebuildBar();
}

DynamicTabView::~DynamicTabView()
{
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    // Clears only what is still this view's own, so a successor that has already registered itself
    // in the state is left alone.
    if (state.tabController() == m_controller)
        state.setTabController(nullptr);
    if (state.libraryView() == m_library)
        state.setLibraryView(nullptr);
}

// More than a query: with no favourites in the state it also files the default page there under 1.
// The result therefore has at least two tabs, and the clamp in replaceTabs needs a list that is
// not empty.
QList<TabConfig> DynamicTabView::wantedTabs(QirSaleTabbarState& state)
{
    const AppLocalizations texts;
    QList<TabConfig> wanted{{texts.library(), 0}};
    if (state.favourites().isEmpty()) {
        state.addFavouriteTab(texts.favourites(), 1);
        wanted.append({texts.favourites(), 1});
        return wanted;
    }
    for (const auto& entry : state.favourites())
        wanted.append({entry.second.tabName.value_or(QString()), entry.second.tabId.value_or(0)});
    return wanted;
}

// Order is not compared: the same tabs in another order count as equal and cause no replacement.
bool DynamicTabView::sameTabs(const QList<TabConfig>& shown, const QList<TabConfig>& wanted)
{
    if (shown.size() != wanted.size())
        return false;
    return std::all_of(shown.cbegin(), shown.cend(),
                       [&wanted](const TabConfig& tab) { return wanted.contains(tab); });
}

void DynamicTabView::onStateChanged()
{
    const QList<TabConfig> wanted = wantedTabs(QirSaleTabbarState::instance());
    if (!sameTabs(m_shown, wanted) && !m_replaceScheduled) {
        m_replaceScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_replaceScheduled = false;
            // Asked again because the state may have moved on, or back to the shown tabs, since
            // the timer was set.
            const QList<TabConfig> now = wantedTabs(QirSaleTabbarState::instance());
            if (!sameTabs(m_shown, now))
                replaceTabs(now);
        });
    }
    scheduleBarRebuild();
}

void DynamicTabView::replaceTabs(const QList<TabConfig>& tabs)
{
    m_shown = tabs;
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    // The cashier stays on the tab at the same position when it still exists.
    const int keep = std::clamp(m_controller ? m_controller->index() : 0, 0, int(m_shown.size()) - 1);
    // With the last of 4 tabs selected (index 3) and 2 tabs left, keep becomes 1.
    useController(new QirTabController(int(m_shown.size()), keep, this));
    rebuildPages();
    if (state.currentIndex() != keep)
        state.setCurrentIndex(keep);
    scheduleBarRebuild();
}

void DynamicTabView::useController(QirTabController* controller)
{
    if (m_controller)
        m_controller->deleteLater();
    m_controller = controller;
    QirSaleTabbarState::instance().setTabController(controller);
    connect(controller, &QirTabController::changed, this, [this, controller] {
        // A replaced controller lives until the event loop deletes it; its late signals must not
        // turn the pages.
        if (controller != m_controller)
            return;
        showSelectedPage();
        QirSaleTabbarState& state = QirSaleTabbarState::instance();
        // Written only on a difference, so an index that came from the state is not sent back to
        // it.
        if (state.currentIndex() != controller->index())
            state.setCurrentIndex(controller->index());
    });
}

void DynamicTabView::scheduleBarRebuild()
{
    if (m_barScheduled)
        return;
    m_barScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_barScheduled)
            rebuildBar();
    });
}

void DynamicTabView::rebuildBar()
{
    m_barScheduled = false;
    QirMainTabbar* old = m_bar;
    m_bar = new QirMainTabbar(
        m_shown, m_controller, QirSaleTabbarState::instance().editFavourite(),
        [self = QPointer<DynamicTabView>(this)](int position) {
            if (self)
                self->onTabTap(position);
        },
        [self = QPointer<DynamicTabView>(this)] {
            if (self)
                self->addPage();
        },
        this);
    if (old) {
        delete m_column->replaceWidget(old, m_bar); // the layout hands its old item over
        old->hide();
        old->deleteLater();
    } else {
        m_column->insertWidget(0, m_bar);
    }
}

// The library page stays in place at index 0. Favourite pages are added in strip order, so the
// stack index equals the tab position. removeWidget does not delete a page, hence the deleteLater.
void DynamicTabView::rebuildPages()
{
    for (QirFavouriteView* page : std::as_const(m_favouritePages)) {
        m_pages->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    m_favouritePages.clear();
    for (int i = 1; i < m_shown.size(); ++i) {
        auto* page = new QirFavouriteView(i, m_shown[i].label, [] { QirSaleTabbarState::instance().setEditfavourite(true); },
                                          m_pages);
        m_pages->addWidget(page);
        m_favouritePages.append(page);
    }
    showSelectedPage();
}

void DynamicTabView::showSelectedPage()
{
    const int index = m_controller ? m_controller->index() : 0;
    // A new controller may point at a page that is not built yet; the stack then stays as it is
    // until rebuildPages calls this at its end.
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

QirFavouriteView* DynamicTabView::favouritePage(int position) const
{
    return position >= 1 && position <= m_favouritePages.size() ? m_favouritePages[position - 1] : nullptr;
}

QWidget* DynamicTabView::currentPage() const
{
    return m_pages->currentWidget();
}

void DynamicTabView::onTabTap(int position)
{
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    // In edit mode a tap on the favourite tab that was already selected renames it.
    if (state.editFavourite() && m_controller && m_controller->index() != 0 && m_controller->index() == position &&
        !m_controller->indexIsChanging()) {
        if (const auto dialogs = getIt.find<DialogService>()) {
            const AppLocalizations texts;
            startDetached(dialogs->showDialogBox(new QirFavouriteNameChangeView(position), texts.rename()),
                          QStringLiteral("favourite rename"));
        }
        return;
    }
    state.setCurrentIndex(position);
}

// With the library and one favourite shown, n is 2: the new page gets the number 1 in its label,
// the id 2 and position 2, and is selected. m_shown grows before the state is told, so a change
// signalled from that call is compared with a list that already holds the new tab.
void DynamicTabView::addPage()
{
    const AppLocalizations texts;
    const int n = int(m_shown.size());
    const QString label = texts.favourites() + QLatin1Char(' ') + QString::number(n - 1);
    m_shown.append({label, n});
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    state.addFavouriteTab(label, n);
    useController(new QirTabController(n + 1, n, this));
    rebuildPages();
    state.setCurrentIndex(n);
}

} // namespace zarv
