/*
 * Opens the record boxes, recovers damaged ones and wipes them all. The storage_ladder functions
 * classify a box by its table column and word the log lines of the recovery steps. Initialisation
 * opens every box into a local set and adopts it only when no open reported an error. The recovery
 * steps here open a box with an any-value codec, keep, repair or clear its entries, and close it
 * again. Wiping follows the order computed at compile time from the same table that names the
 * boxes.
 */
#include "backend/storage/storage_service.h"

#include "foundation/runtime/service_locator.h"
#include "foundation/store/raw_record.h"

#include <array>
#include <iterator>
#include <cstdio>
#include <vector>

namespace zarv {

namespace storage_ladder {

namespace {

using namespace Qt::StringLiterals;

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Text keys are used as they are and integer keys in decimal, so the key 7 and the text key "7"
// look the same in a log line.
QString keyText(const BoxKey& key)
{
    return key.isText() ? key.toText() : QString::number(key.toInt());
}

/// What failed, for the trace line: the step, the kind of failure and the entry concerned.
QString traceOf(const QString& name, const QString& step, const StoreError& error)
{
    // An error without a key gives, for "ITEMS", safeOpenBox("ITEMS") > step: kind; one with the
    // key 5 gets at key "5" appended.
    QString trace = u"safeOpenBox(%1) > %2: %3"_s.arg(quoted(name), step, storeErrorKindName(error.kind));
    if (error.key)
        trace += u" at key "_s + quoted(keyText(*error.key));
    return trace;
}

/// The ladder column of the box table.
enum class Ladder { ordinary, criticalConfig, irreplaceable, unsentSales, openOrders };

/// The ladder column of the row named `name`; ordinary for a name outside the table.
Ladder ladderOf(const QString& name)
{
    struct Row {
        const char* name;
        Ladder ladder;
    };
#define ZARV_LADDER_ROW(member, name, V, wipe, seal, ladder) Row{name, Ladder::ladder},
    // The rows are expanded from the box table, so a box added there is classified here without
    // another edit. The comparison is exact, including case.
    static constexpr Row rows[] = {ZARV_BOX_TABLE(ZARV_LADDER_ROW)};
#undef ZARV_LADDER_ROW
    for (const Row& row : rows) {
        if (name == QLatin1StringView(row.name))
            return row.ladder;
    }
    return Ladder::ordinary;
}

} // namespace

bool isCriticalConfigBox(const QString& name)
{
    return ladderOf(name) == Ladder::criticalConfig;
}

// Must name the same boxes as runKnownMigration: a name accepted here but not handled there would
// end in an unknownBox failure.
bool hasKnownMigration(const QString& name)
{
    return name == u"ITEMS"_s;
}

bool isIrreplaceableBox(const QString& name)
{
    return ladderOf(name) == Ladder::irreplaceable;
}

bool holdsUnsentSales(const QString& name)
{
    return ladderOf(name) == Ladder::unsentSales;
}

bool holdsOpenOrders(const QString& name)
{
    return ladderOf(name) == Ladder::openOrders;
}

// Every kind but these two counts as repairable, so a kind added to StoreErrorKind later is
// repairable too unless it is listed here.
bool isRepairable(const StoreError& error)
{
    return error.kind != StoreErrorKind::unknownBox && error.kind != StoreErrorKind::openWithOtherCodec;
}

void logTypedFailure(const QString& name, const StoreError& error)
{
    logWarning(u"[StorageService] safeOpenBox failed for %1 (typed): %2"_s.arg(quoted(name), error.message));
}

void logRecoveredOnRetry(const QString& name)
{
    logInfo(u"[StorageService] Recovered %1 on typed retry"_s.arg(quoted(name)));
}

void logRetryFailure(const QString& name, const StoreError& error)
{
    logWarning(u"[StorageService] Typed retry failed for %1: %2"_s.arg(quoted(name), error.message));
}

void logRecoveredCriticalConfig(const QString& name)
{
    logInfo(u"[StorageService] Recovered critical config box %1 without delete"_s.arg(quoted(name)));
}

void logCriticalRecoveryFailure(const QString& name, const StoreError& error)
{
    logWarning(u"[StorageService] Critical recovery failed for %1: %2"_s.arg(quoted(name), error.message));
}

void logNoCompatibleValue(const QString& name, const BoxKey& key)
{
    logWarning(u"[StorageService] Critical recovery found no compatible value for %1 key %2"_s.arg(quoted(name),
                                                                                                     quoted(keyText(key))));
}

void logMigrationResult(const QString& name, bool repaired)
{
    const QString outcome = repaired ? u"repaired legacy data"_s : u"found nothing to fix"_s;
    logInfo(u"[StorageService] Compatibility migration for %1 %2"_s.arg(quoted(name), outcome));
}

void logOpenedAfterMigration(const QString& name)
{
    logInfo(u"[StorageService] %1 opened successfully after compatibility migration"_s.arg(quoted(name)));
}

// Writes two lines: the error's message, then the trace with the step and, if the error carries
// one, the key of the entry concerned.
void logMigrationFailure(const QString& name, const StoreError& error, const QString& step)
{
    logError(u"[StorageService] Compatibility migration for %1 failed: %2"_s.arg(quoted(name), error.message));
    logError(u"[StorageService] Stack trace: "_s + traceOf(name, step, error));
}

void logIrreplaceableRefusal(const QString& name)
{
    logError(u"[StorageService] %1 holds irreplaceable data and could not be opened or migrated - refusing to "
             u"clear/delete it. Failing startup instead of risking silent data loss."_s.arg(quoted(name)));
}

void logSalvageStart(const QString& name)
{
    logError(u"[StorageService] %1 holds unsent sales and could not be opened whole - keeping every readable record "
             u"and leaving the unreadable ones in its file instead of clearing it."_s.arg(quoted(name)));
}

void logSalvaged(const QString& name, qsizetype kept, const QList<BoxKey>& leftInFile)
{
    // Limits the length of the line, not the count in it: with 25 unreadable records the first 20
    // keys are named, "..." follows, and the number shown is still 25.
    constexpr qsizetype kKeysNamed = 20;
    QStringList keys;
    for (qsizetype i = 0; i < leftInFile.size() && i < kKeysNamed; ++i)
        keys.append(quoted(keyText(leftInFile[i])));
    if (leftInFile.size() > kKeysNamed)
        keys.append(u"..."_s);
    logError(u"[StorageService] Salvaged %1 records of %2; %3 unreadable records stay in its file untouched: %4"_s
                 .arg(QString::number(kept), quoted(name), QString::number(leftInFile.size()), keys.join(u", "_s)));
}

void logSalvageFailure(const QString& name, const StoreError& error)
{
    logError(u"[StorageService] %1 could not be salvaged: %2 - keeping its file untouched and failing startup instead "
             u"of discarding unsent sales."_s.arg(quoted(name), error.message));
}

void logOpenOrdersSalvageStart(const QString& name)
{
    logError(u"[StorageService] %1 holds open table orders and could not be opened whole - keeping every readable "
             u"record and leaving the unreadable ones in its file instead of clearing it."_s.arg(quoted(name)));
}

void logOpenOrdersSalvageFailure(const QString& name, const StoreError& error)
{
    logError(u"[StorageService] %1 could not be salvaged: %2"_s.arg(quoted(name), error.message));
}

void logLastResort(const QString& name)
{
    logError(u"[StorageService] Last-resort recovery for %1: clear/recreate"_s.arg(quoted(name)));
}

void logClearedAndRecreated(const QString& name)
{
    logWarning(u"[StorageService] Cleared and recreated %1 as last resort"_s.arg(quoted(name)));
}

void logClearRecreateFailure(const QString& name, const StoreError& error)
{
    logError(u"[StorageService] Clear/recreate failed for %1, deleting from disk: %2"_s.arg(quoted(name), error.message));
}

void logDeletedAndRecreated(const QString& name)
{
    logWarning(u"[StorageService] Deleted and recreated %1 from disk"_s.arg(quoted(name)));
}

} // namespace storage_ladder

namespace {

using namespace Qt::StringLiterals;

/// The wipe column of the box table, turned into the order in which harakiri wipes the
/// boxes. A position used twice or out of range does not compile.
constexpr auto kHarakiriOrder = [] {
    // The lambda runs at compile time, where reaching the throw is a compile error. With n rows, n
    // distinct positions below n fill every slot, so the result has no null name. For three boxes
    // the positions must be 0, 1 and 2 in whatever row order; 0, 1, 1 or 0, 1, 3 stops the build.
    struct Row {
        const char* name;
        size_t position;
    };
#define ZARV_WIPE_ROW(member, name, V, wipe, seal, ladder) Row{name, wipe},
    constexpr Row rows[] = {ZARV_BOX_TABLE(ZARV_WIPE_ROW)};
#undef ZARV_WIPE_ROW
    std::array<const char*, std::size(rows)> order{};
    for (const Row& row : rows) {
        if (row.position >= order.size() || order[row.position] != nullptr)
            throw "a wipe position of the box table is out of range or used twice";
        order[row.position] = row.name;
    }
    return order;
}();

/// Field 48 of the stored item record: `popularity`, an optional integer.
constexpr quint8 kPopularityIndex = 48;
// The type id under which rawItemRegistry registers the raw adapter, so that item records come
// back as RawRecord with their fields reachable by index.
constexpr int kItemTypeId = 24;

/// The type a value holds, as the corruption message names it.
QString storedTypeName(const Value& value)
{
    // Built-in kinds are named by their C++ type, while a record answers with its own type name,
    // which tells the reader of the message what was really stored.
    switch (value.kind()) {
    case ValueKind::null: return u"null"_s;
    case ValueKind::boolean: return u"bool"_s;
    case ValueKind::integer: return u"int"_s;
    case ValueKind::real: return u"double"_s;
    case ValueKind::text: return u"QString"_s;
    case ValueKind::bytes: return u"QByteArray"_s;
    case ValueKind::list: return u"ValueList"_s;
    case ValueKind::map: return u"ValueMap"_s;
    case ValueKind::dateTime: return u"DateTime"_s;
    case ValueKind::record: return value.recordValue()->typeName();
    }
    return {};
}

// Builds the error for a popularity value that is neither absent, null, an integer nor a boolean.
// The key goes into the text and also into the error itself, from where traceOf can name the
// entry.
StoreError unexpectedPopularity(const BoxKey& key, const Value& found)
{
    const QString keyText = key.isText() ? key.toText() : QString::number(key.toInt());
    return {StoreErrorKind::undecodableEntry,
            u"Cannot open box \"ITEMS\": record \"%1\" has an unexpected %2 at field 48 (ItemModel.popularity expects "
            u"int?). Refusing to guess - this looks like real data corruption rather than the known bool/int field "
            u"collision."_s.arg(keyText, storedTypeName(found)),
            key};
}

/// The process registry with the raw reading of item records on top, for one open.
struct RawItemRegistry {
    explicit RawItemRegistry(SharedRegistry base) : parent(std::move(base)), overlay(parent.get())
    {
        (void)overlay.registerAdapter(std::make_shared<RawRecordAdapter>(kItemTypeId));
    }
    // The overlay is built on a plain pointer to the parent, so the parent must be declared first:
    // it is then constructed before the overlay and destroyed after it.
    SharedRegistry parent;
    AdapterRegistry overlay;
};

SharedRegistry rawItemRegistry(const SharedRegistry& base)
{
    auto holder = std::make_shared<RawItemRegistry>(base);
    // The returned pointer addresses the overlay but shares ownership of the whole holder. A codec
    // that keeps it therefore keeps the base registry alive as well, and the process registry
    // itself is not changed.
    return SharedRegistry(holder, &holder->overlay);
}

// Writes UTF-8 bytes straight to standard output, so the text does not pass through the log
// service, and flushes so that it appears at once.
void writeConsole(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

StorageService::StorageService(std::shared_ptr<BoxStore> store, SharedRegistry registry)
    : m_store(std::move(store)), m_registry(std::move(registry))
{
}

QCoro::Task<StoreStatus> StorageService::init()
{
    // The lookup may leave this null, which is why the members that log through it test it first.
    if (!m_logService)
        m_logService = getIt.find<LogService>();

    if (!m_store)
        co_return failure(StoreError{StoreErrorKind::io, u"the record store is not set up"_s, std::nullopt});
    auto run = std::make_shared<storage_ladder::InitRun>();
    Boxes opened;
    std::vector<QCoro::Task<>> opens;
    opens.reserve(kHarakiriOrder.size());
    // QCoro tasks start when they are created, so all the opens are under way before the first is
    // awaited. Each one holds a pointer to its slot in the local set.
    forEachBox(opened, [&](const QString& name, auto& slot) { opens.push_back(openInto(name, &slot, run)); });
    // Every task is awaited even after one has failed, because an early return would destroy the
    // slots that the remaining opens still write to.
    for (QCoro::Task<>& open : opens)
        co_await open;
    if (run->firstError)
        co_return failure(*run->firstError);

    // The set is adopted only now, so a failed open leaves the boxes of the service as they were.
    m_boxes = std::move(opened);
    if (!m_boxes.paymentConfigBox || !m_boxes.paymentConfigBox->isOpen()) {
        logWarning(u"[StorageService] paymentConfigBox is closed after init, reopening safely"_s);
        const QString name = u"payment_config"_s;
        auto reopening = safeOpenBox<PaymentConfigModel>(name);
        StoreResult<std::shared_ptr<Box<PaymentConfigModel>>> reopened = co_await reopening;
        if (!reopened)
            co_return failure(reopened.error());
        m_boxes.paymentConfigBox = reopened.value();
    }
    // Has to come after the boxes are adopted, because printBoxCounts dereferences four of them
    // without a null check.
    printBoxCounts();
    co_return StoreStatus();
}

// Tells whether a failed card sale still waits to be sent. A missing or closed box answers false,
// and one entry without the returned mark is enough for true.
bool StorageService::hasUnsentSales() const
{
    const auto& failed = m_boxes.failedCardTxn;
    if (!failed || !failed->isOpen())
        return false;
    // An unreadable entry cannot be shown to be a returned sale, so it counts as unsent.
    if (!failed->undecodableKeys().isEmpty())
        return true;
    // A failed card sale that was taken back stays in the box for the shift, but it is not
    // to be sent any more.
    for (const auto& [key, sale] : failed->entries())
        if (sale.errorMessage != returnedFailedSaleMessage())
            return true;
    return false;
}

// The text doubles as a marker: hasUnsentSales compares the stored message with it exactly. If it
// changed, returned sales already stored with the old text would count as unsent again.
QString StorageService::returnedFailedSaleMessage()
{
    return QStringLiteral("Буцаалт хийгдсэн");
}

void StorageService::printBoxCounts() const
{
    QString text = u"📊📊📊 [StorageService] init() complete - box counts:\n"_s;
    const auto line = [&](const char* member, const BoxBase& box) {
        text += u"   %1: %2 items\n"_s.arg(QLatin1String(member), QString::number(box.count()));
    };
    line("productBox", *m_boxes.productBox);
    line("categoryBox", *m_boxes.categoryBox);
    line("userBox", *m_boxes.userBox);
    line("supplierBox", *m_boxes.supplierBox);
    writeConsole(text);
}

void StorageService::logClosedForValues(const QString& label) const
{
    if (m_logService)
        m_logService->e(u"[StorageService] Box \"%1\" is closed, returning empty list"_s.arg(label));
}

void StorageService::logReopening(const QString& name) const
{
    if (m_logService)
        m_logService->i(u"[StorageService] Box \"%1\" was closed, reopening..."_s.arg(name));
}

// Reduces a box to the single record whose key equals the box name. It reads through the any-value
// codec, so entries of another type do not stop the open, and lets isRecord judge the value found.
// False means the box could not be opened, held no fitting record or could not be written.
QCoro::Task<bool> StorageService::keepCriticalRecord(QString name, bool (*isRecord)(const Value&))
{
    using namespace storage_ladder;
    const BoxCodec<Value> codec = anyValueCodec(m_registry);
    auto opening = m_store->openAsync(name, codec);
    StoreResult<std::shared_ptr<SettingsBox>> opened = co_await opening;
    if (!opened) {
        logCriticalRecoveryFailure(name, opened.error());
        co_return false;
    }
    const std::shared_ptr<SettingsBox> box = opened.value();
    const BoxKey key(name);
    const Value* found = box->find(key);
    // With no usable record nothing is removed; the box is closed with its entries as they were.
    if (!found || !isRecord(*found)) {
        logNoCompatibleValue(name, key);
        box->close();
        co_return false;
    }
    // The one record stays where it is while every other entry goes; it is then stored again
    // in place, so no moment exists at which the box lacks it.
    const Value record = *found;
    QList<BoxKey> others = box->keys();
    others.removeAll(key);
    StoreStatus kept = box->removeMany(others);
    // Each write runs only if the one before it succeeded, so kept holds the first error of the
    // chain. The box is closed either way.
    if (kept)
        kept = box->put(key, record);
    if (kept)
        kept = box->flush();
    box->close();
    if (!kept) {
        logCriticalRecoveryFailure(name, kept.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<StoreResult<bool>> StorageService::runKnownMigration(QString name)
{
    if (name == u"ITEMS"_s) {
        auto migrating = migrateLegacyItemPopularityField();
        StoreResult<bool> migrated = co_await migrating;
        co_return migrated;
    }
    co_return failure(StoreError{StoreErrorKind::unknownBox, u"%1: no known migration"_s.arg(name), std::nullopt});
}

// Empties a box without its typed codec, so values that the typed reading refuses do not stand in
// the way. The file is kept and flushed, and the status is the first failure of open, clear or
// flush.
QCoro::Task<StoreStatus> StorageService::clearThroughUntypedOpen(QString name)
{
    const BoxCodec<Value> codec = anyValueCodec(m_registry);
    auto opening = m_store->openAsync(name, codec);
    StoreResult<std::shared_ptr<SettingsBox>> opened = co_await opening;
    if (!opened)
        co_return failure(opened.error());
    const std::shared_ptr<SettingsBox> box = opened.value();
    StoreStatus cleared = box->clear();
    if (cleared)
        cleared = box->flush();
    box->close();
    co_return cleared;
}

// Repairs item records whose popularity holds a boolean by setting that field to null. For example
// true becomes null, 7 stays, and a text such as "x" ends the pass with an undecodableEntry error.
// The result is true when something was repaired and false when there was nothing to fix.
QCoro::Task<StoreResult<bool>> StorageService::migrateLegacyItemPopularityField()
{
    const QString name = u"ITEMS"_s;
    const BoxCodec<Value> codec = anyValueCodec(rawItemRegistry(m_registry), u"any value, raw items"_s);
    auto opening = m_store->openAsync(name, codec);
    StoreResult<std::shared_ptr<SettingsBox>> opened = co_await opening;
    if (!opened)
        co_return failure(opened.error());
    const std::shared_ptr<SettingsBox> box = opened.value();

    // Repairs are collected first and written after the loop, so the box is not modified while its
    // entries are being walked.
    std::vector<std::pair<BoxKey, Value>> repaired;
    std::optional<StoreError> corruption;
    for (const auto& [key, value] : box->entries()) {
        const RawRecord* item = value.recordIf<RawRecord>();
        if (!item)
            continue;
        const Value* popularity = item->field(kPopularityIndex);
        // Absent, null and integer values already fit the optional integer and are left alone.
        if (!popularity || popularity->isNull() || popularity->kind() == ValueKind::integer)
            continue;
        if (popularity->kind() != ValueKind::boolean) {
            corruption = unexpectedPopularity(key, *popularity);
            // The loop stops at the first corrupt record, so records after it are neither checked
            // nor repaired in this run.
            break;
        }
        RawRecord fixed = *item;
        fixed.setField(kPopularityIndex, Value());
        repaired.emplace_back(key, Value::fromRecord(std::move(fixed)));
    }

    // The repairs up to the first corrupt record go in one transaction.
    const bool anyRepaired = !repaired.empty();
    StoreStatus written = box->putMany(std::move(repaired));
    // The explicit flush is skipped when nothing was repaired or when corruption is about to be
    // reported; in the latter case the repairs have still been handed to putMany.
    if (written && anyRepaired && !corruption)
        written = box->flush();
    box->close();
    if (!written)
        co_return failure(written.error());
    // Corruption is reported even if other records were repaired, but a failed write takes
    // precedence over it.
    if (corruption)
        co_return failure(*corruption);
    co_return anyRepaired;
}

QStringList StorageService::wipeOrder()
{
    QStringList names;
    names.reserve(qsizetype(kHarakiriOrder.size()));
    for (const char* name : kHarakiriOrder)
        names.append(QString::fromLatin1(name));
    return names;
}

// Wipes the boxes one after another in the table's wipe order, each finished before the next
// begins. clearOrDelete logs its failures instead of returning them, so one stubborn box does not
// keep the later ones from being wiped.
QCoro::Task<> StorageService::harakiri()
{
    logInfo(u"🧹 [Harakiri] Starting complete storage cleanup..."_s);
    if (m_boxes.configBox) {
        // Runs alongside; the clearing of the config box below supersedes it.
        QCoro::Task<> removing = HiveManager::deleteKeyValue(m_boxes.configBox, BoxKey(u"LAST_DATE_TIME"_s));
    }
    for (const char* box : kHarakiriOrder) {
        const QString name = QString::fromLatin1(box);
        auto wiping = clearOrDelete(name);
        co_await wiping;
    }
    logInfo(u"✅ [Harakiri] Storage cleanup completed - all boxes cleared"_s);
}

QCoro::Task<> StorageService::clearOrDelete(QString name)
{
    StoreStatus wiped;
    // An open box is cleared in place, so those who share its pointer keep a usable, empty box;
    // one that is not open is deleted from disk without being read.
    if (const std::shared_ptr<BoxBase> open = m_store->openBox(name))
        wiped = open->clear();
    else
        wiped = m_store->deleteFromDisk(name);
    if (wiped)
        co_return;
    logWarning(u"   ⚠️ Error clearing %1: %2 - attempting delete"_s.arg(name, wiped.error().message));
    // The fallback for both branches: an open box that could not be cleared is deleted, and a
    // failed deletion is tried a second time. A further failure is only logged.
    if (StoreStatus deleted = m_store->deleteFromDisk(name); !deleted)
        logError(u"   ❌ Failed to clear %1: %2"_s.arg(name, deleted.error().message));
}

} // namespace zarv
