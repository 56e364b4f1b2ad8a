/*
 * Runs the master-data sync: it asks the backend which keys to download, fetches each key page by
 * page, stores the pages, and publishes progress through SyncState. syncAll takes the run lock and
 * turns any failure into state; run orders the steps, and downloadKey overlaps fetching, reading
 * and storing for one key. The order matters: the main keys, the bank list, "stock_quant", then
 * syncEnd, then the index rebuild. The stored last-download date moves forward only when no key
 * broke off, so an incomplete run is fetched again. The functions at the end read a key's records
 * back from the server and look for one that matches what was sent.
 */
#include "backend/state/sync_notifier.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/app_service.h"
#include "backend/network/http_service.h"
#include "backend/settings/product_image_base.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "backend/sync/floor_plan_sync.h"
#include "backend/sync/master_sync_store.h"
#include "backend/sync/sync_page_address.h"
#include "backend/sync/sync_pages.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"
#include "utilities/free_memory.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Sits among the sync keys of the start reply, but readKeys passes over it, so it is neither
// counted nor downloaded.
const QLatin1StringView kServerTimestamp{"server_timestamp"};
// This key goes into its own list because run downloads it only after the other keys and the bank
// list.
const QLatin1StringView kStockQuant{"stock_quant"};

QString bodyOf(const GenericResponse& reply)
{
    return reply.messageOr(QString());
}

/// One sync key of the start reply.
struct KeyEntry {
    // The name in the start reply; it also serves as stage name, status key and the key handed to
    // the store.
    QString key;
    // Kept whole, because downloadKey later reads both sync_url and sync_item_count from it.
    Json entry;
    // The announced number of items, 0 when the reply leaves it out or sends null.
    int count = 0;
};
using KeyLists = std::pair<std::vector<KeyEntry>, std::vector<KeyEntry>>;

/// The keys of the start reply in its order, "stock_quant" apart; fails on an entry that is
/// not an object or a count that is not an integer.
Result<KeyLists, QString> readKeys(const Json& ret)
{
    // The first list is downloaded before the bank list, the second after it.
    KeyLists lists;
    if (!ret.is_object())
        return failure(QStringLiteral("the sync start reply holds no keys"));
    // ordered_json iterates in the order the reply was written, which is what makes the server's
    // order the download order.
    for (const auto& [name, entry] : ret.items()) {
        const QString key = QString::fromStdString(name);
        if (key == kServerTimestamp)
            continue;
        if (!entry.is_object())
            return failure(QStringLiteral("%1: its sync entry is not an object").arg(key));
        // Absent and null both count as 0. A number written as 12.0 is a float to the JSON
        // library, so it fails here, and one such entry stops the run before any key is
        // downloaded.
        int count = 0;
        const auto found = entry.find("sync_item_count");
        if (found != entry.end() && !found->is_null()) {
            if (!found->is_number_integer())
                return failure(QStringLiteral("%1: sync_item_count is not an integer").arg(key));
            count = int(found->get<qint64>());
        }
        KeyEntry keyEntry{key, entry, count};
        if (key == kStockQuant)
            lists.second.push_back(std::move(keyEntry));
        else
            lists.first.push_back(std::move(keyEntry));
    }
    return lists;
}

// Gives empty text when nothing was stored yet or a null was stored, so callers need not tell the
// two apart.
QString storedLastDownload(const StorageService& storage)
{
    const std::optional<Value> value = HiveManager::getKeyValue(storage.configBox(), BoxKey(SettingsKey::lastDateTime));
    if (!value || value->isNull())
        return QString();
    return value->toString();
}

// Gives empty text when sync_url is missing or is not a string; the caller passes that on to the
// page reader instead of failing here.
QString syncUrlOf(const Json& entry)
{
    const auto found = entry.find("sync_url");
    if (found == entry.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

// Used for the log only; no decision depends on this text.
QString scopeName(SyncScope scope)
{
    if (scope == SyncScope::full)
        return QStringLiteral("FULL");
    return QStringLiteral("incremental");
}

// Shared by downloadKey and readSyncKeyRecords, so that both ask for pages with the same method,
// header type and target.
ReqOptions pageRequest()
{
    ReqOptions options;
    options.method = ReqMethod::get;
    options.headerType = HeaderType::user;
    options.target = ApiTarget::zarvRootApi;
    return options;
}

} // namespace

// Supplies masterSyncSteps(), which the constructor falls back on when it is given no steps. A
// step that is set replaces the built-in way of doing the same work.
ZARV_HOOK_TABLE(MasterSyncSteps, masterSyncSteps)

struct SyncNotifier::Run {
    // The scope really used, which is full when an empty core box overruled an incremental
    // request.
    SyncScope scope = SyncScope::incremental;
    /// What replaces "ldd" in page addresses: empty in a full run.
    QString pageLastDownload;
    // Counts keys that were gone through, including those whose download broke off, so that
    // progress still moves on.
    int finishedKeys = 0;
    // Set once before the first download; the share of progress each key gets depends on it.
    int keyCount = 0;
    /// "key: reason" of every key whose download broke off.
    QStringList failedKeys;
};

SyncNotifier::SyncNotifier(std::shared_ptr<ApiService> api, std::shared_ptr<HttpService> http,
                           std::shared_ptr<StorageService> storage, std::optional<MasterSyncSteps> steps)
    : Notifier(SyncState{})
    , m_api(getIt.require<ApiService>(std::move(api)))
    , m_http(getIt.require<HttpService>(std::move(http)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_steps(steps ? std::move(*steps) : masterSyncSteps())
{
}

SyncNotifier::~SyncNotifier() = default;

// Looks the key up in a fixed table and falls back on a general label, so a key the server adds
// later still shows readable text.
QString SyncNotifier::getLabelForStage(const QString& key)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"category", "Ангилал татаж байна..."},
        {"item", "Бараа татаж байна..."},
        {"item_uom", "Хэмжих нэгж татаж байна..."},
        {"item_tag", "Шошго татаж байна..."},
        {"stock_quant", "Үлдэгдэл татаж байна..."},
        {"user", "Хэрэглэгч татаж байна..."},
        {"customer", "Харилцагч татаж байна..."},
        {"bank_account_info", "Банкны мэдээлэл татаж байна..."},
        {"public_category", "Татварын ангилал татаж байна..."},
    };
    // The table holds UTF-8 bytes, so the label must be decoded with fromUtf8; the names are plain
    // ASCII and can be compared as Latin-1.
    for (const auto& [name, label] : labels)
        if (key == QLatin1String(name))
            return QString::fromUtf8(label);
    return QStringLiteral("Мэдээлэл татаж байна...");
}

// Decides whether an incremental run has anything to build on. Closed boxes and missing storage
// count as empty, which leads run to a full download.
bool SyncNotifier::coreBoxEmpty() const
{
    ZARV_ASSERT_OR(m_storage, return true);
    const auto items = m_storage->productBox();
    if (!items || items->isEmpty())
        return true;
    // Only the first info record is consulted. With the activity "APPOINTMENT", products alone are
    // enough and missing categories do not force a full run.
    QString activity;
    if (const auto info = m_storage->infoBox(); info && !info->isEmpty())
        activity = info->valueAt(0).value_or(InfoModel{}).posActivity;
    if (activity == QLatin1String("APPOINTMENT"))
        return false;
    const auto categories = m_storage->categoryBox();
    return !categories || categories->isEmpty();
}

// ---- State setters ----------------------------------------------------------------------

void SyncNotifier::setSyncing(bool syncing)
{
    // Like the setters below, this copies the current state, changes the copy and publishes it
    // with one setState, so the other fields keep their values.
    SyncState next = state();
    next.isSyncing = syncing;
    setState(next);
}

void SyncNotifier::setError(std::optional<QString> error)
{
    SyncState next = state();
    next.error = std::move(error);
    setState(next);
}

void SyncNotifier::setSyncProgress(double progress)
{
    SyncState next = state();
    next.syncProgress = progress;
    setState(next);
}

void SyncNotifier::setTotalItemsToSync(int total)
{
    // Resets the synced count together with the total, since a count from the previous run would
    // distort the ratio in addSyncedItems.
    SyncState next = state();
    next.totalItemsToSync = total;
    next.totalItemsSynced = 0;
    setState(next);
}

void SyncNotifier::setSyncStage(const QString& name, const QString& label, int total)
{
    // All four stage fields change in one publication, so a listener never sees a new stage name
    // with the old stage's counts.
    SyncState next = state();
    next.currentStageName = name;
    next.currentStageLabel = label;
    next.currentStageTotalItems = total;
    next.currentStageItemsSynced = 0;
    setState(next);
}

void SyncNotifier::addSyncedItems(int count)
{
    // With a total of 101, adding 30 gives 30/101, about 0.30. The clamp holds the value at 1.0 if
    // more is added than was announced, and a total below 1 gives 0.0 instead of a division by
    // zero.
    SyncState next = state();
    next.totalItemsSynced += count;
    if (next.totalItemsToSync < 1)
        next.syncProgress = 0.0;
    else
        next.syncProgress = std::clamp(double(next.totalItemsSynced) / double(next.totalItemsToSync), 0.0, 1.0);
    setState(next);
}

void SyncNotifier::setStageItemsSynced(int count)
{
    // Takes an absolute count, not an increment: downloadKey passes what the store has received so
    // far.
    SyncState next = state();
    next.currentStageItemsSynced = count;
    setState(next);
}

void SyncNotifier::setKeyStatus(const QString& key, bool stored)
{
    // downloadKey sets false as a key starts and true only once it is completely stored, so a key
    // that broke off keeps false.
    SyncState next = state();
    next.syncStatus.insert(key, stored);
    setState(next);
}

void SyncNotifier::end()
{
    // Publishes the finished state in one step and leaves error as it was.
    SyncState next = state();
    next.isSyncing = false;
    next.syncProgress = 1.0;
    next.lastSyncTime = Clock::instance().now();
    setState(next);
}

// ---- The run ----------------------------------------------------------------------------

QCoro::Task<> SyncNotifier::startSync()
{
    auto running = syncAll();
    co_await running;
}

// Every way out of the run except the notifier's destruction reaches the final setState, so
// isSyncing does not stay true after a failure or an exception.
QCoro::Task<> SyncNotifier::syncAll(SyncScope scope)
{
    const Alive alive(this);
    // This check only serves the log; the lock on the next line is what keeps runs apart.
    if (m_runs.isLocked())
        logInfo(QStringLiteral("[Sync] a run is going on; the next one waits for it to end"));
    // The guard lives until the coroutine ends. The build hold is declared after it and so is
    // destroyed first, which means a build it starts belongs to this run and not to the next one
    // in the queue.
    const AsyncMutex::Guard oneAtATime = co_await m_runs.lock();
    if (!alive)
        co_return;
    // The pages written go into the product index by the rebuild that ends the run, or, when
    // the run breaks off before it, by one build as it ends: never a build per page.
    ProductCacheService::BuildHold oneBuildForTheRun;
    if (const std::shared_ptr<ProductCacheService> cache = getIt.find<ProductCacheService>())
        oneBuildForTheRun = cache->holdBuilds();
    {
        // A new run clears the previous error and progress in the same publication that sets
        // isSyncing.
        SyncState next = state();
        next.isSyncing = true;
        next.error = std::nullopt;
        next.syncProgress = 0.0;
        setState(next);
    }
    // Gathers the reason from a returned failure and from a thrown exception alike, so that one
    // block below reports both.
    std::optional<QString> failureText;
    try {
        auto running = run(scope);
        Result<void, QString> done = co_await running;
        if (!alive)
            co_return;
        if (!done)
            failureText = done.error();
    } catch (const std::exception& e) {
        failureText = QString::fromUtf8(e.what());
    } catch (...) {
        failureText = QStringLiteral("unexpected error");
    }
    // The state is read again here because the run published many changes since the start; using
    // the earlier copy would undo them. On failure, syncProgress and lastSyncTime keep the values
    // they had.
    SyncState next = state();
    if (failureText) {
        logError(QStringLiteral("❌ [Sync] Sync failed: ") + *failureText);
        next.error = QStringLiteral("Sync failed: ") + *failureText;
    } else {
        next.syncProgress = 1.0;
        next.lastSyncTime = Clock::instance().now();
        logInfo(QStringLiteral("🎉 [Sync] Sync completed successfully!"));
    }
    next.isSyncing = false;
    setState(next);
}

// Two kinds of failure are kept apart. A failed store or start reply returns at once, while a
// download that broke off is noted in failedKeys and the remaining keys still run.
QCoro::Task<Result<void, QString>> SyncNotifier::run(SyncScope scope)
{
    const Alive alive(this);
    ZARV_ASSERT_OR(m_api && m_http && m_storage, co_return failure(QStringLiteral("the sync services are missing")));
    Run run;
    const QString lastDownload = storedLastDownload(*m_storage);
    // An incremental reply holds changes only, so with nothing stored it would leave the boxes
    // incomplete.
    if (scope == SyncScope::incremental && coreBoxEmpty()) {
        logWarning(QStringLiteral("⚠️ [Sync] core box is empty while incremental requested - forcing FULL sync"));
        scope = SyncScope::full;
    }
    run.scope = scope;
    // Left empty in a full run, even when a date is stored, so that the pages are not limited to
    // changes since that date. The stored date is still kept for the log lines.
    if (scope == SyncScope::incremental)
        run.pageLastDownload = lastDownload;
    const QString modeName = scopeName(scope);
    logInfo(QStringLiteral("🔄 [Sync] Starting %1 sync (last download: \"%2\")").arg(modeName, lastDownload));

    auto starting = m_api->syncStart(scope);
    const GenericResponse start = co_await starting;
    // The empty result reads as success, but syncAll makes the same check before it looks at the
    // result. The same holds for the later checks in this method and in downloadKey.
    if (!alive)
        co_return {};
    if (!start.success)
        co_return failure(QStringLiteral("syncStart failed: ") + bodyOf(start));

    Result<KeyLists, QString> keys = readKeys(start.ret);
    if (!keys)
        co_return failure(keys.error());
    // These refer into keys, which must therefore stay in place for as long as the loops below
    // run.
    const std::vector<KeyEntry>& mainKeys = keys.value().first;
    const std::vector<KeyEntry>& afterKeys = keys.value().second;
    // Starts at 1, so a reply that announces no items still gives a total that can be divided by.
    // Counts of 30 and 70 give 101.
    int total = 1;
    for (const KeyEntry& entry : mainKeys)
        total += entry.count;
    for (const KeyEntry& entry : afterKeys)
        total += entry.count;
    setTotalItemsToSync(total);
    run.keyCount = int(mainKeys.size() + afterKeys.size());

    // One key at a time: the next download starts only after the previous key is stored and
    // finished. That also lets downloadKey change run without locking.
    for (const KeyEntry& entry : mainKeys) {
        auto downloading = downloadKey(run, entry.key, entry.entry);
        Result<void, QString> done = co_await downloading;
        if (!alive)
            co_return {};
        if (!done)
            co_return done;
    }

    logInfo(QStringLiteral("🏦 [Sync] Syncing bank accounts..."));
    // A configured step wins over the registered AppService. Neither path returns a result to
    // check here, and a missing service is only logged, so the run goes on to the stock key.
    if (m_steps.syncBankList) {
        auto banks = m_steps.syncBankList();
        co_await banks;
        if (!alive)
            co_return {};
    } else if (const std::shared_ptr<AppService> app = getIt.find<AppService>()) {
        auto banks = app->syncBankList();
        co_await banks;
        if (!alive)
            co_return {};
    } else {
        logWarning(QStringLiteral("⚠️ [Sync] no app service is registered; banks not synced"));
    }

    // A reply without "stock_quant" leaves this list empty and the loop does nothing.
    for (const KeyEntry& entry : afterKeys) {
        auto downloading = downloadKey(run, entry.key, entry.entry);
        Result<void, QString> done = co_await downloading;
        if (!alive)
            co_return {};
        if (!done)
            co_return done;
    }

    // The keys together take progress to 0.9; the rest is left for syncEnd and the index, and
    // syncAll sets 1.0 on success.
    setSyncProgress(0.95);
    // syncEnd supplies the date from which the next incremental run asks for changes. Calling it
    // with a key incomplete would move that date past records that never arrived.
    if (run.failedKeys.isEmpty()) {
        auto ending = finishWithSyncEnd();
        co_await ending;
        if (!alive)
            co_return {};
    } else {
        logError(QStringLiteral("❌ [Sync] %1 key(s) incomplete; LAST_DATE_TIME stays \"%2\" so the next run fetches them again")
                     .arg(run.failedKeys.size())
                     .arg(lastDownload));
    }

    const QString cacheStage = QStringLiteral("cache");
    const QString cacheLabel = QStringLiteral("Кэш шинэчилж байна...");
    setSyncStage(cacheStage, cacheLabel, 0);
    // The memory the pages took goes back to the system before the index is built, so that
    // the build's own memory does not come on top of it.
    auto releasing = runInWorker([] {
        returnFreeMemoryToSystem();
        return true;
    });
    (void)co_await releasing;
    if (!alive)
        co_return {};
    // Done even when keys broke off, so that the pages which did arrive are taken into the product
    // index.
    auto rebuilding = rebuildIndex();
    co_await rebuilding;
    if (!alive)
        co_return {};

    // Reported only now, after the rebuild, so a broken download ends the run as failed without
    // skipping the steps that still make sense.
    if (!run.failedKeys.isEmpty())
        co_return failure(QStringLiteral("Failed to fetch ") + run.failedKeys.join(QStringLiteral("; ")));
    co_return Result<void, QString>();
}

// Downloads one key and returns a failure only when storing fails. A broken download returns
// success and is recorded in run.failedKeys instead. The run is held by reference, so the caller
// must keep it alive until this task ends.
QCoro::Task<Result<void, QString>> SyncNotifier::downloadKey(Run& run, QString key, Json entry)
{
    const Alive alive(this);
    // Read again from the entry; a null or absent count stays 0, in agreement with readKeys.
    int announced = 0;
    if (const auto found = entry.find("sync_item_count"); found != entry.end() && found->is_number_integer())
        announced = int(found->get<qint64>());
    setKeyStatus(key, false);
    const QString label = getLabelForStage(key);
    setSyncStage(key, label, announced);

    // The hooks give the store what it cannot get by itself here: the image base and a way to hand
    // halls back to this notifier.
    SyncKeyStore::Hooks hooks;
    hooks.imageBase = productImageBase();
    hooks.syncSectors = [this](QList<PosSectorModel> halls) { return handOverHalls(std::move(halls)); };
    const auto store = std::make_shared<SyncKeyStore>(m_storage, key, run.scope, std::move(hooks));

    const QString syncUrl = syncUrlOf(entry);
    std::optional<QString> brokenOff;
    // The pages follow one another (each reply names the next), so the next page is asked
    // for as soon as a reply's body is in, before the reply is read (SyncPageRequests).
    // Reading (on workers) and storing (in order, for the large keys on a worker too) go on
    // meanwhile; at most kPagesAhead pages wait to be stored, the oldest is waited for first.
    SyncPageRequests pages(*m_http, syncUrl, run.pageLastDownload, pageRequest());
    // Gives an empty optional when the page address is refused, which is why each call is followed
    // by a check that leads to refused().
    const auto ask = [&](int page) { return pages.ask(page); };
    const auto refused = [&] {
        logError(QStringLiteral("❌ [Sync] Refused the page address of %1: not a relative path on the base address").arg(key));
        brokenOff = QStringLiteral("the page address is not a relative path");
    };
    // Holds the pages in the order they arrived. The front is always the oldest, so taking results
    // from there keeps the order of storing.
    std::deque<QCoro::Task<Result<void, QString>>> storing;
    std::optional<QString> storeFailed;
    int page = 1;
    std::optional<QCoro::Task<GenericResponse>> fetching = ask(page);
    if (!fetching)
        refused();
    while (fetching) {
        GenericResponse reply = co_await *fetching;
        // Cleared before the next page is asked for, so from here on a set value means exactly one
        // request is still open. The code after the loop relies on this.
        fetching.reset();
        if (!alive)
            co_return {}; // the next page is not asked for; the pages handed over end by themselves
        if (!reply.success) {
            const QString body = bodyOf(reply);
            logError(QStringLiteral("❌ [Sync] Failed to fetch ") + key + QStringLiteral(": ") + body);
            brokenOff = body;
            break;
        }
        // A reply without a results array is handed on as an empty page, so its next_page is still
        // followed.
        Json results = Json::array();
        std::optional<int> nextPage;
        if (const auto found = reply.ret.find("results"); found != reply.ret.end() && found->is_array())
            results = std::move(*found);
        if (const auto found = reply.ret.find("next_page"); found != reply.ret.end() && found->is_number_integer())
            nextPage = int(found->get<qint64>());
        // On page 1, a next_page of 2 is asked for here, before the results go to the store. A
        // next_page of 1 is not asked for, as it would repeat the same page without end.
        if (nextPage && *nextPage > page)
            fetching = ask(*nextPage);
        // Comes before the checks on next_page, so the records of this reply are kept even if the
        // address of the following page turns out to be unusable.
        storing.push_back(store->storeInTurn(store->readPage(std::move(results))));
        if (!nextPage)
            break;
        if (*nextPage <= page) {
            logError(QStringLiteral("❌ [Sync] %1: next_page %2 after page %3 does not advance").arg(key).arg(*nextPage).arg(page));
            brokenOff = QStringLiteral("next_page does not advance");
            break;
        }
        page = *nextPage;
        // Here next_page did advance, so an empty optional can only mean that ask refused the
        // address.
        if (!fetching) {
            refused();
            break;
        }
        // Waits while too many pages are queued, and also collects pages that are already done,
        // which costs no waiting. The task is removed only after its result is in, because the
        // await works on the element inside the deque.
        while (!storing.empty() && (storing.size() > kPagesAhead || storing.front().isReady())) {
            Result<void, QString> stored = co_await storing.front();
            storing.pop_front();
            if (!alive)
                co_return {};
            if (!stored) {
                storeFailed = stored.error();
                break;
            }
        }
        setStageItemsSynced(store->received());
        if (storeFailed)
            break;
    }
    // Every page handed over is stored (or refused after a failed write) before the key
    // ends; a page still asked for after a failed write is not wanted, but ends before the run.
    while (!storing.empty()) {
        Result<void, QString> stored = co_await storing.front();
        storing.pop_front();
        if (!alive)
            co_return {};
        // Only the first failure is kept, since it is the one that explains the refusals that
        // follow it.
        if (!stored && !storeFailed)
            storeFailed = stored.error();
    }
    // Still set only when the loop ended on a failed write; every other way out leaves no request
    // open.
    if (fetching)
        (void)co_await *fetching;
    auto settling = pages.settle();
    co_await settling;
    if (!alive)
        co_return {};
    // Returns before finish and before the counters, so the key keeps status false and the whole
    // run ends as failed.
    if (storeFailed)
        co_return failure(*storeFailed);
    setStageItemsSynced(store->received());

    // Tells the store whether the download was complete, so it must come after the last queued
    // page has been stored.
    auto finishing = store->finish(!brokenOff);
    Result<void, QString> finished = co_await finishing;
    if (!alive)
        co_return {};
    if (!finished)
        co_return finished;
    if (brokenOff)
        run.failedKeys.append(key + QStringLiteral(": ") + *brokenOff);
    else
        setKeyStatus(key, true);
    // Adds the announced count, not the received one, so the sum fits the total that was built
    // from the same numbers.
    addSyncedItems(announced);
    ++run.finishedKeys;
    // Overwrites the ratio addSyncedItems has just published: progress follows keys, not items.
    // With 4 keys it goes 0.3, 0.5, 0.7, 0.9. The max avoids a division by zero.
    setSyncProgress(0.1 + double(run.finishedKeys) * 0.8 / double(std::max(1, run.keyCount)));
    co_return Result<void, QString>();
}

// Nothing here fails the run. If the reply is unsuccessful or carries no date, the old date stays
// stored and the next incremental run starts from it again.
QCoro::Task<> SyncNotifier::finishWithSyncEnd()
{
    const Alive alive(this);
    auto ending = m_api->syncEnd();
    const GenericResponse reply = co_await ending;
    if (!alive)
        co_return;
    if (!reply.success) {
        logWarning(QStringLiteral("⚠️ [Sync] syncEnd failed: ") + bodyOf(reply));
        co_return;
    }
    const auto found = reply.ret.find("last_downloaded_date");
    if (found == reply.ret.end() || found->is_null()) {
        logWarning(QStringLiteral("⚠️ [Sync] syncEnd reply has no last_downloaded_date"));
        co_return;
    }
    // Taken once, so the decision and the log line compare the server's time with the same moment.
    const DateTime now = Clock::instance().now();
    const LastDownloadDecision decision = decideLastDownload(*found, now);
    // The switch only chooses what to log; decision.stored is written afterwards in all three
    // cases. serverTime is read only in the futureReplaced case.
    switch (decision.kind) {
    case LastDownloadDecision::Kind::futureReplaced:
        logError(QStringLiteral("❌ [Sync] Server returned FUTURE timestamp! server: %1, now: %2")
                     .arg(decision.serverTime->toIso8601(), now.toIso8601()));
        break;
    case LastDownloadDecision::Kind::unreadable:
        logError(QStringLiteral("❌ [Sync] last_downloaded_date is not a number: ") + QString::fromStdString(found->dump()));
        break;
    case LastDownloadDecision::Kind::received:
        break;
    }
    auto storing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::lastDateTime), Value(decision.stored));
    co_await storing;
    if (!alive)
        co_return;
    logInfo(QStringLiteral("🕒 [Sync] LAST_DATE_TIME = ") + decision.stored);
}

QCoro::Task<> SyncNotifier::rebuildIndex()
{
    // A configured step replaces the cache service. With neither present there is no index to
    // build and the run simply continues.
    if (m_steps.rebuildProductIndex) {
        auto rebuilding = m_steps.rebuildProductIndex();
        co_await rebuilding;
        co_return;
    }
    if (const std::shared_ptr<ProductCacheService> cache = getIt.find<ProductCacheService>()) {
        auto rebuilding = cache->rebuild();
        co_await rebuilding;
    }
}

QCoro::Task<> SyncNotifier::handOverHalls(QList<PosSectorModel> halls)
{
    // A configured step takes the halls and the sector box is left alone. Otherwise they go
    // straight into the box, where a closed box or a failed write is logged but does not fail the
    // key.
    if (m_steps.syncSectors) {
        auto handing = m_steps.syncSectors(std::move(halls));
        co_await handing;
        co_return;
    }
    const auto box = m_storage->sectorBox();
    if (!box) {
        logWarning(QStringLiteral("⚠️ [Sync] sector box is not open; halls not stored"));
        co_return;
    }
    const StoreResult<FloorPlanCounts> stored = FloorPlanSync::storeHalls(*box, halls);
    if (!stored)
        logError(QStringLiteral("❌ [Sync] halls cannot be stored: ") + stored.error().message);
}

// Refreshes the categories outside a run and reports through its result, without touching
// SyncState. An unsuccessful reply leaves the box unchanged and is not treated as a failure.
QCoro::Task<Result<void, QString>> SyncNotifier::syncCategories()
{
    const Alive alive(this);
    ZARV_ASSERT_OR(m_api && m_storage,
                   co_return failure(QStringLiteral("Failed to sync categories: the services are missing")));
    auto asking = m_api->getCategories();
    const GenericResponse reply = co_await asking;
    if (!alive)
        co_return {};
    if (!reply.success)
        co_return Result<void, QString>();
    const auto box = m_storage->categoryBox();
    if (!box)
        co_return failure(QStringLiteral("Failed to sync categories: the category box is not open"));
    // The whole reply is parsed into memory first, so one unreadable category returns a failure
    // before the box is changed.
    std::vector<std::pair<BoxKey, ItemCategoryModel>> entries;
    QSet<BoxKey> kept;
    if (const auto found = reply.ret.find("categories"); found != reply.ret.end() && found->is_array()) {
        for (const Json& element : *found) {
            auto category = ItemCategoryModel::fromJson(element);
            if (!category)
                co_return failure(QStringLiteral("Failed to sync categories: ") + category.error().message);
            const QString pk = category.value().pk.value_or(QString());
            // Without a pk there is no key to store the category under, so it is left out.
            if (pk.isEmpty())
                continue;
            kept.insert(BoxKey(pk));
            entries.emplace_back(BoxKey(pk), std::move(category).value());
        }
    }
    // The new list is stored before the old categories go, so the box is never empty between.
    if (StoreStatus stored = box->putMany(std::move(entries)); !stored)
        co_return failure(QStringLiteral("Failed to sync categories: ") + stored.error().message);
    // With A and B stored and B and C sent, the box holds A, B and C at this point and only A is
    // removed.
    QList<BoxKey> stale;
    for (const BoxKey& key : box->keys())
        if (!kept.contains(key))
            stale.append(key);
    if (StoreStatus removed = box->removeMany(stale); !removed)
        co_return failure(QStringLiteral("Failed to sync categories: ") + removed.error().message);
    co_return Result<void, QString>();
}

// Both notifiers are created without arguments, so this one takes its services from getIt and its
// steps from masterSyncSteps().
const NotifierProvider<SyncNotifier> syncNotifierProvider([](ProviderScope&) { return std::make_shared<SyncNotifier>(); });
const NotifierProvider<LibraryRefreshNotifier> libraryRefreshProvider(
    [](ProviderScope&) { return std::make_shared<LibraryRefreshNotifier>(); });

// Reads a key's full set of records into memory without writing them to a box here. An empty
// optional means the read failed, while an empty list means the server has no records.
QCoro::Task<std::optional<QList<Json>>> readSyncKeyRecords(QString key, std::shared_ptr<ApiService> api, std::shared_ptr<HttpService> http)
{
    const std::shared_ptr<ApiService> backend = getIt.require<ApiService>(std::move(api));
    const std::shared_ptr<HttpService> transport = getIt.require<HttpService>(std::move(http));
    auto starting = backend->syncStart(SyncScope::full);
    const GenericResponse start = co_await starting;
    // A reply that is not an object gives end(), so the check below handles it like a key that is
    // not listed.
    const auto entry = start.ret.is_object() ? start.ret.find(key.toStdString()) : start.ret.end();
    if (!start.success || entry == start.ret.end() || !entry->is_object()) {
        logError(QStringLiteral("❌ [Sync] The sync start lists no page address of %1: ").arg(key) + bodyOf(start));
        co_return std::nullopt;
    }
    // The empty date asks for all records and not just the recent changes, matching the full scope
    // requested above.
    auto reading = readAllSyncPages(*transport, syncUrlOf(*entry), QString(), pageRequest());
    Result<Json, QString> pages = co_await reading;
    if (!pages) {
        logError(QStringLiteral("❌ [Sync] Failed to read ") + key + QStringLiteral(": ") + pages.error());
        co_return std::nullopt;
    }
    QList<Json> records;
    records.reserve(qsizetype(pages.value().size()));
    for (Json& record : pages.value())
        records.append(std::move(record));
    co_return records;
}

namespace {

// Compares by number when at least one side is a JSON number: "12.50" equals 12.5. Two strings are
// compared as text, so "1.0" and "1" differ. Text that is not a number never equals a number.
bool sameValue(const Json& held, const Json& sent)
{
    if (held == sent)
        return true;
    const auto number = [](const Json& value) -> std::optional<double> {
        if (value.is_number())
            return value.get<double>();
        if (!value.is_string())
            return std::nullopt;
        bool ok = false;
        const double read = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        return ok ? std::optional<double>(read) : std::nullopt;
    };
    if (!held.is_number() && !sent.is_number())
        return false;
    const std::optional<double> a = number(held);
    const std::optional<double> b = number(sent);
    return a && b && *a == *b;
}

} // namespace

// Returns the first match as a pointer into records, so it is valid only as long as that list is.
// Given a sent name "Tea" and price 5, with name as identity and price as value, a record with
// price "5.00" matches and one with price 6 does not.
const Json* findWrittenRecord(const QList<Json>& records, const Json& sent, const std::vector<const char*>& identity,
                              const std::vector<const char*>& values)
{
    if (!sent.is_object())
        return nullptr;
    for (const Json& record : records) {
        if (!record.is_object())
            continue;
        // Strict: an identity field missing on either side rules the record out. An empty identity
        // list excludes nothing.
        const bool identified = std::all_of(identity.begin(), identity.end(), [&](const char* field) {
            const auto held = record.find(field);
            const auto wanted = sent.find(field);
            return held != record.end() && wanted != sent.end() && sameValue(*held, *wanted);
        });
        // Lenient: a value field that is missing on either side, or is an object or array, is not
        // compared. Null counts as primitive, so null against 5 is a mismatch.
        const bool holdsValues = std::all_of(values.begin(), values.end(), [&](const char* field) {
            const auto held = record.find(field);
            const auto wanted = sent.find(field);
            if (held == record.end() || wanted == sent.end() || !held->is_primitive() || !wanted->is_primitive())
                return true;
            return sameValue(*held, *wanted);
        });
        if (identified && holdsValues)
            return &record;
    }
    return nullptr;
}

// Has three outcomes: an empty optional when the records could not be read, a null Json when none
// matches, and otherwise the record. The field names are bare pointers kept across the await, so
// they must outlive the task, as string literals do.
QCoro::Task<std::optional<Json>> findSyncedRecord(QString key, Json sent, std::vector<const char*> identity,
                                                  std::vector<const char*> values)
{
    auto reading = readSyncKeyRecords(std::move(key));
    const std::optional<QList<Json>> records = co_await reading;
    if (!records)
        co_return std::nullopt;
    const Json* found = findWrittenRecord(*records, sent, identity, values);
    // The record is copied out because the list it sits in is destroyed when this coroutine ends.
    co_return found ? *found : Json();
}

// Turns the three outcomes into unknown, false and true, so a failed read is not mistaken for a
// missing record. The target is shared, which keeps it alive while the pages are read.
QCoro::Task<std::optional<bool>> lookUpSyncedRecord(QString key, Json sent, std::vector<const char*> identity,
                                                    std::vector<const char*> values, std::shared_ptr<Json> found)
{
    auto finding = findSyncedRecord(std::move(key), std::move(sent), std::move(identity), std::move(values));
    std::optional<Json> record = co_await finding;
    if (!record)
        co_return std::nullopt;
    // A match is always an object, so anything else here is the null that stands for no match.
    if (!record->is_object())
        co_return false;
    // Written only on a match; the caller may pass null when it needs just the answer.
    if (found)
        *found = std::move(*record);
    co_return true;
}

} // namespace zarv
