#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <optional>
#include <tuple>

class QGridLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace zarv {

class ClockTimer;
class ProductTile;
class ProviderScope;
class SaleService;
class TextController;

/// The product grid of the library: the current query's catalogue as pages of 20, drawn as
/// a grid of tiles or a list of rows, with a page indicator (first, previous, dots, "n / N",
/// next, last) under the pages.
///
/// Pages come from the sale state's item loader and are kept in a cache of at most 5
/// pages around the page on screen; every query starts with pages 0 to 2 and every page
/// change fetches its neighbours. A tap adds one unit to the selected cart. A barcode
/// search that finds exactly one item on page 0 adds it by itself and resets the library
/// 100 ms later; one that finds nothing raises "Бүртгэлгүй бараа" once and resets. Bumps
/// of the library refresh counter reload the current query 500 ms after the last one.
///
/// Results that arrive for an earlier query, or after the view went away, are dropped.
class QirLibraryDynamicView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCacheLimit = 5;
    static constexpr std::chrono::milliseconds kResetDelay{100};
    static constexpr std::chrono::milliseconds kRefreshDebounce{500};
    static constexpr const char* kScreen = "qir_library_dynamic_view";

    /// `searchController` is the search field's text, emptied on a reset.
    QirLibraryDynamicView(ProviderScope& scope, TextController* searchController, QWidget* parent = nullptr);
    ~QirLibraryDynamicView() override;

    /// A text search from page 0.
    void onTypicalSearch(const QString& text);
    /// A barcode search from page 0; one warning at most for it.
    void onBarcodeSearch(const QString& code);
    /// The category of SaleService (none: all), from page 0; the query stays.
    void onCategorySelected(const std::optional<QString>& categoryPk);
    /// After 100 ms: no query, the search field empty, page 0 of the listing; the category
    /// stays.
    QCoro::Task<> refresh();
    /// Moves to `page` (clamped to the pages) as a swipe would.
    void goToPage(int page);

    /// The dots of the indicator for `current` of `total` pages, left to right: a page
    /// index, or none for "...".
    static QList<std::optional<int>> pageDots(int current, int total);
    /// Grid columns and tile width : height for a page `width` wide.
    static int columnsFor(double width);
    static double aspectRatioFor(double width);

    // What the view shows, for its callers' tests.
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    QList<int> cachedPages() const { return m_pageCache.keys(); }
    const std::optional<QString>& searchQuery() const { return m_searchQuery; }
    bool isBarcodeSearch() const { return m_isBarcodeSearch; }
    bool isLoading() const { return m_isLoading; }
    /// The loading block covers the pages.
    bool showsLoadingBlock() const;
    /// "n / N".
    QString indicatorText() const;
    /// The page body on screen (spinner, placeholder, grid or list).
    QWidget* pageBody() const { return m_pageBody; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> selectedCategoryPk() const;
    SaleService* saleService() const;
    void restartQuery();
    QCoro::Task<> loadInitialData();
    QCoro::Task<> preloadPages(QList<int> indices);
    QCoro::Task<> loadPageData(int index);
    QCoro::Task<QList<ItemRef>> fetch(int index);
    void trimPageCache();
    void onPageChanged(int index);
    void onLibraryRefresh();
    void addToCart(const ItemRef& item);

    void rebuild();
    void rebuildIndicator();
    QWidget* buildPageContent(int index);
    QWidget* buildGridPage(const QList<ItemRef>& items);
    void fillGrid(const QList<ItemRef>& items);
    /// The grid page leaves the screen for a page without items (none found, a page still
    /// loading, the list): it waits hidden, with its tiles, for the next page of items.
    void setGridPageAside();
    QWidget* buildListPage(const QList<ItemRef>& items);

    ProviderScope& m_scope;
    QPointer<TextController> m_searchController;

    int m_currentPage = 0;
    int m_totalPages = 1;
    QMap<int, QList<ItemRef>> m_pageCache;
    std::optional<QString> m_searchQuery;
    bool m_isBarcodeSearch = false;
    bool m_barcodeNotFoundShown = false;
    bool m_isLoading = false;
    /// Raised by every new query: a fetch for an older one is dropped.
    quint64 m_generation = 0;
    int m_builtColumns = 0;
    bool m_rebuildQueued = false;

    ClockTimer* m_refreshDebounce = nullptr;
    Subscription m_refreshSubscription;

    QVBoxLayout* m_root = nullptr;
    QWidget* m_loadingBlock = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_pageHost = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QWidget* m_pageBody = nullptr;
    QWidget* m_indicator = nullptr;
    QHBoxLayout* m_indicatorLayout = nullptr;
    /// What the indicator shows (page, pages, colour): unchanged, it is not built again.
    std::optional<std::tuple<int, int, unsigned>> m_indicatorShown;

    // The grid page keeps its tiles from page to page and query to query, also over a page
    // without items between: a new page only gives them other items, and tiles a shorter page
    // does not use wait hidden. A new page is made when the columns or the tile size change.
    QScrollArea* m_gridPage = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<ProductTile*> m_tiles;
    QSize m_tileSize;
    int m_stretchRow = -1;
};

} // namespace zarv
