#include "backend/catalogue/product_cache_service.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"

#include <optional>
#include <utility>

namespace zarv {

namespace {

using BuildResult = Result<std::shared_ptr<const ProductSearchIndex>, ProductSearchIndex::BuildError>;

/// What a build read from the "ITEMS" box: how many items it held and the saleable ones (key
/// and stored bytes, shared with the box), in key order.
struct BoxReading {
    qsizetype read = 0;
    StoredItems saleable;
};

/// Items looked at between two passes through the event loop while the box is read.
constexpr qsizetype kReadBatch = 2000;

/// What a reading gives when the box is closed or unbound: no items, and the store's error line.
BoxReading closedBoxReading(const StorageService& storage, const std::shared_ptr<Box<ItemModel>>& box)
{
    (void)storage.safeValues(box, QStringLiteral("productBox"));
    return {};
}

/// Reads the box through the store's safe read: a closed or unbound box gives no items (and
/// the store's error line). Takes only the saleable items, on the calling thread, since the
/// box is used on that thread only: each one's key and stored bytes (shared with the box, so
/// nothing is decoded or copied but the flag that tells whether it is for sale), and the box,
/// so that the items the index hands out save themselves back in place. A large box is read
/// in batches in key order with the event loop let through between them, so that reading a
/// whole catalogue does not hold up the UI; a batch goes on after the last key read, so that
/// writes in between are safe (items written or removed meanwhile are seen or not, as with
/// any write during the build).
QCoro::Task<Result<BoxReading, ProductSearchIndex::BuildError>> readSaleableItems(std::shared_ptr<const StorageService> storage)
{
    BoxReading reading;
    if (!storage)
        co_return reading;
    const std::shared_ptr<Box<ItemModel>> box = storage->productBox();
    if (!box || !box->isOpen())
        co_return closedBoxReading(*storage, box);
    reading.saleable.registry = storage->registry();
    reading.saleable.box = box;
    reading.saleable.items.reserve(size_t(box->count()));
    const AdapterRegistry& registry = *reading.saleable.registry;
    std::optional<BoxKey> lastRead;
    while (true) {
        bool more = false;
        try {
            const auto& entries = box->entries();
            auto it = lastRead ? entries.upper_bound(*lastRead) : entries.begin();
            for (qsizetype looked = 0; it != entries.end() && looked < kReadBatch; ++it, ++looked) {
                lastRead = it.key();
                ++reading.read;
                if (ProductSearchIndex::isSaleable(it.bytes(), registry))
                    reading.saleable.items.push_back(StoredItem{it.key(), it.bytes()});
            }
            more = it != entries.end();
        } catch (...) {
            co_return failure(ProductSearchIndex::BuildError{detail::exceptionText(std::current_exception()),
                                                             QStringLiteral("ProductCacheService::build, while reading the box")});
        }
        if (!more)
            co_return reading;
        auto passing = passThroughEventLoop();
        co_await passing;
        if (!box->isOpen())
            co_return closedBoxReading(*storage, box);
    }
}

void logFilteringSummary(const BoxReading& reading)
{
    logInfo(QStringLiteral("📊 [ProductCache] Filtering results: total=%1, saleable=%2")
                .arg(reading.read)
                .arg(qsizetype(reading.saleable.items.size())));
    if (reading.read > 0 && reading.saleable.items.empty())
        logWarning(QStringLiteral("⚠️ [ProductCache] WARNING: All %1 products were filtered out because isForSale == false")
                       .arg(reading.read));
}

void logBuildFailure(const ProductSearchIndex::BuildError& error)
{
    logError(QStringLiteral("❌ [ProductCache] Build failed: ") + error.message);
    logError(error.trace);
}

} // namespace

ProductCacheService::ProductCacheService(std::shared_ptr<StorageService> storage)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

ProductCacheService::~ProductCacheService() = default;

QCoro::Task<> ProductCacheService::initialize()
{
    if (isBuilt())
        co_return;
    const Alive alive(this);
    auto locking = m_building.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!alive || isBuilt())
        co_return;
    auto building = build();
    co_await building;
}

QCoro::Task<> ProductCacheService::rebuild()
{
    const Alive alive(this);
    auto locking = m_building.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!alive)
        co_return;
    auto building = build();
    co_await building;
}

QCoro::Task<> ProductCacheService::refreshItems(QList<BoxKey> keys)
{
    const Alive alive(this);
    auto locking = m_building.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!alive)
        co_return;
    if (keys.isEmpty() || replaceInPlace(keys))
        co_return;
    auto building = build();
    co_await building;
}

void ProductCacheService::startRefreshingItems(QList<BoxKey> keys)
{
    if (!keys.isEmpty())
        startDetached(refreshItems(std::move(keys)), QStringLiteral("[ProductCache] refresh of written items"));
}

bool ProductCacheService::replaceInPlace(const QList<BoxKey>& keys)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage->productBox();
    if (!m_index || !box || !box->isOpen())
        return false;
    std::vector<StoredItem> changed;
    changed.reserve(size_t(keys.size()));
    const auto& entries = box->entries();
    for (const BoxKey& key : keys) {
        const auto at = entries.find(key);
        if (at == entries.end())
            return false;
        changed.push_back(StoredItem{key, at.bytes()});
    }
    if (!m_index->replaceInPlace(changed))
        return false;
    ++m_revision;
    return true;
}

QCoro::Task<> ProductCacheService::build()
{
    const Alive alive(this);
    auto readingBox = readSaleableItems(m_storage);
    Result<BoxReading, ProductSearchIndex::BuildError> reading = co_await readingBox;
    if (!alive)
        co_return;
    if (!reading) {
        logBuildFailure(reading.error());
        install(nullptr);
        co_return;
    }
    logFilteringSummary(reading.value());

    // The worker gets the items and hands back the finished index; the coroutine touches
    // them again only when no worker could be started.
    auto items = std::make_shared<StoredItems>(std::move(reading.value().saleable));
    auto building = runInWorker([items] { return ProductSearchIndex::build(std::move(*items)); });
    WorkerResult<BuildResult> built = co_await building;
    if (!alive)
        co_return;

    if (!built && built.error().kind == WorkerError::Kind::notStarted) {
        logWarning(QStringLiteral("⚠️ [ProductCache] No background worker, building on the UI thread: ") + built.error().message);
        built = ProductSearchIndex::build(std::move(*items));
    }
    if (!built) {
        logBuildFailure({built.error().message, QStringLiteral("ProductCacheService::build, in the background worker")});
        install(nullptr);
        co_return;
    }
    BuildResult& result = built.value();
    if (!result) {
        logBuildFailure(result.error());
        install(nullptr);
        co_return;
    }
    install(std::move(result).value());
}

void ProductCacheService::install(std::shared_ptr<const ProductSearchIndex> index)
{
    std::shared_ptr<const ProductSearchIndex> previous = std::exchange(m_index, std::move(index));
    ++m_revision;
    // Freeing a large catalogue takes a while; readers that still hold items keep them.
    releaseInBackground(std::move(previous));
}

void ProductCacheService::logNotInitialized() const
{
    logWarning(QStringLiteral("⚠️ [ProductCache] Not initialized, falling back to slow lookup"));
}

QList<ItemRef> ProductCacheService::saleableItems() const
{
    return m_index ? m_index->items() : QList<ItemRef>();
}

qsizetype ProductCacheService::itemCount() const
{
    return m_index ? m_index->itemCount() : 0;
}

qsizetype ProductCacheService::barcodeCount() const
{
    return m_index ? m_index->barcodeCount() : 0;
}

qsizetype ProductCacheService::pageCount() const
{
    return m_index ? m_index->pageCount() : 0;
}

ItemRef ProductCacheService::getByCode(const QString& code) const
{
    if (!m_index) {
        logNotInitialized();
        return nullptr;
    }
    return m_index->byCode(code);
}

ItemRef ProductCacheService::getByBarcode(const QString& barcode) const
{
    if (!m_index) {
        logNotInitialized();
        return nullptr;
    }
    return m_index->byBarcode(barcode);
}

QList<ItemRef> ProductCacheService::getPage(qsizetype index) const
{
    return m_index ? m_index->page(index) : QList<ItemRef>();
}

FoundItems ProductCacheService::searchByText(const QString& text) const
{
    return m_index ? m_index->searchByText(text) : FoundItems();
}

} // namespace zarv
