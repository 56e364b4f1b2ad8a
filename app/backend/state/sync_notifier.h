#pragma once

#include "backend/network/api_service.h"
#include "backend/state/sync_state.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "utilities/async_mutex.h"
#include "utilities/result.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <cstddef>
#include <functional>
#include <vector>
#include <optional>
#include <memory>

namespace zarv {

class HttpService;
class StorageService;

/// What a master-data sync run needs besides the REST facade and the store: the steps that
/// other services own. An empty step is skipped (with a log line).
struct MasterSyncSteps {
    /// Fills the "bank_list" box when it is empty; never fails towards the run. When empty,
    /// the registered AppService::syncBankList runs.
    std::function<QCoro::Task<>()> syncBankList{};
    /// RestaurantService::syncSectors: takes the halls of the "sector" key. When empty, the
    /// halls are stored by the floor-plan rule (FloorPlanSync::storeHalls).
    std::function<QCoro::Task<>(QList<PosSectorModel>)> syncSectors{};
    /// ProductCacheService::rebuild; when empty, the registered ProductCacheService is
    /// rebuilt if there is one.
    std::function<QCoro::Task<>()> rebuildProductIndex{};
};

/// The process-wide steps, set by the services that own them when they register.
MasterSyncSteps& masterSyncSteps();

/// The master-data sync and its progress (SyncState), shown by the sync progress dialog.
///
/// A run (`syncAll`): the sync start lists the keys; every key but "stock_quant" is
/// downloaded page by page in the reply's order and stored (SyncKeyStore: whole pages, in
/// order, while the next ones download; a full run replaces a box only once all of its pages
/// arrived); then the bank list,
/// "stock_quant", the sync end with the new "LAST_DATE_TIME" (a server time more than 300 s
/// ahead of the local clock is replaced by the local time) and the product index rebuild.
/// Page addresses from the reply are used only as relative paths on the configured base.
///
/// A page that cannot be downloaded ends that key's download; the run goes on with the
/// other keys but ends in the error state without asking for the sync end, so
/// "LAST_DATE_TIME" stays as it was and the next run fetches the missed records again. A
/// record that cannot be read or stored ends the run at once in the error state. A run
/// never throws towards its caller. UI thread only; a caller that shows the progress dialog
/// makes it modal, nothing else guards against a second run.
class SyncNotifier : public Notifier<SyncState> {
public:
    /// Takes the services from the service locator unless given, and `steps` from
    /// masterSyncSteps() unless given.
    explicit SyncNotifier(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<HttpService> http = nullptr,
                          std::shared_ptr<StorageService> storage = nullptr, std::optional<MasterSyncSteps> steps = std::nullopt);
    ~SyncNotifier() override;

    /// One run. A requested incremental run becomes a full one while a core box is empty
    /// ("ITEMS", or "CATEGORY" unless the POS activity is "APPOINTMENT"). Completes when the
    /// run ended; every failure ends in `SyncState::error`. Runs never overlap: a run asked
    /// for while another goes on (a sign-in after a logout whose sync outlived its wait)
    /// waits for that one to end, then runs.
    QCoro::Task<> syncAll(SyncScope scope = SyncScope::incremental);
    /// syncAll() with its default.
    QCoro::Task<> startSync();
    /// Marks a run as finished without running one: not syncing, progress 1.0, last sync now.
    void end();
    /// Replaces the "CATEGORY" box with the public category list ("categories" of the
    /// reply). A failed reply changes nothing. Fails with "Failed to sync categories: " and
    /// the error.
    QCoro::Task<Result<void, QString>> syncCategories();

    /// The Mongolian label of a download stage.
    static QString getLabelForStage(const QString& key);
    /// Whether a core box is empty (see syncAll).
    bool coreBoxEmpty() const;

    // The state setters of a run.
    void setSyncing(bool syncing);
    void setError(std::optional<QString> error);
    void setSyncProgress(double progress);
    void setTotalItemsToSync(int total);
    void setSyncStage(const QString& name, const QString& label, int total);
    void addSyncedItems(int count);
    void setStageItemsSynced(int count);
    void setKeyStatus(const QString& key, bool stored);

    /// How many downloaded pages of a key may wait to be stored before the next page is
    /// waited for.
    static constexpr std::size_t kPagesAhead = 6;

private:
    struct Run;
    QCoro::Task<Result<void, QString>> run(SyncScope scope);
    /// Downloads and stores one key; false in `run.failedKeys` when a page failed.
    QCoro::Task<Result<void, QString>> downloadKey(Run& run, QString key, nlohmann::ordered_json entry);
    QCoro::Task<> finishWithSyncEnd();
    QCoro::Task<> rebuildIndex();
    QCoro::Task<> handOverHalls(QList<PosSectorModel> halls);

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<StorageService> m_storage;
    MasterSyncSteps m_steps;
    AsyncMutex m_runs;
};

/// The catalogue-change counter that product lists watch: whoever changes the catalogue adds
/// one; its value has no other meaning.
class LibraryRefreshNotifier : public Notifier<int> {
public:
    LibraryRefreshNotifier() : Notifier(0) {}
    void increment() { setState(state() + 1); }
};

extern const NotifierProvider<SyncNotifier> syncNotifierProvider;
extern const NotifierProvider<LibraryRefreshNotifier> libraryRefreshProvider;

/// The records the back-office lists under the sync key `key` in a full download: the sync
/// start for the key's page address, then its pages one after another, asked for as a sync
/// run asks for them (readAllSyncPages). Stores nothing. Nothing when the sync start does not
/// list the key or the pages did not come whole. Takes the services from the service locator
/// unless given.
QCoro::Task<std::optional<QList<nlohmann::ordered_json>>> readSyncKeyRecords(QString key, std::shared_ptr<ApiService> api = nullptr,
                                                                           std::shared_ptr<HttpService> http = nullptr);

/// The record of `records` that a write of `sent` made: the first whose `identity` fields
/// all equal those of `sent`, and whose `values` that it carries as plain values equal the
/// sent ones too (a number and its text count as equal). Null when none is.
const nlohmann::ordered_json* findWrittenRecord(const QList<nlohmann::ordered_json>& records, const nlohmann::ordered_json& sent,
                                                const std::vector<const char*>& identity,
                                                const std::vector<const char*>& values = {});

/// readSyncKeyRecords of `key`, then findWrittenRecord in them: nothing when the read
/// failed, a null value when no record matches, else the record.
QCoro::Task<std::optional<nlohmann::ordered_json>> findSyncedRecord(QString key, nlohmann::ordered_json sent,
                                                                    std::vector<const char*> identity,
                                                                    std::vector<const char*> values = {});

/// findSyncedRecord as the lookup of a write settled by reading (settleWrite): whether the
/// record is listed, nothing when the read failed; a found record is put into `found`.
QCoro::Task<std::optional<bool>> lookUpSyncedRecord(QString key, nlohmann::ordered_json sent, std::vector<const char*> identity,
                                                    std::vector<const char*> values, std::shared_ptr<nlohmann::ordered_json> found);

} // namespace zarv
