#pragma once

#include "foundation/notifiers/lifetime.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "utilities/async_mutex.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

class StorageService;

/// The in-memory index of the saleable catalogue items that the sale screen pages through
/// and searches (see ProductSearchIndex for the order and the search rules). A
/// process-lifetime service of the UI thread: built once at start-up (`initialize`), again in
/// full after every master-data sync (`rebuild`), and brought up to date for the items that
/// a product save, a purchase or a sale wrote (`refreshItems`).
///
/// It reflects the "ITEMS" box as it was read at the start of the last successful build and
/// the items refreshed since; other writes to the box show after the next rebuild. A build reads the box on the UI
/// thread, builds the new index on a worker thread and then swaps it in whole: until then
/// readers see the previous index, never a half-built one. Builds run one after another, in
/// the order they were asked for. A failed build leaves the service not built: look-ups
/// answer nothing (with a warning for code and barcode) until the next successful build.
///
/// The items handed out are shared and never change; each knows its key in the box
/// (`storedPlace`), so a changed copy saves itself back in place.
class ProductCacheService {
public:
    static constexpr qsizetype kPageSize = ProductSearchIndex::kPageSize;

    /// A service over the "ITEMS" box of `storage` (the service locator's when null).
    explicit ProductCacheService(std::shared_ptr<StorageService> storage = nullptr);
    ~ProductCacheService();
    ProductCacheService(const ProductCacheService&) = delete;
    ProductCacheService& operator=(const ProductCacheService&) = delete;

    /// Builds the index unless it is built already (waiting for a build under way first).
    /// Completes when the index is usable or the build failed.
    QCoro::Task<> initialize();
    /// Builds the index from scratch from the box as it is now. Completes when the new index
    /// is in place (or the build failed); never fails towards its caller.
    QCoro::Task<> rebuild();
    /// Brings the items stored under `keys` into the index as the box holds them now, after
    /// any build under way: in place when they changed only what no search or order reads
    /// (ProductSearchIndex::replaceInPlace: a stock that stays above 0 or at most 0, a price
    /// …), else by a whole rebuild (a new item, a changed name, code or barcode, a stock
    /// crossing 0, a removed item). With the lock free and the change in place it is done
    /// before the call returns. Never fails towards its caller.
    QCoro::Task<> refreshItems(QList<BoxKey> keys);
    /// refreshItems for a writer that does not wait for it (a purchase, a sale).
    void startRefreshingItems(QList<BoxKey> keys);

    /// Whether the last build succeeded.
    bool isBuilt() const { return m_index != nullptr; }
    /// The saleable items in display order, every one read from the index's stored bytes;
    /// empty while not built. Pages and searches read only the items they hand out.
    QList<ItemRef> saleableItems() const;
    qsizetype itemCount() const;
    qsizetype barcodeCount() const;
    qsizetype pageCount() const;

    /// The item with this code (trimmed, lower-cased), or null. Before a successful build:
    /// logs "⚠️ [ProductCache] Not initialized, falling back to slow lookup" and gives null.
    ItemRef getByCode(const QString& code) const;
    /// The same with the barcode index.
    ItemRef getByBarcode(const QString& barcode) const;
    /// Page `index` (from 0) of 20 items; empty when not built or outside the pages.
    QList<ItemRef> getPage(qsizetype index) const;
    /// The sale screen's text search (ProductSearchIndex::searchByText); empty when not
    /// built or when `text` is empty. The result keeps its index alive, so it stays valid
    /// across rebuilds.
    FoundItems searchByText(const QString& text) const;

    /// The index in use (null while not built), for readers that keep one snapshot across
    /// several look-ups.
    std::shared_ptr<const ProductSearchIndex> snapshot() const { return m_index; }
    /// Expires when the service goes: a build that ends later installs nothing.
    std::weak_ptr<const void> lifetime() const { return m_lifetime.token(); }

    /// Changes whenever what the index hands out may have changed (a build, an item refreshed
    /// in place): a reader that keeps items or results from it keeps them for one revision.
    quint64 revision() const { return m_revision; }

private:
    QCoro::Task<> build();
    /// Whether the stored items under `keys` went into the index in place.
    bool replaceInPlace(const QList<BoxKey>& keys);
    void install(std::shared_ptr<const ProductSearchIndex> index);
    void logNotInitialized() const;

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<const ProductSearchIndex> m_index;
    quint64 m_revision = 0;
    AsyncMutex m_building;
    Lifetime m_lifetime;
};

} // namespace zarv
