/*
 * Takes the pages of one sync key from raw JSON to stored records and finally clears out what a
 * complete full run no longer received. readPage turns a page into typed records without changing
 * this store, storeInTurn queues it and merges it with pages behind it that are already read, and
 * storeRead picks the write path by key. The keys gathered in m_writtenKeys on the way are what
 * finish compares the box with, so finish must come after the last storeInTurn has completed.
 * Those steps share the queue, the failure text and the counters, and m_turn lets one write run at
 * a time.
 */
#include "backend/sync/master_sync_store.h"

#include "backend/domain/user_service.h"
#include "backend/storage/storage_service.h"
#include "backend/sync/floor_plan_sync.h"
#include "foundation/log/log_service.h"
#include "foundation/records/background_processor.h"
#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/records/catalogue/product_price_line_model.h"
#include "foundation/records/system/broadcast_message_model.h"
#include "foundation/store/box_codecs.h"
#include "utilities/background_worker.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

QString modeTag(SyncScope scope)
{
    if (scope == SyncScope::full)
        return QStringLiteral("[Full Sync]");
    return QStringLiteral("[Incremental Sync]");
}

/// Every element of `list` read as R; the first one that cannot be read is the failure.
template<typename R>
Result<QList<R>, QString> readEach(const Json& list, const QString& key)
{
    QList<R> records;
    // Anything but an array reads as an empty list and succeeds.
    if (!list.is_array())
        return records;
    records.reserve(qsizetype(list.size()));
    int index = 0;
    for (const Json& element : list) {
        auto record = R::fromJson(element);
        // Stops at the first bad element and drops what was read before it, so a caller never
        // writes part of a list. The index counts from 0: a bad third element is reported as
        // record 2.
        if (!record)
            return failure(QStringLiteral("%1 record %2 cannot be read: %3").arg(key).arg(index).arg(record.error().message));
        records.append(std::move(record).value());
        ++index;
    }
    return records;
}

/// The records with a non-empty pk, keyed by it; the others are counted in `skipped`.
template<typename R>
std::vector<std::pair<BoxKey, R>> keyedByPk(QList<R> records, int& skipped, std::vector<BoxKey>& written)
{
    // Each key is noted in `written` here, before the box has accepted the write. A pk that occurs
    // twice gives two entries, in arrival order.
    std::vector<std::pair<BoxKey, R>> entries;
    entries.reserve(std::size_t(records.size()));
    for (R& record : records) {
        const QString pk = record.pk.value_or(QString());
        if (pk.isEmpty()) {
            ++skipped;
            continue;
        }
        written.push_back(BoxKey(pk));
        entries.emplace_back(BoxKey(pk), std::move(record));
    }
    return entries;
}

/// The keys of `stored` that are not in `written`, in the order of `stored`; "currentUser"
/// stays when `keepCurrentUser`.
QList<BoxKey> keysNotWritten(const QList<BoxKey>& stored, std::vector<BoxKey> written, bool keepCurrentUser)
{
    // Sorting this function's own copy makes each lookup a binary search, and repeated keys do no
    // harm. With stored a, b, c and written c, a, a the sorted list is a, a, c, and only b is
    // returned.
    std::sort(written.begin(), written.end());
    QList<BoxKey> stale;
    for (const BoxKey& key : stored) {
        if (std::binary_search(written.begin(), written.end(), key))
            continue;
        if (keepCurrentUser && key == BoxKey(UserService::kCurrentUserKey))
            continue;
        stale.append(key);
    }
    return stale;
}

QString storeFailure(const QString& key, const StoreError& error)
{
    // Both texts go into one arg call, which fills the places in a single pass, so a "%1" inside
    // the error message is left as it is.
    return QStringLiteral("%1 cannot be stored: %2").arg(key, error.message);
}

} // namespace

SyncKeyStore::SyncKeyStore(std::shared_ptr<StorageService> storage, QString key, SyncScope scope, Hooks hooks)
    : m_storage(std::move(storage)), m_key(std::move(key)), m_scope(scope), m_hooks(std::move(hooks))
{
}

SyncKeyStore::~SyncKeyStore() = default;

// Each key listed here needs its branch in ownedBox; without one, storeRead and a full finish
// would report the box as not open.
bool SyncKeyStore::replacesBox(const QString& key)
{
    static const QStringList owned{QStringLiteral("item"),     QStringLiteral("category"),          QStringLiteral("user"),
                                   QStringLiteral("customer"), QStringLiteral("bank_account_info"), QStringLiteral("item_uom"),
                                   QStringLiteral("item_tag"), QStringLiteral("tab")};
    return owned.contains(key);
}

// Null stands for a key outside replacesBox or for a box the storage does not have open. Callers
// ask replacesBox first, so to them it means the latter.
std::shared_ptr<BoxBase> SyncKeyStore::ownedBox() const
{
    if (m_key == QLatin1String("item"))
        return m_storage->productBox();
    if (m_key == QLatin1String("category"))
        return m_storage->categoryBox();
    if (m_key == QLatin1String("user"))
        return m_storage->userBox();
    if (m_key == QLatin1String("customer"))
        return m_storage->supplierBox();
    if (m_key == QLatin1String("bank_account_info"))
        return m_storage->bankAccountBox();
    if (m_key == QLatin1String("item_uom"))
        return m_storage->uomBox();
    if (m_key == QLatin1String("item_tag"))
        return m_storage->itemTagBox();
    if (m_key == QLatin1String("tab"))
        return m_storage->tableBox();
    return nullptr;
}

// Common end of the bulk writes: a refused write becomes the error text, and m_written grows only
// after success. `count` is the number of entries, so a pk sent twice counts twice.
Result<void, QString> SyncKeyStore::storeParsed(const QString& what, StoreStatus written, qsizetype count)
{
    if (!written)
        return failure(storeFailure(what, written.error()));
    m_written += int(count);
    return {};
}

QCoro::Task<SyncKeyStore::ReadPage> SyncKeyStore::readPage(Json records) const
{
    ReadPage page;
    if (!records.is_array())
        records = Json::array();
    // Counted before the records are moved to a parser, so a record the parser drops still counts
    // as received, though it is neither stored nor skipped in the final log.
    page.received = qsizetype(records.size());
    if (records.empty())
        co_return page;
    if (m_key == QLatin1String("item")) {
        auto parsing = BackgroundProcessor::parseProducts(std::move(records));
        page.items = co_await parsing;
    } else if (m_key == QLatin1String("category")) {
        auto parsing = BackgroundProcessor::parseCategories(std::move(records));
        page.categories = co_await parsing;
    } else if (m_key == QLatin1String("user")) {
        auto parsing = BackgroundProcessor::parseUsers(std::move(records));
        page.users = co_await parsing;
    } else if (m_key == QLatin1String("stock_quant")) {
        auto reading = readStock(std::move(records));
        // Replaces the whole page, `received` included, which is why readStock counts its rows
        // itself.
        page = co_await reading;
    } else {
        page.records = std::move(records);
    }
    co_return page;
}

QCoro::Task<Result<void, QString>> SyncKeyStore::storeInTurn(QCoro::Task<ReadPage> reading)
{
    // shared_from_this throws unless a shared pointer already owns the store. The copy in this
    // coroutine's frame lasts across the suspensions below.
    const std::shared_ptr<SyncKeyStore> self = shared_from_this();
    auto handed = std::make_shared<HandedPage>();
    // The reading is owned by its page, so it holds the page weakly: a strong hold would keep
    // the page and the reading's frame alive for each other after both were done.
    handed->reading = [](std::weak_ptr<HandedPage> page, QCoro::Task<ReadPage> read) -> QCoro::Task<> {
        // A QCoro task starts running as soon as it is called, so this read goes on while earlier
        // pages hold the turn.
        ReadPage done = co_await read;
        if (const std::shared_ptr<HandedPage> kept = page.lock())
            kept->read = std::move(done);
    }(handed, std::move(reading));
    // Queued before the first suspension, so pages enter m_handed in the order of the calls; a
    // co_await above this line could let a later page overtake.
    m_handed.push_back(handed);
    // The turns are taken in the order the pages were handed over.
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    co_await *handed->reading;
    if (handed->stored)
        co_return Result<void, QString>();
    if (m_failure) {
        // Here `stored` means done with, not written: the flag lets the page leave the queue, and
        // its content is dropped.
        handed->stored = true;
        while (!m_handed.empty() && m_handed.front()->stored)
            m_handed.pop_front();
        co_return failure(*m_failure);
    }
    // This page is the first one not stored; those after it that are read already go with it.
    ReadPage batch = std::move(*handed->read);
    // Set before the write has begun. The turn is held until this coroutine ends, so the pages
    // taken along below cannot look at their own flags before the write is over.
    handed->stored = true;
    for (const std::shared_ptr<HandedPage>& next : m_handed) {
        if (next->stored)
            continue;
        // Stops at the first page that does not fit or is still being read, instead of skipping
        // it, because no later page may be stored ahead of it. With 1500 records in the batch a
        // page of 500 still fits (2000 in all), while one of 501 waits for its own turn.
        if (!next->read || batch.received + next->read->received > kBatchRecords)
            break;
        ReadPage& page = *next->read;
        batch.received += page.received;
        // batch.records is still null when the first page was empty; push_back turns a null JSON
        // value into an array.
        for (Json& record : page.records)
            batch.records.push_back(std::move(record));
        batch.items.append(std::move(page.items));
        batch.categories.append(std::move(page.categories));
        batch.users.append(std::move(page.users));
        std::move(page.stock.begin(), page.stock.end(), std::back_inserter(batch.stock));
        batch.stockSkipped += page.stockSkipped;
        if (!batch.unreadable)
            batch.unreadable = std::move(page.unreadable);
        next->read.reset();
        next->stored = true;
    }
    while (!m_handed.empty() && m_handed.front()->stored)
        m_handed.pop_front();
    auto storing = storeRead(std::move(batch));
    Result<void, QString> stored = co_await storing;
    // Kept so that pages whose turn comes later are refused instead of being written after a gap.
    if (!stored)
        m_failure = stored.error();
    co_return stored;
}

QCoro::Task<Result<void, QString>> SyncKeyStore::storeRead(ReadPage page)
{
    m_received += int(page.received);
    if (page.received == 0)
        co_return Result<void, QString>();

    // Checked before any record is changed. The branches for these keys, here and in
    // storeOnThisThread, use the box pointers without testing them again.
    if (replacesBox(m_key) && !ownedBox())
        co_return failure(QStringLiteral("%1: its box is not open").arg(m_key));

    if (m_key == QLatin1String("item")) {
        const std::shared_ptr<Box<ItemModel>> box = m_storage->productBox();
        for (ItemModel& item : page.items) {
            item.setImagePath(m_hooks.imageBase);
            // Has to happen before keyedByPk moves the items away. With 7 stored and no quantity
            // sent, an incremental run writes 7 and a full run writes none; a quantity that was
            // sent is used in both.
            if (m_scope == SyncScope::incremental && !item.totalQty && item.pk) {
                if (const ItemModel* stored = box->find(BoxKey(*item.pk)))
                    item.totalQty = stored->totalQty;
            }
        }
        auto entries = keyedByPk(std::move(page.items), m_skipped, m_writtenKeys);
        // Taken now because the entries are moved into the write next.
        const qsizetype count = qsizetype(entries.size());
        auto writing = box->putManyInBackground(std::move(entries));
        const StoreStatus written = co_await writing;
        co_return storeParsed(m_key, written, count);
    }
    if (m_key == QLatin1String("category")) {
        const std::shared_ptr<Box<ItemCategoryModel>> box = m_storage->categoryBox();
        auto entries = keyedByPk(std::move(page.categories), m_skipped, m_writtenKeys);
        const qsizetype count = qsizetype(entries.size());
        auto writing = box->putManyInBackground(std::move(entries));
        const StoreStatus written = co_await writing;
        co_return storeParsed(m_key, written, count);
    }
    if (m_key == QLatin1String("user")) {
        const std::shared_ptr<Box<UserModel>> box = m_storage->userBox();
        auto entries = keyedByPk(std::move(page.users), m_skipped, m_writtenKeys);
        // Keeps a download from overwriting the signed-in user's record. Its key is already in
        // m_writtenKeys by now, and the dropped entry is not counted as skipped.
        std::erase_if(entries, [](const auto& entry) { return entry.first == BoxKey(UserService::kCurrentUserKey); });
        const qsizetype count = qsizetype(entries.size());
        auto writing = box->putManyInBackground(std::move(entries));
        const StoreStatus written = co_await writing;
        co_return storeParsed(m_key, written, count);
    }
    if (m_key == QLatin1String("stock_quant")) {
        if (page.unreadable)
            co_return failure(*page.unreadable);
        // Added here and not while reading, since readStock is const and may run while another
        // page is being stored.
        m_skipped += page.stockSkipped;
        auto storing = storeStock(std::move(page.stock));
        co_return co_await storing;
    }
    co_return storeOnThisThread(page.records);
}

namespace {

// A row without a quantity clears the item's total, unlike an item page in an incremental run,
// which keeps the stored one.
void applyQuantity(ItemModel& item, const std::optional<double>& quantity)
{
    if (quantity)
        item.totalQty = Number(*quantity);
    else
        item.totalQty = std::nullopt;
}

} // namespace

QCoro::Task<SyncKeyStore::ReadPage> SyncKeyStore::readStock(Json records) const
{
    ReadPage page;
    page.received = qsizetype(records.size());
    auto read = readEach<ItemStockQuantModel>(records, m_key);
    if (!read) {
        page.unreadable = read.error();
        co_return page;
    }
    const std::shared_ptr<Box<ItemModel>> items = m_storage->productBox();
    if (!items) {
        page.unreadable = QStringLiteral("stock_quant: the item box is not open");
        co_return page;
    }
    // The stored bytes of the named items are taken here (nothing is decoded); a worker reads
    // them and sets the quantities.
    auto updates = std::make_shared<std::vector<StockUpdate>>();
    updates->reserve(std::size_t(read.value().size()));
    for (const ItemStockQuantModel& row : read.value()) {
        const QString itemId = row.itemId.value_or(QString());
        // An empty id is not looked up; it takes the end iterator and is skipped like an id the
        // box does not have.
        const auto stored = itemId.isEmpty() ? items->entries().end() : items->entries().find(BoxKey(itemId));
        if (stored == items->entries().end()) {
            ++page.stockSkipped;
            continue;
        }
        std::optional<double> quantity;
        if (row.quantity)
            quantity = double(*row.quantity);
        // The bytes are kept beside the item because storeStock compares buffer addresses to
        // notice a write made in the meantime. While this copy holds the buffer, its address
        // cannot be reused for newer data.
        updates->push_back({BoxKey(itemId), stored.bytes(), quantity, std::nullopt});
    }
    if (updates->empty())
        co_return page;
    // The lambda shares ownership of the vector and does not capture `this`, so the updates stay
    // valid for the worker even if this coroutine is destroyed first.
    auto reading = runInWorker([updates, registry = m_storage->registry()] {
        for (StockUpdate& update : *updates) {
            Result<ItemModel, CodecError> item = decodeStoredRecord<ItemModel>(update.bytes, *registry);
            // An update left without an item is not lost: storeStock sees that and reads the item
            // from the box.
            if (!item)
                continue;
            applyQuantity(item.value(), update.quantity);
            update.item = std::move(item).value();
        }
        return true;
    });
    // Without a worker (or after a failed one) the items are read when the page is stored.
    (void)co_await reading;
    page.stock = std::move(*updates);
    co_return page;
}

// Checks the prepared items against the box as it is now, since it may have changed while the
// worker ran. No co_await stands between that check and the start of the write, so no other
// coroutine on this thread can get in between.
QCoro::Task<Result<void, QString>> SyncKeyStore::storeStock(std::vector<StockUpdate> updates)
{
    const std::shared_ptr<Box<ItemModel>> items = m_storage->productBox();
    if (!items)
        co_return failure(QStringLiteral("stock_quant: the item box is not open"));
    std::vector<std::pair<BoxKey, ItemModel>> puts;
    puts.reserve(updates.size());
    for (StockUpdate& update : updates) {
        const auto now = items->entries().find(update.key);
        // The item was removed after the page was read; skipping the row keeps it from bringing
        // the item back.
        if (now == items->entries().end()) {
            ++m_skipped;
            continue;
        }
        // An item written since its bytes were taken (or one the worker could not read) is
        // read again here, as it is stored now.
        if (!update.item || now.bytes().constData() != update.bytes.constData()) {
            std::optional<ItemModel> current = items->get(update.key);
            if (!current)
                continue;
            applyQuantity(*current, update.quantity);
            update.item = std::move(current);
        }
        update.bytes = QByteArray();
        puts.emplace_back(std::move(update.key), std::move(*update.item));
    }
    // The keys do not go into m_writtenKeys: "stock_quant" owns no box, so finish has nothing to
    // remove for it.
    const qsizetype count = qsizetype(puts.size());
    if (puts.empty())
        co_return Result<void, QString>();
    auto writing = items->putManyInBackground(std::move(puts));
    const StoreStatus written = co_await writing;
    co_return storeParsed(m_key, written, count);
}

template<typename R>
Result<void, QString> SyncKeyStore::readAndPut(Box<R>& box, const Json& records)
{
    auto read = readEach<R>(records, m_key);
    if (!read)
        return failure(read.error());
    auto entries = keyedByPk(std::move(read).value(), m_skipped, m_writtenKeys);
    const qsizetype count = qsizetype(entries.size());
    return storeParsed(m_key, box.putMany(std::move(entries)), count);
}

Result<void, QString> SyncKeyStore::storeOnThisThread(const Json& records)
{
    {
        if (m_key == QLatin1String("customer"))
            return readAndPut(*m_storage->supplierBox(), records);
        if (m_key == QLatin1String("bank_account_info"))
            return readAndPut(*m_storage->bankAccountBox(), records);
        if (m_key == QLatin1String("item_uom"))
            return readAndPut(*m_storage->uomBox(), records);
        if (m_key == QLatin1String("item_tag"))
            return readAndPut(*m_storage->itemTagBox(), records);
        if (m_key == QLatin1String("tab")) {
            auto read = readEach<TableHiveModel>(records, m_key);
            if (!read)
                return failure(read.error());
            StoreResult<FloorPlanCounts> stored = FloorPlanSync::storeTables(*m_storage->tableBox(), read.value());
            if (!stored)
                return failure(storeFailure(m_key, stored.error()));
            // Repeats the storing rule of FloorPlanSync and has to stay in step with it, or finish
            // would remove tables that were just stored. A pk sent first with "10" and later with
            // another flag is listed although it was removed, which is harmless: keysNotWritten
            // only walks the stored keys.
            for (const TableHiveModel& table : read.value())
                if (table.flag == QLatin1String("10") && table.pk && !table.pk->isEmpty())
                    m_writtenKeys.push_back(BoxKey(*table.pk));
            m_written += stored.value().upserted;
            m_removed += stored.value().removed;
            m_skipped += stored.value().skipped;
            return {};
        }
        if (m_key == QLatin1String("sector")) {
            auto read = readEach<PosSectorModel>(records, m_key);
            if (!read)
                return failure(read.error());
            // Halls are only collected here and do not raise m_written, so the final log shows 0
            // stored for this key.
            m_halls.append(std::move(read).value());
            return {};
        }
        if (m_key == QLatin1String("broadcast")) {
            auto read = readEach<BroadcastMessageModel>(records, m_key);
            if (!read)
                return failure(read.error());
            return {};
        }
        if (m_key == QLatin1String("price_list")) {
            for (const Json& result : records) {
                if (!result.is_object())
                    return failure(QStringLiteral("price_list: a result is not an object"));
                // A result without "line", or with one that is not an array, counts as having no
                // lines.
                auto read = readEach<ProductPriceLineModel>(result.value("line", Json::array()), m_key);
                if (!read)
                    return failure(read.error());
            }
            return {};
        }
        // An unknown key succeeds; its records appear only in the received count.
        return {};
    }
}

QCoro::Task<Result<void, QString>> SyncKeyStore::finish(bool complete)
{
    const QString tag = modeTag(m_scope);
    if (replacesBox(m_key) && m_scope == SyncScope::full) {
        const std::shared_ptr<BoxBase> box = ownedBox();
        if (!box)
            co_return failure(QStringLiteral("%1: its box is not open").arg(m_key));
        if (complete) {
            // Worked out on a worker: for a large box the comparison would hold up the UI, and
            // so would taking its keys at once (they are taken a part at a time). The copies
            // are touched here again only when no worker could be started.
            const bool keepCurrentUser = m_key == QLatin1String("user");
            QList<BoxKey> stored;
            stored.reserve(box->count());
            while (true) {
                // Continues after the last key taken. For 45000 keys the parts are 20000, 20000
                // and 5000, and the short one ends the loop; for exactly 40000 a third, empty part
                // does.
                const QList<BoxKey> part = box->keysAfter(stored.isEmpty() ? std::nullopt : std::optional(stored.constLast()), kKeysAtOnce);
                stored.append(part);
                if (part.size() < kKeysAtOnce)
                    break;
                auto passing = passThroughEventLoop();
                co_await passing;
                // The box may have been closed while other events ran, so this is asked before the
                // next part is taken.
                if (!box->isOpen())
                    co_return failure(QStringLiteral("%1: its box is not open").arg(m_key));
            }
            // Empties m_writtenKeys, so a complete full run may be finished only once: a second
            // call would find every stored key unwritten.
            auto keys = std::make_shared<std::pair<QList<BoxKey>, std::vector<BoxKey>>>(std::move(stored), std::move(m_writtenKeys));
            auto finding = runInWorker([keys, keepCurrentUser] {
                return keysNotWritten(keys->first, std::move(keys->second), keepCurrentUser);
            });
            WorkerResult<QList<BoxKey>> found = co_await finding;
            // Only notStarted proves that the lambda has not moved the written keys out. After
            // another failure that list could be empty, and comparing against it would mark the
            // whole box for removal.
            if (!found && found.error().kind == WorkerError::Kind::notStarted)
                found = keysNotWritten(keys->first, std::move(keys->second), keepCurrentUser);
            if (!found)
                co_return failure(
                    QStringLiteral("%1: the records no longer sent cannot be worked out: %2").arg(m_key, found.error().message));
            const QList<BoxKey>& stale = found.value();
            // 600 stale keys go in batches of 250, 250 and 100, with a pass through the event loop
            // before the second and the third. If a batch fails, the earlier ones stay removed.
            for (qsizetype from = 0; from < stale.size(); from += kRemovalBatch) {
                if (from > 0) {
                    auto passing = passThroughEventLoop();
                    co_await passing;
                }
                if (StoreStatus removed = box->removeMany(stale.mid(from, kRemovalBatch)); !removed)
                    co_return failure(storeFailure(m_key, removed.error()));
            }
            m_removed += int(stale.size());
            logInfo(QStringLiteral("🧹 %1 %2: replaced, %3 stored, %4 no longer sent removed").arg(tag, m_key).arg(m_written).arg(stale.size()));
        } else {
            // The difference is held at 0 or above because m_writtenKeys lists a repeated key
            // twice: 100 stored records and 120 noted keys would otherwise give -20.
            logWarning(QStringLiteral("⚠️ %1 %2: download incomplete, %3 records kept as they were")
                           .arg(tag, m_key)
                           .arg(qMax<qsizetype>(0, box->count() - qsizetype(m_writtenKeys.size()))));
        }
    } else if (replacesBox(m_key) && m_received == 0) {
        logInfo(QStringLiteral("📭 %1 %2: nothing changed, box kept").arg(tag, m_key));
    }
    if (m_key == QLatin1String("category")) {
        // A failed flush is only logged and does not fail the key.
        if (StoreStatus flushed = m_storage->categoryBox()->flush(); !flushed)
            logWarning(QStringLiteral("⚠️ [Sync] category box flush failed: ") + flushed.error().message);
    }
    // The hook is optional, and calling an empty std::function would throw.
    if (m_key == QLatin1String("sector") && m_hooks.syncSectors) {
        auto handing = m_hooks.syncSectors(m_halls);
        co_await handing;
    }
    logInfo(QStringLiteral("✅ [Sync] %1: %2 received, %3 stored, %4 removed, %5 skipped")
                .arg(m_key)
                .arg(m_received)
                .arg(m_written)
                .arg(m_removed)
                .arg(m_skipped));
    co_return Result<void, QString>();
}

} // namespace zarv
