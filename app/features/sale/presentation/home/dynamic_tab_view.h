#pragma once

#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "features/sale/presentation/qir_library_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace zarv {

class ProviderScope;
class QirFavouriteView;
class QirMainTabbar;

/// The library tabs of the sale home: the bar over the pages, the library view as the
/// first page and one favourite page per favourite tab of the tab state. After every change
/// of the state it derives the tabs it should show ("Бүх бараа", then the favourite pages,
/// or the default "Миний бараа" page when there are none) and, when they differ from those
/// shown, replaces them after the current turn of the event loop with a new controller. The
/// strip is redrawn after the turn of a change; one built since the change stands.
class DynamicTabView : public QWidget {
    Q_OBJECT
public:
    DynamicTabView(ProviderScope& scope, QirLibraryNavigation navigation, QWidget* parent = nullptr);
    ~DynamicTabView() override;

    /// The tabs the state asks for; files the default page in the state when it has none.
    static QList<TabConfig> wantedTabs(QirSaleTabbarState& state);
    /// Whether `shown` still stands for `wanted` (same length, each shown tab among them).
    static bool sameTabs(const QList<TabConfig>& shown, const QList<TabConfig>& wanted);

    const QList<TabConfig>& shownTabs() const { return m_shown; }
    QirTabController* controller() const { return m_controller; }
    QirMainTabbar* tabbar() const { return m_bar; }
    QirLibraryView* libraryView() const { return m_library; }
    /// The favourite page at `position` (1 or more), or null.
    QirFavouriteView* favouritePage(int position) const;
    /// The page shown now.
    QWidget* currentPage() const;

    /// A tap on tab `position` (see the rename rule in the class's source).
    void onTabTap(int position);
    /// "Хуудас нэмэх".
    void addPage();

private:
    void onStateChanged();
    void replaceTabs(const QList<TabConfig>& tabs);
    void useController(QirTabController* controller);
    void scheduleBarRebuild();
    void rebuildBar();
    void rebuildPages();
    void showSelectedPage();

    ProviderScope& m_scope;
    QList<TabConfig> m_shown;
    QPointer<QirTabController> m_controller;
    QVBoxLayout* m_column = nullptr;
    QirMainTabbar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QirLibraryView* m_library = nullptr;
    QList<QirFavouriteView*> m_favouritePages;
    bool m_replaceScheduled = false;
    bool m_barScheduled = false;
};

} // namespace zarv
