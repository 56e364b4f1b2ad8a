/*
 * Holds the selection of a tab strip and the process-wide state behind the favourite pages. The
 * pages are an ordered list of key and page pairs; loading and renaming go through one
 * replace-or-append helper, and listeners learn of changes through changed(). Confirming runs in a
 * fixed order: leave editing, compact and renumber the pages, publish them, wait, then turn the
 * sidebar back. The sidebar is reached only after attachHome has supplied both a home and a scope.
 * Both coroutines check after their wait that it is still right to touch the state.
 */
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"

#include "features/sale/domain/qir_sidebar_provider.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/qir_library_view.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "utilities/clock.h"

#include <algorithm>

namespace zarv {

// ---- Tab controller --------------------------------------------------------------------------

QirTabController::QirTabController(int length, int initialIndex, QObject* parent)
    : QObject(parent), m_length(std::max(length, 1)), m_index(std::clamp(initialIndex, 0, m_length - 1))
{}

void QirTabController::setIndex(int index)
{
    // Clamping comes before the comparison, so on a strip of three tabs with tab 2 selected,
    // setIndex(9) becomes 2 and emits nothing.
    index = std::clamp(index, 0, m_length - 1);
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT changed();
}

void QirTabController::animateTo(int index)
{
    index = std::clamp(index, 0, m_length - 1);
    if (index == m_index)
        return;
    // Raised before the first changed(), so listeners that read indexIsChanging() there already
    // see the slide; the second changed() tells them the flag has been cleared.
    m_changing = true;
    m_index = index;
    Q_EMIT changed();
    ClockTimer* slide = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    // With the controller as the connection's context, the lambda cannot run on a controller
    // destroyed in mid-slide.
    connect(slide, &ClockTimer::timeout, this, [this, slide] {
        slide->deleteLater();
        m_changing = false;
        Q_EMIT changed();
    });
    slide->start(std::chrono::milliseconds(kAnimationMs));
}

// ---- Tab state -------------------------------------------------------------------------------

QirSaleTabbarState& QirSaleTabbarState::instance()
{
    // Allocated on first use and never deleted, so its destructor does not run among the other
    // statics at exit.
    static QirSaleTabbarState* state = new QirSaleTabbarState;
    return *state;
}

void QirSaleTabbarState::attachHome(QWidget* home, ProviderScope* scope)
{
    m_home = home;
    m_scope = scope;
}

void QirSaleTabbarState::setCurrentIndex(int position)
{
    m_currentIndex = position;
    notifyListeners();
}

void QirSaleTabbarState::showSidebarPage(bool confirmation)
{
    // m_home is a QPointer and turns null when the widget is destroyed, but m_scope is a plain
    // pointer: the scope has to live at least as long as the home.
    if (!m_home || !m_scope)
        return;
    m_scope->read(qirSidebarProvider)
        .showSidebar(confirmation ? QirMainSideBarType::confirmation : QirMainSideBarType::checkout);
}

void QirSaleTabbarState::setEditfavourite(bool flag)
{
    m_editFavourite = flag;
    // Editing and the save's own first step both show the confirmation page; the save turns
    // the sidebar back to checkout once it has published.
    showSidebarPage(true);
    notifyListeners();
}

void QirSaleTabbarState::setTabController(QirTabController* controller)
{
    // Cutting the old link first stops a replaced controller from notifying. The new link is made
    // only when a home is attached, so attachHome has to come before this call; with the home as
    // context, the link ends when that widget is destroyed.
    QObject::disconnect(m_controllerConnection);
    m_tabController = controller;
    if (controller && m_home)
        m_controllerConnection = connect(controller, &QirTabController::changed, m_home, [this] { notifyListeners(); });
}

void QirSaleTabbarState::setLibraryView(QirLibraryView* view)
{
    m_libraryView = view;
}

QirLibraryView* QirSaleTabbarState::libraryView() const
{
    return m_libraryView;
}

void QirSaleTabbarState::requestFocusSearchItem()
{
    if (m_libraryView)
        m_libraryView->callFocus();
    notifyListeners();
}

const FavouriteItemTabModel* QirSaleTabbarState::favourite(qint64 key) const
{
    for (const auto& [k, tab] : m_favourites)
        if (k == key)
            return &tab;
    return nullptr;
}

// A known key keeps its place in the display order and a new one goes last. Nothing is emitted
// here, which lets loadItems put many pages and notify once.
void QirSaleTabbarState::put(qint64 key, FavouriteItemTabModel tab)
{
    for (auto& entry : m_favourites) {
        if (entry.first == key) {
            entry.second = std::move(tab);
            return;
        }
    }
    m_favourites.append({key, std::move(tab)});
}

void QirSaleTabbarState::addFavouriteTab(const QString& name, qint64 id)
{
    put(id, FavouriteItemTabModel{id, name, QList<FavouriteItemModel>()});
}

void QirSaleTabbarState::changeName(const QString& name, qint64 key)
{
    const FavouriteItemTabModel* current = favourite(key);
    // `current` points into the list that put() changes; its entries are copied into the new page
    // before put() overwrites the old one.
    put(key, FavouriteItemTabModel{key, name, current ? current->models : std::nullopt});
    notifyListeners();
}

void QirSaleTabbarState::addTempFavouriteItem(const QString& name, const FavouriteItemModel& item)
{
    const qint64 key = m_currentIndex;
    bool found = false;
    for (auto& [k, tab] : m_favourites) {
        if (k != key)
            continue;
        found = true;
        if (tab.models)
            tab.models->append(item);
        break;
    }
    if (!found)
        put(key, FavouriteItemTabModel{key, name, QList<FavouriteItemModel>{item}});
    notifyListeners();
}

void QirSaleTabbarState::removeTempFavouriteItem(qint64 tabKey, qint64 slot)
{
    for (auto& [k, tab] : m_favourites) {
        if (k == tabKey && tab.models) {
            // The page itself stays even when its last entry goes; filterAndReindexTabs leaves it
            // out at the next confirm.
            tab.models->removeIf([slot](const FavouriteItemModel& entry) { return entry.index == slot; });
            break;
        }
    }
    notifyListeners();
}

void QirSaleTabbarState::clearAllItems()
{
    m_favourites.clear();
    notifyListeners();
}

QCoro::Task<> QirSaleTabbarState::loadItems()
{
    const Alive alive(this);
    const ControllerCore::SyncFavouriteItemTabs loader = ControllerCore::instance().favouriteItemTabs();
    if (!loader)
        co_return;
    QList<FavouriteItemTabModel> stored;
    try {
        stored = co_await loader();
        if (!alive)
            co_return;
    } catch (const std::exception& e) {
        // A failing loader is only logged, and the pages in memory stay as they were.
        logError(QStringLiteral("[QirSaleTabbarState] loading the favourite pages failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (stored.isEmpty())
        co_return;
    for (const FavouriteItemTabModel& tab : stored)
        put(tab.tabId.value_or(0), FavouriteItemTabModel{tab.tabId.value_or(0), tab.tabName, tab.models});
    notifyListeners();
}

QString QirSaleTabbarState::defaultSavedName(int position)
{
    const QString base = QString::fromUtf8(kDefaultSavedName);
    return position == 0 ? base : base + QLatin1Char(' ') + QString::number(position);
}

// With keys 1, 2 and 3 where page 2 is empty, the third page comes out at position 1 under id 2.
// If its name holds the default name it becomes "Миний тохиргоо 1", since the name counts from
// position 0 while the id counts from 1; other names are kept.
QirSaleTabbarState::FavouriteMap QirSaleTabbarState::filterAndReindexTabs(const FavouriteMap& tabs)
{
    FavouriteMap kept;
    int position = 0;
    for (const auto& [key, tab] : tabs) {
        Q_UNUSED(key);
        if (!tab.models || tab.models->isEmpty())
            continue;
        const QString own = tab.tabName.value_or(QString());
        const QString name = own.contains(QString::fromUtf8(kDefaultSavedName)) ? defaultSavedName(position) : own;
        const qint64 id = position + 1;
        kept.append({id, FavouriteItemTabModel{id, name, tab.models}});
        ++position;
    }
    return kept;
}

QCoro::Task<> QirSaleTabbarState::onConfirmSidebar()
{
    const Alive alive(this);
    setEditfavourite(false);
    // The filtered list replaces the one in memory before publishing, so the published pages and
    // the keys held here agree.
    m_favourites = filterAndReindexTabs(m_favourites);
    QList<FavouriteItemTabModel> tabs;
    for (const auto& entry : std::as_const(m_favourites))
        tabs.append(entry.second);
    QirTemplateCommands::addToFavouriteProduct(tabs);
    co_await sleepFor(kSidebarReturnDelay);
    if (!alive)
        co_return;
    // showSidebarPage checks the home too; returning here also skips the notification once the
    // home has gone during the delay.
    if (!m_home)
        co_return;
    showSidebarPage(false);
    notifyListeners();
}

void QirSaleTabbarState::resetForTest()
{
    // The connection goes before the pointers are cleared, so a controller that outlives the reset
    // no longer notifies. The reset itself emits nothing.
    QObject::disconnect(m_controllerConnection);
    m_home = nullptr;
    m_scope = nullptr;
    m_tabController = nullptr;
    m_libraryView = nullptr;
    m_currentIndex = 0;
    m_editFavourite = false;
    m_favourites.clear();
}

} // namespace zarv
