#pragma once

#include "foundation/log/log_service.h"
#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/sale/declaration_model.h"
#include "foundation/records/sale/restaurant_order.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/system/bank_list_model.h"
#include "foundation/records/system/city.h"
#include "foundation/records/system/device_info_model.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/oauth_resp_model.h"
#include "foundation/records/system/payment_config_model.h"
#include "foundation/records/system/printer_config.h"
#include "foundation/records/system/product.h"
#include "foundation/records/system/report_by_loan_payments.h"
#include "foundation/records/system/settings_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/store/box.h"
#include "foundation/store/box_codecs.h"
#include "foundation/store/box_store.h"
#include "foundation/store/box_table.h"
#include "foundation/store/hive_manager.h"
#include "foundation/store/store_error.h"
#include "foundation/store/value.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

namespace storage_ladder {

/// The shared state of one init run: the first failure in the order the opens failed.
struct InitRun {
    std::optional<StoreError> firstError;
};

/// The sets of the ladder.
bool isCriticalConfigBox(const QString& name);
bool hasKnownMigration(const QString& name);
bool isIrreplaceableBox(const QString& name);
/// The boxes of completed sales that the back-office has not accepted: never cleared by the
/// ladder; what can be read is kept, what cannot stays in the file.
bool holdsUnsentSales(const QString& name);
/// The box of the held table orders: what can be read is kept, what cannot stays in the
/// file; only a file of which nothing can be read is cleared and recreated.
bool holdsOpenOrders(const QString& name);
/// False for failures that say nothing about the box's file (a name outside the box table,
/// a box open already with another codec): the ladder must not repair, clear or delete
/// anything for them.
bool isRepairable(const StoreError& error);

void logTypedFailure(const QString& name, const StoreError& error);
void logRecoveredOnRetry(const QString& name);
void logRetryFailure(const QString& name, const StoreError& error);
void logRecoveredCriticalConfig(const QString& name);
void logCriticalRecoveryFailure(const QString& name, const StoreError& error);
void logNoCompatibleValue(const QString& name, const BoxKey& key);
void logMigrationResult(const QString& name, bool repaired);
void logOpenedAfterMigration(const QString& name);
void logMigrationFailure(const QString& name, const StoreError& error, const QString& step);
void logIrreplaceableRefusal(const QString& name);
void logSalvageStart(const QString& name);
void logSalvaged(const QString& name, qsizetype kept, const QList<BoxKey>& leftInFile);
void logSalvageFailure(const QString& name, const StoreError& error);
void logOpenOrdersSalvageStart(const QString& name);
void logOpenOrdersSalvageFailure(const QString& name, const StoreError& error);
void logLastResort(const QString& name);
void logClearedAndRecreated(const QString& name);
void logClearRecreateFailure(const QString& name, const StoreError& error);
void logDeletedAndRecreated(const QString& name);

} // namespace storage_ladder

/// The single owner of the open boxes of the local record store. `init` opens every box of
/// the box table through the opening ladder (`safeOpenBox`), which repairs or rebuilds a box
/// that cannot be read, and binds the open boxes to the members; `harakiri` wipes everything.
///
/// Every member is null until the first successful `init` binds it; after that the boxes
/// stay open for the life of the process (`harakiri` empties them in place). Used on the UI
/// thread only; store operations never throw.
class StorageService {
public:
    /// A service over `store` whose boxes decode their records with `registry`.
    explicit StorageService(std::shared_ptr<BoxStore> store = HiveManager::store(),
                            SharedRegistry registry = globalRegistry());
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    /// Opens all boxes concurrently, each through the ladder, and binds the members. When any
    /// open fails, fails with the first error that occurred, after all opens finished, and
    /// binds nothing. May run again after `harakiri`: open boxes come back as they are,
    /// deleted ones are created anew.
    QCoro::Task<StoreStatus> init();

    /// The opening ladder for the box `name` opened for V (Value: untyped, QString: texts, a
    /// record type: its records), rung by rung until one gives an open box: typed open, typed
    /// retry, critical-configuration recovery ("payment_config", "PRINTER_CONFIG" keep their
    /// one readable record), the known migration ("ITEMS"), refusal for the irreplaceable
    /// "ITEMS" (the first error is the result, the file stays as it is), salvage for the
    /// boxes of unsent sales ("transaction", "failed_card_txn": every readable record is
    /// kept, unreadable ones stay in the file; when nothing can be read the file stays and the
    /// first error is the result), salvage for the held table orders ("temp_cart": as for
    /// unsent sales, but when nothing can be read the ladder goes on), and otherwise
    /// clear-and-recreate. Each rung logs what it did. A box open already with another codec
    /// is no damage: that failure is the result.
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> safeOpenBox(QString name);

    /// `box` itself when it is open; otherwise logs the reopening and returns
    /// safeOpenBox(name). Rebinds no member.
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> ensureBoxOpen(std::shared_ptr<Box<V>> box, QString name);

    /// A new list of all values of `box` in key order; an empty list, with an error line
    /// naming `label` (the member's name), when the box is closed or unbound.
    template<typename V>
    QList<V> safeValues(const std::shared_ptr<Box<V>>& box, const QString& label) const
    {
        if (box && box->isOpen())
            return box->values();
        logClosedForValues(label);
        return {};
    }

    /// Wipes all local data: empties every open box in place and deletes the files of every
    /// box that is not open, one box after another. Never fails; a box that can be neither
    /// cleared nor deleted stays as it was and is logged. The members stay bound.
    QCoro::Task<> harakiri();
    /// Clears the box `name` when it is open, else deletes its files; a failed clear falls
    /// back to deleting. Never fails.
    QCoro::Task<> clearOrDelete(QString name);

    /// Repairs item records of an earlier form that hold a flag at index 48 (popularity,
    /// an optional integer now) by reading "ITEMS" raw; true when it changed a record. Fails
    /// on any other kind at index 48, changing nothing after that record. Only this reading
    /// sees raw item records: every other open decodes items as usual meanwhile.
    QCoro::Task<StoreResult<bool>> migrateLegacyItemPopularityField();

    /// True while "failed_card_txn" holds a sale, counting the sales its file keeps that
    /// could not be read when it opened (they are not in the box's entries, but they are not
    /// sent either). A returned failed card sale (error_message "Буцаалт хийгдсэн") does not
    /// count. Screens that would wipe the store refuse while this holds.
    bool hasUnsentSales() const;
    /// "Буцаалт хийгдсэн": the error message of a failed card sale that was taken back.
    static QString returnedFailedSaleMessage();

    BoxStore& store() const { return *m_store; }
    const SharedRegistry& registry() const { return m_registry; }

    // The bound boxes (null before the first init), one accessor per row of the box table.
#define ZARV_BOX_ACCESSOR(member, name, V, wipe, seal, ladder) \
    std::shared_ptr<Box<V>> member() const { return m_boxes.member; }
    ZARV_BOX_TABLE(ZARV_BOX_ACCESSOR)
#undef ZARV_BOX_ACCESSOR
    /// The same box as printerBox.
    std::shared_ptr<Box<PrinterConfig>> paperBox() const { return m_boxes.printerBox; }

    /// The boxes of the box table in table order, each opened for its record type. "app" and
    /// "config" hold settings of any kind; "selected_company", "purchase_item", "branch" and
    /// "MEAT_PRODUCT" would hold records without a stored form and are opened untyped too.
    struct Boxes {
#define ZARV_BOX_MEMBER(member, name, V, wipe, seal, ladder) std::shared_ptr<Box<V>> member;
        ZARV_BOX_TABLE(ZARV_BOX_MEMBER)
#undef ZARV_BOX_MEMBER
    };

    /// Calls `visit(name, member)` for every box of the table, in table order.
    template<typename Visit>
    static void forEachBox(Boxes& boxes, Visit&& visit);
    /// The box names in the order in which harakiri wipes them.
    static QStringList wipeOrder();

private:
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> openFor(const QString& name, BoxOpenOptions options = {}) const
    {
        return m_store->openAsync(name, boxCodecFor<V>(m_registry), options);
    }
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> attemptCriticalConfigRecovery(QString name);
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> migrateThenOpen(QString name);
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> salvageUnsentSales(QString name, StoreError first);
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> clearAndRecreateBox(QString name);
    template<typename V>
    QCoro::Task<> openInto(QString name, std::shared_ptr<Box<V>>* slot, std::shared_ptr<storage_ladder::InitRun> run);

    /// The untyped part of the critical-configuration recovery: keeps only the value under
    /// the key equal to `name` when `isRecord` accepts it, and leaves the box closed. False
    /// (after logging why) when the box holds no such value or a step failed.
    QCoro::Task<bool> keepCriticalRecord(QString name, bool (*isRecord)(const Value&));
    /// Runs the known migration of `name` (there must be one).
    QCoro::Task<StoreResult<bool>> runKnownMigration(QString name);
    /// Opens `name` without a record type, clears and flushes it, and closes it again.
    QCoro::Task<StoreStatus> clearThroughUntypedOpen(QString name);
    void printBoxCounts() const;
    void logClosedForValues(const QString& label) const;
    void logReopening(const QString& name) const;

    std::shared_ptr<BoxStore> m_store;
    SharedRegistry m_registry;
    std::shared_ptr<LogService> m_logService;
    Boxes m_boxes;
};

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::safeOpenBox(QString name)
{
    using Opened = StoreResult<std::shared_ptr<Box<V>>>;
    using namespace storage_ladder;

    auto opening = openFor<V>(name);
    Opened opened = co_await opening;
    if (opened)
        co_return opened;
    const StoreError first = opened.error();
    logTypedFailure(name, first);
    if (!isRepairable(first))
        co_return failure(first);

    auto retrying = openFor<V>(name);
    Opened retried = co_await retrying;
    if (retried) {
        logRecoveredOnRetry(name);
        co_return retried;
    }
    logRetryFailure(name, retried.error());

    if (isCriticalConfigBox(name)) {
        auto recovering = attemptCriticalConfigRecovery<V>(name);
        Opened recovered = co_await recovering;
        if (recovered) {
            logRecoveredCriticalConfig(name);
            co_return recovered;
        }
    }
    if (hasKnownMigration(name)) {
        auto migrating = migrateThenOpen<V>(name);
        Opened migrated = co_await migrating;
        if (migrated)
            co_return migrated;
    }
    if (isIrreplaceableBox(name)) {
        logIrreplaceableRefusal(name);
        co_return failure(first);
    }
    if (holdsUnsentSales(name)) {
        auto salvaging = salvageUnsentSales<V>(name, first);
        Opened salvaged = co_await salvaging;
        co_return salvaged;
    }
    if (holdsOpenOrders(name)) {
        logOpenOrdersSalvageStart(name);
        auto salvaging = openFor<V>(name, BoxOpenOptions{UndecodableEntries::skip});
        Opened salvaged = co_await salvaging;
        if (salvaged) {
            logSalvaged(name, salvaged.value()->count(), salvaged.value()->undecodableKeys());
            co_return salvaged;
        }
        logOpenOrdersSalvageFailure(name, salvaged.error());
    }
    logLastResort(name);
    auto recreating = clearAndRecreateBox<V>(name);
    Opened recreated = co_await recreating;
    co_return recreated;
}

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::attemptCriticalConfigRecovery(QString name)
{
    auto keeping = keepCriticalRecord(name, &holdsBoxValue<V>);
    const bool kept = co_await keeping;
    if (!kept)
        co_return failure(StoreError{StoreErrorKind::undecodableEntry, QStringLiteral("no compatible value"), std::nullopt});
    auto opening = openFor<V>(name);
    StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
    if (!opened)
        storage_ladder::logCriticalRecoveryFailure(name, opened.error());
    co_return opened;
}

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::migrateThenOpen(QString name)
{
    using namespace storage_ladder;
    auto migrating = runKnownMigration(name);
    StoreResult<bool> migrated = co_await migrating;
    if (!migrated) {
        logMigrationFailure(name, migrated.error(), QStringLiteral("migration"));
        co_return failure(migrated.error());
    }
    logMigrationResult(name, migrated.value());
    auto opening = openFor<V>(name);
    StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
    if (!opened) {
        logMigrationFailure(name, opened.error(), QStringLiteral("open after migration"));
        co_return opened;
    }
    logOpenedAfterMigration(name);
    co_return opened;
}

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::salvageUnsentSales(QString name, StoreError first)
{
    using namespace storage_ladder;
    logSalvageStart(name);
    const BoxOpenOptions skipping{UndecodableEntries::skip};
    auto opening = openFor<V>(name, skipping);
    StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
    if (!opened) {
        logSalvageFailure(name, opened.error());
        co_return failure(first);
    }
    logSalvaged(name, opened.value()->count(), opened.value()->undecodableKeys());
    co_return opened;
}

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::clearAndRecreateBox(QString name)
{
    using namespace storage_ladder;
    auto clearing = clearThroughUntypedOpen(name);
    StoreStatus cleared = co_await clearing;
    if (cleared) {
        auto opening = openFor<V>(name);
        StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
        if (opened) {
            logClearedAndRecreated(name);
            co_return opened;
        }
        cleared = opened.error();
    }
    logClearRecreateFailure(name, cleared.error());
    if (StoreStatus deleted = m_store->deleteFromDisk(name); !deleted)
        co_return failure(deleted.error());
    auto reopening = openFor<V>(name);
    StoreResult<std::shared_ptr<Box<V>>> reopened = co_await reopening;
    if (reopened)
        logDeletedAndRecreated(name);
    co_return reopened;
}

template<typename V>
QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> StorageService::ensureBoxOpen(std::shared_ptr<Box<V>> box, QString name)
{
    if (box && box->isOpen())
        co_return box;
    logReopening(name);
    auto opening = safeOpenBox<V>(name);
    StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
    co_return opened;
}

template<typename V>
QCoro::Task<> StorageService::openInto(QString name, std::shared_ptr<Box<V>>* slot, std::shared_ptr<storage_ladder::InitRun> run)
{
    auto opening = safeOpenBox<V>(name);
    StoreResult<std::shared_ptr<Box<V>>> opened = co_await opening;
    if (opened)
        *slot = opened.value();
    else if (!run->firstError)
        run->firstError = opened.error();
}

template<typename Visit>
void StorageService::forEachBox(Boxes& boxes, Visit&& visit)
{
#define ZARV_VISIT_BOX(member, name, V, wipe, seal, ladder) visit(QStringLiteral(name), boxes.member);
    ZARV_BOX_TABLE(ZARV_VISIT_BOX)
#undef ZARV_VISIT_BOX
}

} // namespace zarv
