#include "backend/catalogue/product_cache_service.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"
#include "utilities/free_memory.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace zarv {

namespace {

using BuildResult = Result<std::shared_ptr<const ProductSearchIndex>, ProductSearchIndex::BuildError>;

/// What a build read from the "ITEMS" box: every entry's key and stored bytes (shared with
/// the box), in key order.
struct BoxReading {
    StoredItems stored;
};

/// Entries taken between two passes through the event loop while the box is read: each is a
/// key and a shared reference to its bytes, so a batch costs about a millisecond.
constexpr qsizetype kReadBatch = 20000;

/// What a reading gives when the box is closed or unbound: no items, and the store's error line.
BoxReading closedBoxReading(const StorageService& storage, const std::shared_ptr<Box<ItemModel>>& box)
{
    (void)storage.safeValues(box, QStringLiteral("productBox"));
    return {};
}

/// Reads the box through the store's safe read: a closed or unbound box gives no items (and
/// the store's error line). Takes every entry on the calling thread, since the box is used on
/// that thread only: its key and stored bytes (shared with the box, nothing decoded or
/// copied), and the box, so that the items the index hands out save themselves back in
/// place; which of them are for sale is read on the worker (keepSaleable). A large box is
/// read in batches in key order with the event loop let through between them; a batch goes
/// on after the last key read, so that writes in between are safe (items written or removed
/// meanwhile are seen or not, as with any write during the build).
QCoro::Task<Result<BoxReading, ProductSearchIndex::BuildError>> readStoredItems(std::shared_ptr<const StorageService> storage)
{
    BoxReading reading;
    if (!storage)
        co_return reading;
    const std::shared_ptr<Box<ItemModel>> box = storage->productBox();
    if (!box || !box->isOpen())
        co_return closedBoxReading(*storage, box);
    reading.stored.registry = storage->registry();
    reading.stored.box = box;
    reading.stored.items.reserve(size_t(box->count()));
    std::optional<BoxKey> lastRead;
    while (true) {
        bool more = false;
        try {
            const auto& entries = box->entries();
            auto it = lastRead ? entries.upper_bound(*lastRead) : entries.begin();
            for (qsizetype looked = 0; it != entries.end() && looked < kReadBatch; ++it, ++looked) {
                lastRead = it.key();
                reading.stored.items.push_back(StoredItem{it.key(), it.bytes()});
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

/// How many items a build read, and how many of them are for sale.
struct Filtered {
    qsizetype read = 0;
    qsizetype saleable = 0;
};

/// Keeps only the saleable items, in their order, reading each one's flag (on the threads of
/// runTogether).
Filtered keepSaleable(StoredItems& stored)
{
    std::vector<StoredItem>& items = stored.items;
    std::vector<char> saleable(items.size(), 0);
    std::vector<std::function<void()>> jobs;
    for (const auto& [from, to] : rangesOf(items.size()))
        jobs.emplace_back([&, from = from, to = to] {
            for (size_t at = from; at < to; ++at)
                saleable[at] = ProductSearchIndex::isSaleable(items[at].bytes, *stored.registry) ? 1 : 0;
        });
    runTogether(std::move(jobs));
    const Filtered counts{qsizetype(items.size()), qsizetype(std::count(saleable.begin(), saleable.end(), 1))};
    size_t kept = 0;
    for (size_t at = 0; at < items.size(); ++at)
        if (saleable[at])
            items[kept++] = std::move(items[at]);
    items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
    return counts;
}

/// A build on the worker: what it filtered and what it built.
struct Built {
    Filtered filtered;
    BuildResult index;
};

Built filterAndBuild(StoredItems stored)
{
    const Filtered filtered = keepSaleable(stored);
    BuildResult index = ProductSearchIndex::build(std::move(stored));
    return Built{filtered, std::move(index)};
}

void logFilteringSummary(const Filtered& filtered)
{
    logInfo(QStringLiteral("📊 [ProductCache] Filtering results: total=%1, saleable=%2").arg(filtered.read).arg(filtered.saleable));
    if (filtered.read > 0 && filtered.saleable == 0)
        logWarning(QStringLiteral("⚠️ [ProductCache] WARNING: All %1 products were filtered out because isForSale == false")
                       .arg(filtered.read));
}

void logBuildFailure(const ProductSearchIndex::BuildError& error)
{
    logError(QStringLiteral("❌ [ProductCache] Build failed: ") + error.message);
    logError(error.trace);
}

} // namespace

ProductCacheService::BuildHold::BuildHold(ProductCacheService* service) : m_service(service), m_alive(service->lifetime())
{
    ++m_service->m_holds;
}

ProductCacheService::BuildHold::BuildHold(BuildHold&& other) noexcept
    : m_service(std::exchange(other.m_service, nullptr)), m_alive(std::move(other.m_alive))
{
}

ProductCacheService::BuildHold& ProductCacheService::BuildHold::operator=(BuildHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_service = std::exchange(other.m_service, nullptr);
        m_alive = std::move(other.m_alive);
    }
    return *this;
}

void ProductCacheService::BuildHold::release()
{
    ProductCacheService* service = std::exchange(m_service, nullptr);
    if (!service || m_alive.expired())
        return;
    if (--service->m_holds == 0 && !service->upToDate())
        service->catchUpSoon();
}

ProductCacheService::ProductCacheService(std::shared_ptr<StorageService> storage)
    : Notifier(0)
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

ProductCacheService::~ProductCacheService() = default;

void ProductCacheService::follow()
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    if (!box || m_followed.lock() == box)
        return;
    if (m_following) {
        // Another box under the same name: nothing of the old one's index can be trusted.
        m_wholeBuildWanted = true;
        m_changedKeys.clear();
    }
    m_following = std::make_unique<QObject>();
    m_followed = box;
    QObject::connect(box.get(), &BoxBase::changed, m_following.get(), [this](const BoxChange& change) { noteChange(change); });
}

// Keys are noted also while a whole build is wanted: until it runs (a hold), what goes in in
// place shows at once.
void ProductCacheService::noteChange(const BoxChange& change)
{
    if (change.kind == BoxChange::Kind::cleared || m_changedKeys.size() + change.keys.size() > kInPlaceAtMost) {
        m_wholeBuildWanted = true;
        m_changedKeys.clear();
    } else {
        for (const BoxKey& key : change.keys)
            m_changedKeys.insert(key);
    }
    catchUpSoon();
}

void ProductCacheService::catchUpSoon()
{
    if (m_catchingUp)
        return;
    m_catchingUp = true;
    startDetached(
        [](ProductCacheService* self) -> QCoro::Task<> {
            const Alive alive(self);
            auto catching = self->catchUp(Holds::wait);
            co_await catching;
            if (alive)
                self->m_catchingUp = false;
        }(this),
        QStringLiteral("[ProductCache] the written items"));
}

QCoro::Task<> ProductCacheService::catchUp(Holds holds)
{
    const Alive alive(this);
    const std::shared_ptr<Shared> shared = m_shared;
    auto locking = shared->building.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!alive)
        co_return;
    follow();
    while (!upToDate()) {
        if (m_index && !m_changedKeys.isEmpty()) {
            const QList<BoxKey> keys = m_changedKeys.values();
            m_changedKeys.clear();
            auto bringing = bringIn(keys);
            const bool brought = co_await bringing;
            if (!alive)
                co_return;
            if (!brought)
                m_wholeBuildWanted = true;
            continue;
        }
        if (holds == Holds::wait && m_holds > 0)
            co_return; // the end of the last hold catches up
        m_wholeBuildWanted = false;
        m_changedKeys.clear();
        auto building = build();
        co_await building;
        if (!alive)
            co_return;
        if (!m_index) {
            // A failed build is tried again by the next write or rebuild, not in a loop.
            m_wholeBuildWanted = true;
            co_return;
        }
    }
}

QCoro::Task<> ProductCacheService::initialize()
{
    follow();
    if (isBuilt())
        co_return;
    auto catching = catchUp(Holds::ignore);
    co_await catching;
}

QCoro::Task<> ProductCacheService::rebuild()
{
    auto catching = catchUp(Holds::ignore);
    co_await catching;
}

QCoro::Task<bool> ProductCacheService::bringIn(QList<BoxKey> keys)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage->productBox();
    if (!m_index || !box || !box->isOpen())
        co_return false;
    if (keys.isEmpty())
        co_return true;
    auto changed = std::make_shared<std::vector<StoredItem>>();
    changed->reserve(size_t(keys.size()));
    const auto& entries = box->entries();
    for (const BoxKey& key : keys) {
        const auto at = entries.find(key);
        // A removed key goes with null bytes: it must not be listed.
        changed->push_back(StoredItem{key, at == entries.end() ? QByteArray() : at.bytes()});
    }
    if (m_index->replaceInPlace(*changed)) {
        setState(state() + 1);
        co_return true;
    }
    // The tables change: a patched copy is made on the worker while readers keep this one.
    // Only the service holds the index on this thread meanwhile, so that the previous one is
    // freed in the background once the patched one is in (freeing a large one takes a while).
    const Alive alive(this);
    struct Patching {
        std::shared_ptr<const ProductSearchIndex> from;
        std::shared_ptr<std::vector<StoredItem>> changed;
    };
    auto job = std::make_shared<Patching>(Patching{m_index, changed});
    auto patching = runInWorker([job] {
        const std::shared_ptr<const ProductSearchIndex> from = std::exchange(job->from, nullptr);
        return from->patched(*job->changed);
    });
    WorkerResult<std::shared_ptr<const ProductSearchIndex>> patched = co_await patching;
    if (!alive)
        co_return true;
    if (!patched && patched.error().kind == WorkerError::Kind::notStarted && job->from)
        patched = std::exchange(job->from, nullptr)->patched(*changed);
    if (!patched || !patched.value())
        co_return false;
    if (patched.value() != m_index)
        install(std::move(patched).value());
    co_return true;
}

QCoro::Task<> ProductCacheService::build()
{
    const Alive alive(this);
    auto readingBox = readStoredItems(m_storage);
    Result<BoxReading, ProductSearchIndex::BuildError> reading = co_await readingBox;
    if (!alive)
        co_return;
    if (!reading) {
        logBuildFailure(reading.error());
        install(nullptr);
        co_return;
    }

    // The worker gets the items and hands back the finished index, with the memory the
    // build used on the way handed back to the system; the coroutine touches them again only
    // when no worker could be started.
    auto items = std::make_shared<StoredItems>(std::move(reading.value().stored));
    auto building = runInWorker([items] {
        Built built = filterAndBuild(std::move(*items));
        returnFreeMemoryToSystem();
        return built;
    });
    WorkerResult<Built> built = co_await building;
    if (!alive)
        co_return;

    if (!built && built.error().kind == WorkerError::Kind::notStarted) {
        logWarning(QStringLiteral("⚠️ [ProductCache] No background worker, building on the UI thread: ") + built.error().message);
        built = filterAndBuild(std::move(*items));
    }
    if (!built) {
        logBuildFailure({built.error().message, QStringLiteral("ProductCacheService::build, in the background worker")});
        install(nullptr);
        co_return;
    }
    logFilteringSummary(built.value().filtered);
    BuildResult& result = built.value().index;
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
    setState(state() + 1);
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
