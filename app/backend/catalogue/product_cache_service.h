#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "utilities/async_mutex.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

class StorageService;

/// The in-memory index of the saleable catalogue items that the sale screen pages through
/// and searches (see ProductSearchIndex for the order and the search rules). A
/// process-lifetime service of the UI thread, built at start-up (`initialize`).
///
/// The index follows the "ITEMS" box by itself: every committed write to the box (a sale, a
/// return, a purchase, a stock QR, a product save, a sync page, a product refresh) is
/// brought into it, so no writer has to ask for it. A small write whose keys change only
/// what no search or order reads (ProductSearchIndex::replaceInPlace: a stock that stays on
/// its side of 0, a price …) goes in in place before the write returns; one that changes the
/// tables (a new or removed item, a changed name, code or barcode, a stock crossing 0) is
/// taken in where it falls by a patched index made on the worker and swapped in
/// (ProductSearchIndex::patched); only a bulk write, a cleared box, or a change a patch
/// cannot follow starts a whole build. A build reads the box on the UI thread in batches,
/// builds the new index on a worker thread and then swaps it in whole: until then readers see
/// the previous index, never a half-built one. Builds run one after another; writes made
/// during a build are brought in after it. A failed build leaves the service not built:
/// look-ups answer nothing (with a warning for code and barcode) until the next successful
/// build, which the next write or `rebuild` starts.
///
/// The items handed out are shared and never change; each knows its key in the box
/// (`storedPlace`), so a changed copy saves itself back in place. Its state is the revision
/// (see `revision`): a screen that shows the index listens to it and reloads.
class ProductCacheService : public Notifier<quint64> {
    struct Shared;

public:
    static constexpr qsizetype kPageSize = ProductSearchIndex::kPageSize;
    /// Writes of more keys than this (since the index was last brought up to date) are
    /// brought in by a whole build, not key by key.
    static constexpr qsizetype kInPlaceAtMost = 256;

    /// Keeps the whole builds that writes ask for waiting while it lives, for a writer that
    /// writes many batches in a row (a sync, page after page): changes that go in in place
    /// still do; when the last hold ends, one build brings in the rest. Movable; ends when
    /// destroyed or on `release`.
    class BuildHold {
    public:
        BuildHold() = default;
        BuildHold(BuildHold&& other) noexcept;
        BuildHold& operator=(BuildHold&& other) noexcept;
        BuildHold(const BuildHold&) = delete;
        BuildHold& operator=(const BuildHold&) = delete;
        ~BuildHold() { release(); }
        void release();

    private:
        friend class ProductCacheService;
        explicit BuildHold(ProductCacheService* service);
        ProductCacheService* m_service = nullptr;
        std::weak_ptr<const void> m_alive;
    };

    /// A service over the "ITEMS" box of `storage` (the service locator's when null).
    explicit ProductCacheService(std::shared_ptr<StorageService> storage = nullptr);
    ~ProductCacheService();
    ProductCacheService(const ProductCacheService&) = delete;
    ProductCacheService& operator=(const ProductCacheService&) = delete;

    /// Builds the index unless it is built already (waiting for a build under way first),
    /// and from then on follows the box. Completes when the index is usable or the build
    /// failed.
    QCoro::Task<> initialize();
    /// Brings the index to the box as it is now, holds or not: a whole build, unless the
    /// index is built, follows this box and every write since its last build went in in
    /// place. Completes when the index shows the box (or the build failed), at once when it
    /// does already: a writer that reads the index right after its write waits for it.
    /// Never fails towards its caller.
    QCoro::Task<> rebuild();
    [[nodiscard]] BuildHold holdBuilds() { return BuildHold(this); }

    /// Whether the last build succeeded.
    bool isBuilt() const { return m_index != nullptr; }
    /// Whether the index shows every write to the box seen so far (nothing waits to be
    /// brought in, no build is under way for it).
    bool showsEveryWrite() const { return upToDate() && !m_catchingUp; }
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
    /// Changes whenever what the index hands out may have changed (a build, an item refreshed
    /// in place): a reader that keeps items or results from it keeps them for one revision.
    quint64 revision() const { return state(); }

private:
    /// What the running coroutines share with the service, so that the lock of one that
    /// resumes after the service is gone (it checks an Alive of the service first) is still
    /// there.
    struct Shared {
        AsyncMutex building;
    };
    enum class Holds { wait, ignore };

    /// Subscribes to the box the storage holds now, when it is not the one followed so far;
    /// a new box (the store opened again) wants a whole build.
    void follow();
    void noteChange(const BoxChange& change);
    /// Starts bringing the changes in unless that is under way already.
    void catchUpSoon();
    /// Brings the changes noted so far into the index, in place or by a whole build (which a
    /// hold keeps waiting when `holds` is wait), until none is left.
    QCoro::Task<> catchUp(Holds holds);
    bool upToDate() const { return m_index && !m_wholeBuildWanted && m_changedKeys.isEmpty(); }
    QCoro::Task<> build();
    /// Brings the stored items under `keys` into the index where they fall: their bytes in
    /// place when no table reads what changed, else a patched index (ProductSearchIndex::
    /// patched, made on the worker) swapped in. False when only a whole build can.
    QCoro::Task<bool> bringIn(QList<BoxKey> keys);
    void install(std::shared_ptr<const ProductSearchIndex> index);
    void logNotInitialized() const;

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<const ProductSearchIndex> m_index;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    /// The box followed and the context of the connection to it.
    std::weak_ptr<Box<ItemModel>> m_followed;
    std::unique_ptr<QObject> m_following;
    /// The changes not yet in the index: keys written or removed, or a whole build wanted.
    QSet<BoxKey> m_changedKeys;
    bool m_wholeBuildWanted = true;
    int m_holds = 0;
    bool m_catchingUp = false;
};

} // namespace zarv
