/*
 * Shows the product library as pages of tiles or rows, with loading, empty and not-found states
 * and a page indicator. Searches, scans and category choices clear the page cache, raise a
 * generation number and start a load; the coroutines compare that number after each wait, so a
 * late answer to an older query is dropped. Loads fill the cache, and rebuild() then draws
 * whatever it holds for the current page. A page missing from the cache shows a spinner and posts
 * its own load. After a scan, a single hit goes into the cart, an unknown code raises a toast, and
 * both then reset the search.
 */
#include "features/sale/presentation/qir_library_dynamic_view.h"

#include "backend/state/sync_notifier.h"
#include "features/cart/cart_feature.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/product_tile.h"
#include "features/sale/presentation/sale_palette.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace zarv {

namespace {

void gridConsoleLine(const QString& text)
{
    qDebug().noquote() << text;
}

/// The pages every query starts with.
QList<int> firstPages()
{
    // Asking for three pages is fine even when the query has fewer: preloadPages() skips indices
    // at or above m_totalPages.
    return QList<int>{0, 1, 2};
}

void logFailure(const char* prefix, const std::exception& e)
{
    gridConsoleLine(QString::fromUtf8(prefix) + QString::fromUtf8(e.what()));
}

void logPageFailure(const char* prefix, int index, const std::exception& e)
{
    gridConsoleLine(QString::fromUtf8(prefix) + QString::number(index) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

QRgb gridPrimaryColour()
{
    const QRgb primary = currentTheme().primaryColor;
    // A theme colour of 0 (black with zero alpha) counts as not set, since anything painted with
    // it would be invisible.
    return primary ? primary : 0xFF2196F3;
}

/// An empty scrolling page made inside `host`, its body (widget()) ready to be filled. A page
/// is filled where it is shown: moving a built page into the window would style every widget
/// in it again under the application's style sheet.
QScrollArea* scrollingPage(QWidget* host)
{
    auto* area = new QScrollArea(host);
    area->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so list rows stretch across it. With the horizontal
    // bar off, content wider than the viewport is cut off at the edge.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(new QWidget());
    return area;
}

/// One dot of the page indicator: a filled circle that can be tapped.
class PageDot : public QAbstractButton {
public:
    PageDot(int size, QRgb colour, QWidget* parent) : QAbstractButton(parent), m_colour(colour)
    {
        // The widget is 4 px larger than the circle, and paintEvent() takes 2 px off each side
        // again: a dot of size 8 is a 12 px widget with an 8 px circle, which leaves room for the
        // smoothed edge.
        setFixedSize(size + 4, size + 4);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_colour));
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }

private:
    QRgb m_colour;
};

} // namespace

QirLibraryDynamicView::QirLibraryDynamicView(ProviderScope& scope, TextController* searchController, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_searchController(searchController)
{
    setObjectName(QStringLiteral("library_dynamic_view"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    m_loadingBlock = new QirLoading(QirLoadingSettings{}, this);
    m_loadingBlock->setObjectName(QStringLiteral("library_loading"));
    m_root->addWidget(m_loadingBlock);

    m_content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_pageHost = new QWidget(m_content);
    m_pageHost->installEventFilter(this);
    m_pageLayout = new QVBoxLayout(m_pageHost);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_pageHost, 1);
    m_indicator = new QWidget(m_content);
    m_indicator->setObjectName(QStringLiteral("library_page_indicator"));
    m_indicator->setAutoFillBackground(true);
    m_indicatorLayout = new QHBoxLayout(m_indicator);
    m_indicatorLayout->setContentsMargins(8, 4, 8, 4);
    contentLayout->addWidget(m_indicator);
    m_root->addWidget(m_content);

    m_refreshDebounce = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    // Unlike restartQuery(), this keeps the search text and the current page. If that page is not
    // among the first three, the rebuild after the load finds it uncached, shows a spinner and
    // fetches it separately; if the library has shrunk, rebuild() clamps the page to the last one.
    connect(m_refreshDebounce, &ClockTimer::timeout, this, [this] {
        m_pageCache.clear();
        ++m_generation;
        startDetached(loadInitialData(), QStringLiteral("[Library] reload"));
    });
    m_refreshSubscription = m_scope.read(libraryRefreshProvider).listen([this](const int&) { onLibraryRefresh(); });
    // A change of the sale state, such as another view type, only redraws from the cache; no query
    // is started unless the current page is missing.
    connect(&QirSaleState::instance(), &QirSaleState::changed, this, [this] { rebuild(); });

    rebuild();
    startDetached(loadInitialData(), QStringLiteral("[Library] first load"));
}

// Nothing is stopped by hand: posted steps use this view as their context object, so Qt drops them
// with it, and the coroutines check a QPointer after their waits before they touch a member.
QirLibraryDynamicView::~QirLibraryDynamicView() = default;

// ---- Queries --------------------------------------------------------------------------------

SaleService* QirLibraryDynamicView::saleService() const
{
    return getIt.find<SaleService>().get();
}

std::optional<QString> QirLibraryDynamicView::selectedCategoryPk() const
{
    // With no sale service registered the answer is the same as with no category selected.
    const SaleService* sale = saleService();
    return sale ? sale->selectedCategory() : std::nullopt;
}

void QirLibraryDynamicView::restartQuery()
{
    m_pageCache.clear();
    m_currentPage = 0;
    // Must be raised before loadInitialData() is called, because the coroutine copies the number
    // as it starts. Loads still under way hold the old number and give up at their next check.
    ++m_generation;
    startDetached(loadInitialData(), QStringLiteral("[Library] query"));
}

void QirLibraryDynamicView::onTypicalSearch(const QString& text)
{
    m_searchQuery = text;
    m_isBarcodeSearch = false;
    restartQuery();
}

void QirLibraryDynamicView::onBarcodeSearch(const QString& code)
{
    m_searchQuery = code;
    m_isBarcodeSearch = true;
    // Cleared for each scan, so that every unknown code can show its own toast once.
    m_barcodeNotFoundShown = false;
    restartQuery();
}

void QirLibraryDynamicView::onCategorySelected(const std::optional<QString>& categoryPk)
{
    if (SaleService* sale = saleService())
        sale->setSelectedCategory(categoryPk);
    restartQuery();
}

QCoro::Task<> QirLibraryDynamicView::refresh()
{
    // The view can be destroyed during the delay. The guard lives in the coroutine's frame, so it
    // can be tested without touching the object; members may be used only after the check.
    QPointer<QirLibraryDynamicView> self(this);
    co_await sleepFor(kResetDelay);
    if (!self)
        co_return;
    m_searchQuery.reset();
    m_isBarcodeSearch = false;
    m_barcodeNotFoundShown = false;
    if (m_searchController)
        m_searchController->clear();
    // The search text and the scan mode are cleared first, so the new query runs without them. The
    // selected category is not cleared here and still applies.
    restartQuery();
}

void QirLibraryDynamicView::onLibraryRefresh()
{
    gridConsoleLine(QStringLiteral("🔄 Library refresh event received"));
    m_refreshDebounce->start(kRefreshDebounce);
}

// ---- Loading --------------------------------------------------------------------------------

QCoro::Task<QList<ItemRef>> QirLibraryDynamicView::fetch(int index)
{
    const QirSaleState::SyncItem& source = QirSaleState::instance().syncItem();
    // Throwing keeps a missing loader apart from an empty page: an empty list would be cached and
    // shown as an empty library or an unknown barcode. The callers catch and log it.
    if (!source)
        throw std::runtime_error("no item loader is installed");
    co_return co_await source(index, std::nullopt, m_searchQuery, selectedCategoryPk());
}

QCoro::Task<> QirLibraryDynamicView::loadInitialData()
{
    QPointer<QirLibraryDynamicView> self(this);
    // Taken before the first wait and compared after each one. Example: a load starts with 4, the
    // user types and the number becomes 5; when the count for 4 arrives, 4 != 5 and it is thrown
    // away.
    const quint64 generation = m_generation;
    m_isLoading = true;
    rebuild();
    try {
        SaleService* sale = saleService();
        if (!sale)
            throw std::runtime_error("the sale service is not registered");
        auto counting = sale->totalPagesFor(m_searchQuery, selectedCategoryPk());
        const int totalPages = co_await counting;
        // The QPointer is tested first because m_generation is itself a member of the view that
        // may be gone. m_totalPages is written only after this check, so an older query cannot
        // change the page count of a newer one.
        if (!self || generation != m_generation)
            co_return;
        m_totalPages = totalPages;
        // The page count must be stored before this call, since preloadPages() measures its
        // indices against it.
        co_await preloadPages(firstPages());
    } catch (const std::exception& e) {
        // A failure is only logged and control goes on below, so the loading flag is cleared on
        // this path too.
        logFailure("Error loading initial data: ", e);
    }
    // An outdated run leaves m_isLoading alone: the flag now belongs to the newer run, which
    // clears it when it ends.
    if (!self || generation != m_generation)
        co_return;
    m_isLoading = false;
    rebuild();
}

QCoro::Task<> QirLibraryDynamicView::preloadPages(QList<int> indices)
{
    QPointer<QirLibraryDynamicView> self(this);
    const quint64 generation = m_generation;
    // Pages are fetched one after another, and a page that fails is logged without stopping the
    // rest. This method does not redraw: loadInitialData() does so afterwards, and for a page
    // change the spinner's own load does.
    for (const int index : indices) {
        if (!self || generation != m_generation)
            co_return;
        // Callers may pass neighbours without checking them: at page 0 onPageChanged() asks for
        // -1, 0 and 1, and -1 is dropped here. Cached pages are not fetched again.
        if (index < 0 || index >= m_totalPages || m_pageCache.contains(index))
            continue;
        try {
            QList<ItemRef> page = co_await fetch(index);
            if (self && generation == m_generation)
                m_pageCache.insert(index, std::move(page));
        } catch (const std::exception& e) {
            logPageFailure("Error preloading page ", index, e);
        }
    }
    if (self && generation == m_generation)
        trimPageCache();
}

void QirLibraryDynamicView::trimPageCache()
{
    if (m_pageCache.size() <= kCacheLimit)
        return;
    // Keeps the current page and two on each side: at page 5 of 20 that is 3 to 7, at page 0 it is
    // 0 to 2. The page is read now, not when the preload began, so paging on during a preload
    // moves the window along.
    const int from = std::max(0, m_currentPage - 2);
    const int to = std::min(m_totalPages - 1, m_currentPage + 2);
    int removed = 0;
    for (auto it = m_pageCache.begin(); it != m_pageCache.end();) {
        if (it.key() < from || it.key() > to) {
            // erase() returns the next valid iterator, so the loop must not advance it as well.
            it = m_pageCache.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed == 0)
        return;
    QStringList kept;
    for (const int page : m_pageCache.keys())
        kept.append(QString::number(page));
    gridConsoleLine(QStringLiteral("📦 [PageCache] Trimmed ") + QString::number(removed) + QStringLiteral(" pages, keeping ") +
                QString::number(m_pageCache.size()) + QStringLiteral(" (pages: [") + kept.join(QStringLiteral(", ")) +
                QStringLiteral("])"));
}

QCoro::Task<> QirLibraryDynamicView::loadPageData(int index)
{
    // The neighbours' preload may have fetched it since its spinner showed.
    if (m_pageCache.contains(index)) {
        if (index == m_currentPage)
            rebuild();
        co_return;
    }
    QPointer<QirLibraryDynamicView> self(this);
    const quint64 generation = m_generation;
    try {
        QList<ItemRef> page = co_await fetch(index);
        // The page is stored only for the query that asked for it; otherwise results of an old
        // search could appear under the new one.
        if (!self || generation != m_generation)
            co_return;
        m_pageCache.insert(index, std::move(page));
        rebuild();
    } catch (const std::exception& e) {
        logPageFailure("Error loading page ", index, e);
    }
}

void QirLibraryDynamicView::goToPage(int page)
{
    // The inner max keeps the upper bound at 0 when there are no pages: with a total of 0 it would
    // be -1, and std::clamp is undefined when the upper bound is below the lower.
    const int target = std::clamp(page, 0, std::max(0, m_totalPages - 1));
    if (target != m_currentPage)
        onPageChanged(target);
}

void QirLibraryDynamicView::onPageChanged(int index)
{
    // Set before the rebuild, which draws this page at once from the cache or as a spinner, and
    // before the preload, whose trimming is centred on it.
    m_currentPage = index;
    rebuild();
    startDetached(preloadPages(QList<int>{index - 1, index, index + 1}), QStringLiteral("[Library] neighbours"));
}

void QirLibraryDynamicView::addToCart(const ItemRef& item)
{
    // The cart keeps a line's item as its own record: it gets a copy of the shared one.
    if (const auto cart = getIt.find<CartBHService>(); cart && item)
        cart->addItem(std::make_shared<ItemModel>(*item));
}

// ---- Building -------------------------------------------------------------------------------

bool QirLibraryDynamicView::showsLoadingBlock() const
{
    // isHidden() reads the block's own flag, so the answer is right even while the view itself is
    // not on screen; isVisible() would be false then.
    return !m_loadingBlock->isHidden();
}

void QirLibraryDynamicView::rebuild()
{
    // The loading block stands in only while nothing is cached. Once the first page has arrived, a
    // rebuild from elsewhere shows the content although the other first pages are still being
    // fetched.
    const bool loading = !QirSaleState::instance().items() || (m_isLoading && m_pageCache.isEmpty());
    m_loadingBlock->setVisible(loading);
    m_content->setVisible(!loading);
    if (loading)
        return;
    // The total may have dropped since the page was chosen: page 9 with 4 pages left becomes page
    // 3.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, m_totalPages - 1));
    QWidget* body = buildPageContent(m_currentPage);
    // The grid page is refilled in place when its measures fit, so the body is often the same
    // widget and nothing has to be swapped.
    if (body != m_pageBody) {
        if (m_pageBody) {
            m_pageLayout->removeWidget(m_pageBody);
            m_pageBody->hide();
            // Only the present grid page is kept for reuse. When buildGridPage() has just made a
            // new one, m_gridPage already points to that, so the old grid fails this test and is
            // deleted like any other page.
            if (m_pageBody == m_gridPage)
                setGridPageAside();
            else
                m_pageBody->deleteLater();
        }
        m_pageBody = body;
        m_pageLayout->addWidget(m_pageBody);
        // The grid page set aside was hidden by hand; a new page shows with the layout.
        if (m_pageBody == m_gridPage && m_gridPage->testAttribute(Qt::WA_WState_ExplicitShowHide))
            m_gridPage->show();
    }
    rebuildIndicator();
}

QWidget* QirLibraryDynamicView::buildPageContent(int index)
{
    const auto cached = m_pageCache.constFind(index);
    if (cached == m_pageCache.constEnd()) {
        // Started from the event loop: a page that is ready at once rebuilds the view, which
        // must not happen inside this build.
        const quint64 generation = m_generation;
        // The number is captured at build time, so a load posted for a page of an earlier query
        // does not start once a new query has begun.
        QTimer::singleShot(0, this, [this, index, generation] {
            if (generation == m_generation)
                startDetached(loadPageData(index), QStringLiteral("[Library] page"));
        });
        auto* holder = new QWidget();
        holder->setObjectName(QStringLiteral("library_page_spinner"));
        auto* layout = new QVBoxLayout(holder);
        layout->addWidget(new BusySpinner(SpinnerKind::circular, gridPrimaryColour(), 32, holder), 0, Qt::AlignCenter);
        return holder;
    }
    const QList<ItemRef>& items = *cached;
    const quint64 generation = m_generation;
    if (m_isBarcodeSearch && index == 0 && items.isEmpty()) {
        // Every rebuild before the scheduled step runs schedules it again: only the first
        // one of this query acts.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_generation || m_barcodeNotFoundShown || !m_isBarcodeSearch)
                return;
            m_barcodeNotFoundShown = true;
            if (const auto toasts = getIt.find<ToastService>())
                toasts->showWarningToastMessage(QStringLiteral("Бүртгэлгүй бараа"));
            startDetached(refresh(), QStringLiteral("[Library] reset"));
        });
        auto* nothing = new QWidget();
        nothing->setObjectName(QStringLiteral("library_page_none"));
        return nothing;
    }
    if (items.isEmpty()) {
        // An empty search string counts as no filter, so clearing the field gives the text for an
        // empty library, not the one for a filter without matches.
        const bool filtered = selectedCategoryPk().has_value() || (m_searchQuery && !m_searchQuery->isEmpty());
        auto* empty = new QirNoItemFound(filtered ? QStringLiteral("Шүүлтүүрт тохирох\nбараа олдсонгүй")
                                                  : QStringLiteral("Барааны жагсаалт\nхоосон байна"));
        empty->setObjectName(QStringLiteral("library_page_empty"));
        return empty;
    }
    if (m_isBarcodeSearch && index == 0 && items.size() == 1) {
        const ItemRef hit = items.first();
        // Several rebuilds may post this step before it runs. The first one to run clears
        // m_isBarcodeSearch and the others then return, so one scan adds the item once. With two
        // or more hits nothing is added by itself, and the user taps the right one.
        QTimer::singleShot(0, this, [this, hit, generation] {
            if (generation != m_generation || !m_isBarcodeSearch)
                return;
            m_isBarcodeSearch = false;
            addToCart(hit);
            startDetached(refresh(), QStringLiteral("[Library] reset"));
        });
    }
    return QirSaleState::instance().viewType() == QirLibraryViewType::grid ? buildGridPage(items)
                                                                            : buildListPage(items);
}

int QirLibraryDynamicView::columnsFor(double width)
{
    // The limits are exclusive: 399 gives 2 columns, 400 gives 3.
    if (width < 400)
        return 2;
    if (width < 600)
        return 3;
    if (width < 800)
        return 4;
    if (width < 1000)
        return 5;
    return 6;
}

double QirLibraryDynamicView::aspectRatioFor(double width)
{
    // Width divided by height, so values below 1 give tiles taller than wide; narrow views get the
    // tallest shape.
    if (width < 400)
        return 0.7;
    if (width < 600)
        return 0.8;
    if (width < 800)
        return 0.9;
    return 1.0;
}

QWidget* QirLibraryDynamicView::buildGridPage(const QList<ItemRef>& items)
{
    // Before the first layout the page host has no width of its own yet: the view's stands in.
    const double width = std::max(1, m_pageHost->width() > 1 ? m_pageHost->width() : this->width());
    const int columns = columnsFor(width);
    const double aspect = aspectRatioFor(width);
    const int spacing = 8;
    // Example for a width of 500: 3 columns have 4 gaps of 8, so (500 - 32 - 16) / 3 gives 150
    // after truncation, and an aspect of 0.8 makes the tile 187 high. The floor of 40 keeps the
    // size positive in a very narrow view.
    const int tileWidth = std::max(40, int((width - spacing * (columns + 1) - 16) / columns));
    const QSize tileSize(tileWidth, int(tileWidth / aspect));

    // With the same columns and tile size the existing tiles are refilled, which saves building
    // and styling them again. The scroll position is reset because it belonged to the previous
    // items.
    if (m_gridPage && m_builtColumns == columns && m_tileSize == tileSize) {
        fillGrid(items);
        m_gridPage->verticalScrollBar()->setValue(0);
        return m_gridPage;
    }

    // The page on screen goes when the new one takes its place; one set aside goes now.
    if (m_gridPage && m_gridPage != m_pageBody)
        m_gridPage->deleteLater();
    m_builtColumns = columns;
    m_tileSize = tileSize;
    // The tiles are children of the old page's body and go with it, so the list must be emptied
    // before fillGrid() could reuse one.
    m_tiles.clear();
    m_stretchRow = -1;
    m_gridPage = scrollingPage(m_pageHost);
    m_gridPage->setObjectName(QStringLiteral("library_grid_page"));
    m_gridLayout = new QGridLayout(m_gridPage->widget());
    m_gridLayout->setContentsMargins(spacing, spacing, spacing, spacing);
    m_gridLayout->setSpacing(spacing);
    // The empty column after the last takes the spare width, so the tiles stay together at the
    // left.
    m_gridLayout->setColumnStretch(columns, 1);
    fillGrid(items);
    return m_gridPage;
}

void QirLibraryDynamicView::fillGrid(const QList<ItemRef>& items)
{
    QWidget* body = m_gridLayout->parentWidget();
    const int columns = m_builtColumns;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ItemRef item = items.at(i);
        const auto tap = [this, item] { addToCart(item); };
        ProductTile* tile = nullptr;
        if (i < m_tiles.size()) {
            tile = m_tiles.at(i);
            // The tap handler is replaced with the item; otherwise a reused tile would still add
            // the product it showed before.
            tile->setItem(*item, tap, [] {});
            tile->show();
        } else {
            tile = new ProductTile(*item, tap, [] {}, body);
            tile->setFixedSize(m_tileSize);
            m_gridLayout->addWidget(tile, int(i / columns), int(i % columns), Qt::AlignTop | Qt::AlignLeft);
            m_tiles.append(tile);
        }
        AutomationHelper::withAutomationId(
            tile, AutomationHelper::generateAutomationId(QStringLiteral("library_grid_item"), QStringLiteral("button"),
                                                         QString::fromLatin1(kScreen), item->name.value_or(QString())));
    }
    // Tiles over a fuller page's items wait hidden, without an automation id, for the next
    // full page (a scan goes from a full page to one hit and back).
    for (qsizetype i = items.size(); i < m_tiles.size(); ++i) {
        ProductTile* spare = m_tiles.at(i);
        // A tile that is already hidden lost its automation id when it was hidden.
        if (spare->isHidden())
            continue;
        spare->hide();
        AutomationHelper::withAutomationId(spare, QString());
    }
    // Rounds up to the first row below the items, which takes the spare height: 7 items in 3
    // columns fill rows 0 to 2, so row 3 stretches. The former row's stretch is taken back first,
    // or the two would share the space and open a gap.
    const int stretchRow = int((items.size() + columns - 1) / columns);
    if (stretchRow != m_stretchRow) {
        if (m_stretchRow >= 0)
            m_gridLayout->setRowStretch(m_stretchRow, 0);
        m_gridLayout->setRowStretch(stretchRow, 1);
        m_stretchRow = stretchRow;
    }
}

// Only the ids are cleared here; rebuild() has already hidden the page, and fillGrid() gives the
// ids back when the page is used again.
void QirLibraryDynamicView::setGridPageAside()
{
    // Off screen, its tiles answer to no automation id until they show items again.
    for (ProductTile* tile : std::as_const(m_tiles))
        if (!tile->isHidden())
            AutomationHelper::withAutomationId(tile, QString());
}

QWidget* QirLibraryDynamicView::buildListPage(const QList<ItemRef>& items)
{
    // Zero means that no grid is showing: eventFilter() then ignores width changes, and the next
    // buildGridPage() cannot match its column count and builds a new page.
    m_builtColumns = 0;
    QScrollArea* page = scrollingPage(m_pageHost);
    page->setObjectName(QStringLiteral("library_list_page"));
    QWidget* body = page->widget();
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    CartBH& cart = m_scope.read(cartBHProvider);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ItemRef item = items.at(i);
        if (i > 0) {
            auto* line = new QFrame(body);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("color: #e0e0e0; background: #e0e0e0;"));
            list->addWidget(line);
        }
        auto* row = new QirLibraryItemData(ItemData::fromItemForCart(*item, [this, item] { addToCart(item); }, cart), body);
        AutomationHelper::withAutomationId(
            row, AutomationHelper::generateAutomationId(QStringLiteral("library_list_item"), QStringLiteral("button"),
                                                        QString::fromLatin1(kScreen), item->name.value_or(QString())));
        list->addWidget(row);
    }
    list->addStretch(1);
    return page;
}

// ---- The page indicator ---------------------------------------------------------------------

QList<std::optional<int>> QirLibraryDynamicView::pageDots(int current, int total)
{
    QList<std::optional<int>> dots;
    if (total <= 7) {
        for (int page = 0; page < total; ++page)
            dots.append(page);
        return dots;
    }
    // A window of 7 pages around the current one, pushed inwards at both ends. Page 5 of 20 gives
    // 0, gap, 2 to 8, gap, 19; page 0 gives 0 to 6, gap, 19.
    const int start = std::clamp(current - 3, 0, total - 7);
    const int end = start + 7;
    if (start > 0) {
        dots.append(0);
        // A gap is added only when a page is really left out: with the window starting at 1, page
        // 0 stands directly before it.
        if (start > 1)
            dots.append(std::nullopt);
    }
    for (int page = start; page < end; ++page)
        dots.append(page);
    if (end < total) {
        if (end < total - 1)
            dots.append(std::nullopt);
        dots.append(total - 1);
    }
    return dots;
}

QString QirLibraryDynamicView::indicatorText() const
{
    return QString::number(m_currentPage + 1) + QStringLiteral(" / ") + QString::number(m_totalPages);
}

void QirLibraryDynamicView::rebuildIndicator()
{
    const QRgb primary = gridPrimaryColour();
    const std::tuple<int, int, unsigned> shown{m_currentPage, m_totalPages, unsigned(primary)};
    // Everything drawn below depends on these three values alone. Anything new that the indicator
    // shows must join the tuple, or a change in it would not be drawn.
    if (m_indicatorShown == shown)
        return;
    m_indicatorShown = shown;
    while (QLayoutItem* item = m_indicatorLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deleted later because this often runs inside the click of one of these very buttons,
            // which must outlive its own signal. Hiding it takes it off the screen until then;
            // deleting the layout item does not delete the widget.
            widget->deleteLater();
        }
        delete item;
    }
    const auto button = [this, primary](const char* name, const QString& glyph, bool enabled, int target) {
        auto* b = new QToolButton(m_indicator);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(glyph);
        b->setEnabled(enabled);
        b->setAutoRaise(true);
        b->setStyleSheet(enabled ? QStringLiteral("color: %1; font-weight: bold;").arg(QColor(primary).name())
                                 : QStringLiteral("color: #bdbdbd;"));
        // The target is fixed when the button is made. That holds because a change of page or
        // total rebuilds the row, and goToPage() clamps the value anyway.
        connect(b, &QToolButton::clicked, this, [this, target] { goToPage(target); });
        return b;
    };
    m_indicatorLayout->addStretch(1);
    m_indicatorLayout->addWidget(button("page_first", QStringLiteral("⏮"), m_currentPage >= 1, 0));
    m_indicatorLayout->addWidget(button("page_previous", QStringLiteral("◀"), m_currentPage >= 1, m_currentPage - 1));
    for (const std::optional<int>& dot : pageDots(m_currentPage, m_totalPages)) {
        if (!dot) {
            auto* more = new QLabel(QStringLiteral("..."), m_indicator);
            more->setObjectName(QStringLiteral("page_dots_more"));
            more->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
            m_indicatorLayout->addWidget(more);
            continue;
        }
        const bool current = *dot == m_currentPage;
        auto* d = new PageDot(current ? 12 : 8, current ? primary : QRgb(0xFFBDBDBD), m_indicator);
        d->setObjectName(QStringLiteral("page_dot_%1").arg(*dot));
        const int target = *dot;
        connect(d, &QAbstractButton::clicked, this, [this, target] { goToPage(target); });
        m_indicatorLayout->addWidget(d, 0, Qt::AlignVCenter);
    }
    auto* text = new QLabel(indicatorText(), m_indicator);
    text->setObjectName(QStringLiteral("page_indicator_text"));
    m_indicatorLayout->addSpacing(8);
    m_indicatorLayout->addWidget(text);
    // With no pages this compares 0 with -1, so both forward buttons are disabled.
    const bool hasNext = m_currentPage < m_totalPages - 1;
    m_indicatorLayout->addWidget(button("page_next", QStringLiteral("▶"), hasNext, m_currentPage + 1));
    m_indicatorLayout->addWidget(button("page_last", QStringLiteral("⏭"), hasNext, m_totalPages - 1));
    m_indicatorLayout->addStretch(1);
}

bool QirLibraryDynamicView::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's columns and tile sizes follow the width given to the page.
    if (watched == m_pageHost && event->type() == QEvent::Resize && m_builtColumns > 0 && !m_rebuildQueued) {
        // Dragging a window edge sends many resizes; the flag folds those that arrive before the
        // posted step into one rebuild. Posting it also keeps the rebuild out of the layout pass
        // that is resizing the page host.
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            // Checked again because a list page may have replaced the grid since the step was
            // posted.
            if (m_builtColumns > 0)
                rebuild();
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zarv
