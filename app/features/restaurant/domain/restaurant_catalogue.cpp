/*
 * Publishes the catalogue items, categories and halls held in local storage as notifier state. A
 * box's change signal passes through a coalescer that starts one re-read in a later event-loop
 * turn. Categories are re-read and sorted on the spot, while items go through a numbered reading:
 * the bytes are copied, a worker decodes them, and the result is published only if no newer
 * reading was asked for meanwhile. Halls are read once, at construction, and do not follow their
 * box.
 */
#include "features/restaurant/domain/restaurant_catalogue.h"

#include "backend/storage/storage_service.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/box_codecs.h"
#include "utilities/background_worker.h"

#include <QTimer>

#include <algorithm>

namespace zarv::restaurant {

BoxChangeCoalescer::BoxChangeCoalescer(QObject* box, std::function<void()> work) : m_work(std::move(work))
{
    // A null object, or one that is not a BoxBase, leaves nothing connected: the work is never
    // called and runs() stays 0.
    auto* source = qobject_cast<BoxBase*>(box);
    if (!source)
        return;
    // The first change of a turn queues the work and later ones find m_pending set, so 500 changes
    // in one turn give one run.
    connect(source, &BoxBase::changed, this, [this] {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the work runs, so a change caused by the work itself queues another
            // run instead of being lost.
            m_pending = false;
            ++m_runs;
            m_work();
        });
    });
}

namespace {

std::shared_ptr<StorageService> storageOf(std::shared_ptr<StorageService> given)
{
    return getIt.require(std::move(given));
}

} // namespace

ItemsNotifier::ItemsNotifier(std::shared_ptr<StorageService> storage) : Notifier(QList<ItemModel>{}), m_storage(storageOf(storage))
{
    // Without a box m_follow stays null, which recomputations() reads as 0.
    if (m_storage && m_storage->productBox())
        m_follow = std::make_unique<BoxChangeCoalescer>(m_storage->productBox().get(), [this] { read(); });
    read();
}

void ItemsNotifier::read()
{
    // Numbers the readings so that a slow one can be recognised as overtaken: if reading 2 starts
    // while 1 is still decoding, 1 comes back, finds m_asked at 2 and is dropped.
    const quint64 reading = ++m_asked;
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    if (!box || !box->isOpen()) {
        logError(QStringLiteral("❌ [Restaurant] the item box is not open"));
        // The empty list counts as a completed reading, so isCurrent() holds, and the raised
        // m_asked also discards a decoding still under way.
        m_published = reading;
        setState({});
        return;
    }
    auto stored = std::make_shared<std::vector<QByteArray>>();
    stored->reserve(std::size_t(box->count()));
    for (auto at = box->entries().begin(); at != box->entries().end(); ++at)
        stored->push_back(at.bytes());
    startDetached(decodeAndPublish(reading, std::move(stored), m_storage->registry()), QStringLiteral("[Restaurant] the catalogue items"));
}

QCoro::Task<> ItemsNotifier::decodeAndPublish(quint64 reading, std::shared_ptr<std::vector<QByteArray>> stored,
                                              SharedRegistry registry)
{
    // The notifier may be destroyed while the coroutine waits for the worker, so this is tested
    // before any member is touched again.
    const Alive alive(this);
    // Captures the shared pointers by value and no `this`, so the worker keeps its data alive
    // without depending on the notifier.
    const auto decodeAll = [stored, registry] {
        QList<ItemModel> items;
        items.reserve(qsizetype(stored->size()));
        for (const QByteArray& bytes : *stored) {
            Result<ItemModel, CodecError> item = decodeStoredRecord<ItemModel>(bytes, *registry);
            // The box checked every entry when it opened or wrote it.
            if (item)
                items.append(std::move(item).value());
        }
        return items;
    };
    auto decoding = runInWorker(decodeAll);
    WorkerResult<QList<ItemModel>> decoded = co_await decoding;
    if (!alive || reading != m_asked)
        co_return;
    // A failed worker run does not cost the list: the same function is run again directly in the
    // coroutine.
    if (!decoded) {
        logWarning(QStringLiteral("⚠️ [Restaurant] the catalogue items are read here: ") + decoded.error().message);
        decoded = decodeAll();
    }
    m_published = reading;
    setState(std::move(decoded).value());
}

// The base class calls the lambda once for the initial list and again after changes. The lambda
// holds its own service pointer, so it does not rely on members of this class. Without a service
// the list is empty and no box is followed.
CategoriesNotifier::CategoriesNotifier(std::shared_ptr<StorageService> storage)
    : BoxListNotifier(storageOf(storage) ? storageOf(storage)->categoryBox().get() : nullptr, [service = storageOf(storage)] {
        QList<ItemCategoryModel> out =
            service ? service->safeValues(service->categoryBox(), QStringLiteral("categoryBox")) : QList<ItemCategoryModel>();
        std::sort(out.begin(), out.end(), categoryLess);
        return out;
    })
{}

bool SectorTabState::operator==(const SectorTabState& other) const
{
    // Order counts, and only the pk of a hall does: a renamed hall compares equal, two swapped
    // halls do not.
    const auto pks = [](const QList<PosSectorModel>& halls) {
        QStringList out;
        for (const PosSectorModel& hall : halls)
            out.append(hall.pk);
        return out;
    };
    const auto activePk = [](const std::optional<PosSectorModel>& hall) { return hall ? std::optional<QString>(hall->pk) : std::nullopt; };
    return pks(sectors) == pks(other.sectors) && tabs == other.tabs && activePk(activeSector) == activePk(other.activeSector);
}

SectorTabNotifier::SectorTabNotifier(std::shared_ptr<StorageService> storage) : Notifier(SectorTabState{})
{
    const auto service = getIt.require(std::move(storage));
    SectorTabState next;
    next.sectors = service ? service->safeValues(service->sectorBox(), QStringLiteral("sectorBox")) : QList<PosSectorModel>();
    // Joins the tables in hall order; halls with 3, no and 2 tables give 5 entries.
    for (const PosSectorModel& hall : next.sectors)
        next.tabs += hall.tabs.value_or(QList<TableHiveModelPtr>());
    setState(next);
}

void SectorTabNotifier::changeSelectedSector(const PosSectorModel& hall)
{
    // Only the active hall changes; it is not looked up in `sectors`, and `tabs` keeps the tables
    // of all halls.
    SectorTabState next = state();
    next.activeSector = hall;
    setState(next);
}

const NotifierProvider<ItemsNotifier> itemsProvider([](ProviderScope&) { return std::make_shared<ItemsNotifier>(); });
const NotifierProvider<CategoriesNotifier> categoriesProvider([](ProviderScope&) { return std::make_shared<CategoriesNotifier>(); });
const NotifierProvider<SectorTabNotifier> sectorTabNotifierProvider([](ProviderScope&) { return std::make_shared<SectorTabNotifier>(); });

} // namespace zarv::restaurant
