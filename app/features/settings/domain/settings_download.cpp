/*
 * Runs the master-data download from the settings, behind a progress dialog when a dialog service
 * exists. The till's info is fetched first because the shift check reads it; then come the public
 * categories, the sync itself, the product cache and the signals that make the sale screens
 * reload. Errors thrown by work() end up in run(), which logs them and returns an outcome that did
 * not succeed. Refused shift starts and failed category loading do not stop the download.
 */
#include "features/settings/domain/settings_download.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/network/api_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/authentication_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/sync_progress_dialog.h"
#include "kit/overlay/toast_service.h"
#include "utilities/background_worker.h"

#include <stdexcept>

namespace zarv {

namespace {

const QString kAppointment = QStringLiteral("APPOINTMENT");
const QString kShiftOpen = QStringLiteral("true");

// A setting that cannot be read counts as not open, as does any text other than exactly "true".
bool shiftMarkedOpen(const std::shared_ptr<SettingsBox>& box)
{
    const auto read = readStoredText(box, SettingsKey::shiftActive);
    return read && read.value() == kShiftOpen;
}

// Only a JSON boolean true counts. A failed reply, a missing field or the text "true" gives false,
// and reconcileShift() then asks for a new shift.
bool sessionActive(const GenericResponse& reply)
{
    if (!reply.success || !reply.ret.is_object())
        return false;
    const auto found = reply.ret.find("session_active");
    return found != reply.ret.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

// Any of these may be null. work() insists on the back-office and the store; the other services
// only switch their own step off.
SettingsDownload::Services SettingsDownload::Services::fromServiceLocator()
{
    Services services;
    services.pos = getIt.find<PosService>();
    services.api = getIt.find<ApiService>();
    services.storage = getIt.find<StorageService>();
    services.products = getIt.find<ProductService>();
    services.productCache = getIt.find<ProductCacheService>();
    services.dialogs = getIt.find<DialogService>();
    return services;
}

SettingsDownload::SettingsDownload(ProviderScope& scope, Services services) : m_scope(scope), m_services(std::move(services)) {}

// Raises an incremental request to a full one when the local data has no base to build on. With
// products but no categories the result is full, except for the appointment activity, which may go
// without categories.
bool SettingsDownload::effectiveFull(bool full) const
{
    if (full)
        return true;
    const auto& storage = m_services.storage;
    if (!storage)
        return false;
    if (storage->productBox()->isEmpty())
        return true;
    const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
    const QString activity = info ? info->posActivity : QString();
    return storage->categoryBox()->isEmpty() && activity != kAppointment;
}

QCoro::Task<SettingsDownload::Outcome> SettingsDownload::run(bool full)
{
    Outcome outcome;
    outcome.full = effectiveFull(full);
    SyncNotifier& sync = m_scope.read(syncNotifierProvider);
    const bool effective = outcome.full;
    // The lambda holds a bare this pointer, so this object must outlive the awaited download.
    std::function<QCoro::Task<>()> task = [this, effective] { return work(effective); };
    try {
        if (m_services.dialogs) {
            auto showing = SyncProgressDialog::showAndAwaitSync(*m_services.dialogs, sync, task);
            co_await showing;
        } else {
            auto running = task();
            co_await running;
        }
        outcome.succeeded = true;
    } catch (...) {
        logError(QStringLiteral("❌ [OtherConfig] Sync failed: ") + detail::exceptionText(std::current_exception()));
        // work() ends the sync only on its last line, so a throw before that leaves it to this
        // call.
        sync.end();
    }
    co_return outcome;
}

// Returns false when the back-office refuses, and lets exceptions through to reconcileShift().
// Both services are used unchecked here; work() has tested them beforehand.
QCoro::Task<bool> SettingsDownload::startShiftAndMark()
{
    auto starting = m_services.api->startShift();
    const GenericResponse started = co_await starting;
    if (!started.success) {
        // The flag stays: the shift is not open until the back-office says so.
        const QString reason = started.messageOr(QStringLiteral("the back-office did not start the shift"));
        logWarning(QStringLiteral("⚠️ [OtherConfig] startShift failed: ") + reason);
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(shiftStartFailedMessage());
        co_return false;
    }
    if (!shiftMarkedOpen(m_services.storage->configBox())) {
        auto marking = HiveManager::setKeyValue(m_services.storage->configBox(), BoxKey(SettingsKey::shiftActive), Value(kShiftOpen));
        co_await marking;
    }
    co_return true;
}

// With Odoo enabled the back-office's answer decides, otherwise the local flag does. Take a flag
// of "true" and no active session: with Odoo the shift is started again, without it no call is
// made.
QCoro::Task<> SettingsDownload::reconcileShift()
{
    const auto box = m_services.storage->configBox();
    const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
    if (info && info->isOdooEnabled.value_or(false)) {
        // The failure is carried out of the handler in a flag because C++ does not allow co_await
        // inside a catch block.
        bool checkFailed = false;
        try {
            auto asking = m_services.api->checkShiftSessionStatus();
            const GenericResponse status = co_await asking;
            if (sessionActive(status)) {
                if (!shiftMarkedOpen(box)) {
                    auto marking = HiveManager::setKeyValue(box, BoxKey(SettingsKey::shiftActive), Value(kShiftOpen));
                    co_await marking;
                }
            } else {
                auto starting = startShiftAndMark();
                co_await starting;
            }
        } catch (const std::exception& e) {
            logWarning(QStringLiteral("⚠️ [OtherConfig] Odoo session check failed: ") + QString::fromUtf8(e.what()));
            checkFailed = true;
        }
        // A till already marked open is left alone when the check fails. The failure may also come
        // from the start inside the try above, in which case the start is attempted a second time
        // here.
        if (checkFailed && !shiftMarkedOpen(box)) {
            try {
                auto starting = startShiftAndMark();
                co_await starting;
            } catch (const std::exception& e) {
                logWarning(QStringLiteral("⚠️ [OtherConfig] startShift failed: ") + QString::fromUtf8(e.what()));
            }
        }
        co_return;
    }
    if (shiftMarkedOpen(box))
        co_return;
    try {
        auto starting = startShiftAndMark();
        co_await starting;
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ [OtherConfig] startShift failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SettingsDownload::work(bool full)
{
    // Without these two nothing below can work, so the download fails before any request is sent.
    if (!m_services.api || !m_services.storage)
        throw std::runtime_error("the back-office or the store is not set up");
    if (m_services.pos) {
        auto fetching = m_services.pos->fetchPosInfo();
        co_await fetching;
    }
    auto reconciling = reconcileShift();
    co_await reconciling;

    if (m_services.products) {
        try {
            auto loading = m_services.products->loadPublicCategoriesAfterAuth();
            auto waiting = withTimeout(std::move(loading), kPublicCategoryWait);
            // A timeout here is only logged, and the master-data sync goes ahead without waiting
            // longer.
            if (!co_await waiting)
                logWarning(QStringLiteral("⚠️ Public category loading timed out"));
        } catch (...) {
            // The categories are loaded again by the next download.
        }
    }

    SyncNotifier& sync = m_scope.read(syncNotifierProvider);
    const auto limit = full ? kFullSyncWait : kIncrementalSyncWait;
    auto syncing = sync.syncAll(full ? SyncScope::full : SyncScope::incremental);
    auto waiting = withTimeout(std::move(syncing), limit);
    // Unlike the category wait, this timeout fails the whole download, and the cache and the
    // screens are not refreshed. The limit is divided by 1000 for the message, so 90000 ms would
    // read 90 s.
    if (!co_await waiting)
        throw std::runtime_error(QStringLiteral("the master-data download did not end within %1 s").arg(limit.count() / 1000).toStdString());
    // The download records its own failures in the sync state.
    if (const std::optional<QString> failed = sync.state().error)
        throw std::runtime_error(failed->toStdString());

    // From here the order matters: the product cache is rebuilt before the library counter goes
    // up, so whatever reacts to the counter finds the new data.
    if (m_services.productCache) {
        auto rebuilding = m_services.productCache->rebuild();
        co_await rebuilding;
    }
    // The sign-in hooks are optional, and an unset one is skipped. The old sale items are dropped
    // before the refill hook is called.
    if (const auto& invalidate = signInHooks().invalidateSaleItemCache)
        invalidate();
    m_scope.read(libraryRefreshProvider).increment();
    if (const auto& refill = signInHooks().syncSaleItems)
        refill();
    sync.end();
}

} // namespace zarv
