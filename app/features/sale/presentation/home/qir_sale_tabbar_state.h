#pragma once

#include "foundation/records/catalogue/favourite_item_tab_model.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QWidget;

namespace zarv {

class ProviderScope;
class QirLibraryView;

/// One tab of the library strip: its label and its id (the id is also its position).
struct TabConfig {
    QString label;
    qint64 id = 0;
    bool operator==(const TabConfig&) const = default;
};

/// The selection of a tab strip: how many tabs it has and which one is selected. animateTo
/// selects at once and keeps indexIsChanging() true while the strip's slide runs.
class QirTabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;

    explicit QirTabController(int length, int initialIndex = 0, QObject* parent = nullptr);

    int length() const { return m_length; }
    int index() const { return m_index; }
    bool indexIsChanging() const { return m_changing; }
    /// Selects `index` (kept inside the tabs) without a slide.
    void setIndex(int index);
    /// Selects `index` with a slide; the same index changes nothing.
    void animateTo(int index);

Q_SIGNALS:
    void changed();

private:
    int m_length;
    int m_index;
    bool m_changing = false;
};

/// The library tabs of the sale screen: the favourite pages kept in memory between the
/// "FAVOURITE_ITEM" box and the favourite views, the selected tab, the favourites editing
/// mode and its save. One per process; the template wrapper exposes it to the screens.
/// Every change that the views show emits changed(). UI thread only.
class QirSaleTabbarState : public QObject {
    Q_OBJECT
public:
    /// The favourite pages in display order, each under its key (its tab id).
    using FavouriteMap = QList<QPair<qint64, FavouriteItemTabModel>>;

    static constexpr const char* kDefaultSavedName = "Миний тохиргоо";
    static constexpr std::chrono::milliseconds kSidebarReturnDelay{500};

    static QirSaleTabbarState& instance();

    /// The sale home now shown: through it the state reaches the sidebar page of `scope`,
    /// and it tells whether the home is still shown.
    void attachHome(QWidget* home, ProviderScope* scope);
    bool homeMounted() const { return !m_home.isNull(); }

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int position);
    bool editFavourite() const { return m_editFavourite; }
    /// Stores the flag and turns the checkout sidebar to its confirmation page.
    void setEditfavourite(bool flag);

    QirTabController* tabController() const { return m_tabController; }
    /// The controller of the strip now in use; while the home is shown its every change
    /// notifies this state's listeners.
    void setTabController(QirTabController* controller);

    /// The library view of the first tab (null while none is shown).
    void setLibraryView(QirLibraryView* view);
    QirLibraryView* libraryView() const;
    /// F6: the library returns to the tab strip and focuses its search field; then notifies.
    void requestFocusSearchItem();

    const FavouriteMap& favourites() const { return m_favourites; }
    /// The page under `key`, or null.
    const FavouriteItemTabModel* favourite(qint64 key) const;

    /// Puts the empty page (id, name) under id; does not notify.
    void addFavouriteTab(const QString& name, qint64 id);
    /// Renames the page under `key`, keeping its entries (a page without a list when none).
    void changeName(const QString& name, qint64 key);
    /// Files `item` on the page of the current index (creating it under `name` when absent).
    void addTempFavouriteItem(const QString& name, const FavouriteItemModel& item);
    /// Removes every entry of page `tabKey` in `slot`.
    void removeTempFavouriteItem(qint64 tabKey, qint64 slot);
    void clearAllItems();

    /// Puts the stored pages of the core controller's favourite callback into the map,
    /// each under its tab id, replacing a page with the same id in place. Nothing stored:
    /// nothing changes.
    QCoro::Task<> loadItems();
    /// "Хадгалах": ends editing, drops the pages without entries and numbers the others from
    /// 1, publishes them with "addToFavouriteProduct", and 500 ms later (when the home is
    /// still shown) turns the sidebar back to checkout.
    QCoro::Task<> onConfirmSidebar();

    /// The pages with entries, in order, renumbered from 1 with their names: a name holding
    /// "Миний тохиргоо" becomes the default name of its new position.
    static FavouriteMap filterAndReindexTabs(const FavouriteMap& tabs);
    /// "Миний тохиргоо" for position 0, "Миний тохиргоо <i>" after.
    static QString defaultSavedName(int position);

    /// Back to the state of a fresh start (tests).
    void resetForTest();

Q_SIGNALS:
    void changed();

private:
    QirSaleTabbarState() = default;
    void put(qint64 key, FavouriteItemTabModel tab);
    void showSidebarPage(bool confirmation);
    void notifyListeners() { Q_EMIT changed(); }

    QPointer<QWidget> m_home;
    ProviderScope* m_scope = nullptr;
    QPointer<QirTabController> m_tabController;
    QMetaObject::Connection m_controllerConnection;
    QPointer<QirLibraryView> m_libraryView;
    int m_currentIndex = 0;
    bool m_editFavourite = false;
    FavouriteMap m_favourites;
};

} // namespace zarv
