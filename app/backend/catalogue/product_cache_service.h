#pragma once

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
/// process-lifetime service of the UI thread: built once at start-up (`initialize`) and
/// again in full after every master-data sync and product save (`rebuild`).
///
/// It reflects the "ITEMS" box as it was read at the start of the last successful build;
/// later writes to the box show after the next rebuild. A build reads the box on the UI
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

private:
    QCoro::Task<> build();
    void install(std::shared_ptr<const ProductSearchIndex> index);
    void logNotInitialized() const;

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<const ProductSearchIndex> m_index;
    AsyncMutex m_building;
};

} // namespace zarv
