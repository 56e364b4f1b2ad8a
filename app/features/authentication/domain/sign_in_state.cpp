/*
 * Checks a cashier's code and password and prepares the terminal for the session. validation runs
 * a chain of checks (access token, POS information, user list, credentials, right to this point of
 * sale), and the first one that fails decides the outcome. When all pass,
 * handleSuccessfulAuthentication stores the cashier and then starts two pieces of work without
 * waiting for them: the root shell's reload, and the shift bookkeeping with the master-data sync
 * behind a progress dialog. Steps owned by other features come from signInHooks(), where an empty
 * entry is skipped. The screen or this object may go while a coroutine is suspended, so the
 * methods hold a shared pointer to themselves or test an Alive guard after waiting.
 */
#include "features/authentication/domain/sign_in_state.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/app_service.h"
#include "backend/domain/auth_service.h"
#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/settings/stored_setting.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/sync_notifier.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/domain/card_terminal_health_check.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/sync_progress_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QApplication>

#include <exception>
#include <stdexcept>

namespace zarv {

namespace {

const QString kAppointment = QStringLiteral("APPOINTMENT");
// The flag is stored as text, and shiftMarkedActive compares with exactly this value.
const QString kShiftActive = QStringLiteral("true");

void showInformation(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(message);
}

// A missing store and a failed read both give nullopt, so callers cannot tell the two apart.
std::optional<QString> storedText(const std::shared_ptr<StorageService>& storage, QLatin1StringView key)
{
    if (!storage)
        return std::nullopt;
    auto read = readStoredText(storage->configBox(), key);
    if (!read)
        return std::nullopt;
    return read.value();
}

bool shiftMarkedActive(const std::shared_ptr<StorageService>& storage)
{
    // An empty optional never equals a text, so a flag that is missing or unreadable counts as not
    // active.
    return storedText(storage, SettingsKey::shiftActive) == kShiftActive;
}

QCoro::Task<> markShiftActive(std::shared_ptr<StorageService> storage)
{
    auto writing = HiveManager::setKeyValue(storage->configBox(), BoxKey(SettingsKey::shiftActive), Value(kShiftActive));
    co_await writing;
}

// Only a successful reply whose object holds a real boolean true counts. {"session_active": true}
// gives true; the text "true", the number 1, a missing key or a reply that is no object give
// false.
bool sessionActive(const GenericResponse& reply)
{
    if (!reply.success || !reply.ret.is_object())
        return false;
    const auto found = reply.ret.find("session_active");
    return found != reply.ret.end() && found->is_boolean() && found->get<bool>();
}

QString replyText(const GenericResponse& reply)
{
    return reply.messageOr(QStringLiteral("the back-office refused it"));
}

/// The five packaged images of the appointment activity.
QStringList appointmentImages()
{
    QStringList images;
    for (int i = 1; i <= 5; ++i)
        images.append(QStringLiteral("assets/images/tezo%1.png").arg(i));
    return images;
}

/// Asks the back-office to start a shift and marks it active only when it was started; a
/// refusal or an error is logged after `failure`, never thrown.
QCoro::Task<> startShiftAndMark(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage, QString failure)
{
    try {
        auto starting = api->startShift();
        const GenericResponse started = co_await starting;
        // The flag is written only after the back-office agreed. After a refusal or an error it
        // stays unset, so shiftBookkeeping asks again at the next sign-in.
        if (started.success) {
            auto marking = markShiftActive(storage);
            co_await marking;
        } else {
            logWarning(failure + replyText(started));
        }
    } catch (const std::exception& e) {
        logWarning(failure + QString::fromUtf8(e.what()));
    }
}

} // namespace

ZARV_HOOK_TABLE(SignInHooks, signInHooks)

SignInServices SignInServices::fromServiceLocator()
{
    // The four services taken with require are the ones hasServices() insists on. Those taken with
    // find may be null, so code that uses them has to test them first.
    SignInServices services;
    services.auth = getIt.require<AuthService>();
    services.pos = getIt.require<PosService>();
    services.api = getIt.require<ApiService>();
    services.storage = getIt.require<StorageService>();
    services.users = getIt.find<UserService>();
    services.products = getIt.find<ProductService>();
    services.productCache = getIt.find<ProductCacheService>();
    services.dialogs = getIt.find<DialogService>();
    return services;
}

QString SignInState::posInfoDialogMessage()
{
    return AppLocalizations().posInfoFailedToDownloadData();
}

QString SignInState::wrongCredentialsMessage()
{
    return AppLocalizations().userCodePasswordIncorrect();
}

QString SignInState::notAssignedMessage()
{
    return QStringLiteral("Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй байна!");
}

QString SignInState::syncFailedMessage()
{
    return QStringLiteral("Мэдээлэл татахад алдаа гарлаа.");
}

SignInState::SignInState(ProviderScope& scope) : SignInState(scope, SignInServices::fromServiceLocator()) {}

SignInState::SignInState(ProviderScope& scope, SignInServices services)
    : Notifier(SignInStatus{}), m_scope(scope), m_services(std::move(services))
{
    // A snapshot from construction time. loadPromotionImages reads it directly, and currentInfo
    // falls back to it when the POS service holds nothing.
    m_info = storedInfo().value_or(InfoModel{});
}

bool SignInState::hasServices() const
{
    return m_services.auth && m_services.pos && m_services.api && m_services.storage;
}

std::optional<InfoModel> SignInState::storedInfo() const
{
    ZARV_ASSERT_OR(m_services.pos, return std::nullopt);
    return m_services.pos->posInfo();
}

// Prefers what the service holds now, since validation may have renewed the POS information after
// this object was built.
InfoModel SignInState::currentInfo() const
{
    return storedInfo().value_or(m_info);
}

// Copies the whole status and changes one field, so the promotion images and the validation flag
// survive.
void SignInState::setLoading(bool loading)
{
    SignInStatus next = state();
    next.loading = loading;
    setState(next);
}

void SignInState::setValidateAlways()
{
    SignInStatus next = state();
    next.validateAlways = true;
    setState(next);
}

QCoro::Task<> SignInState::loadPromotionImages(QPointer<QWidget> screen)
{
    const auto self = shared_from_this();
    QStringList images;
    if (m_info.posActivity == kAppointment) {
        images = appointmentImages();
        // A customer display that throws costs only a log line; the images are still published to
        // the screen below.
        if (const auto& show = signInHooks().showPromotionalImages) {
            try {
                show(images);
            } catch (const std::exception& e) {
                logWarning(QStringLiteral("[SignIn] the customer display did not take the promotion: ") +
                           QString::fromUtf8(e.what()));
            }
        }
    } else if (const auto app = getIt.find<AppService>()) {
        // Without an AppService this branch is skipped and an empty image list is published.
        auto fetching = app->fetchPromotionImages(screen.data());
        images = co_await fetching;
    }
    // The status is read only now, after the wait: a copy taken earlier would write back an old
    // `loading` value if a sign-in had begun meanwhile.
    SignInStatus next = state();
    next.promotionImages = images;
    setState(next);
}

void SignInState::showPosInfoError()
{
    if (!m_services.dialogs)
        return;
    ConfirmationDialogConfig config;
    config.message = posInfoDialogMessage();
    config.onConfirm = [] {};
    // Confirming only closes the question; nobody waits for it.
    m_services.dialogs->showConfirmationDialogBox(std::move(config));
}

QCoro::Task<SignInOutcome> SignInState::validation(QString code, QString password, QPointer<QWidget> screen)
{
    // The loading flag doubles as the lock. It is set below before the first wait, so a second
    // press during a run gets `busy` and starts nothing.
    if (state().loading)
        co_return SignInOutcome::busy;
    ZARV_ASSERT_OR(hasServices(), co_return SignInOutcome::setupFailed);
    const auto self = shared_from_this(); // the screen may go while the run goes on
    setLoading(true);
    // Starts as success, and each later step runs only while it still says so. With a wrong
    // password, for example, it becomes wrongCredentials, the point-of-sale check and the setup
    // are skipped, and control falls through to setLoading(false).
    SignInOutcome outcome = SignInOutcome::signedIn;
    std::exception_ptr failure;
    try {
        auto validatingToken = m_services.auth->validateAccessToken();
        const bool token = co_await validatingToken;
        if (!token) {
            outcome = SignInOutcome::noToken;
        } else {
            auto validatingInfo = m_services.pos->validatePosInfo();
            const bool infoValid = co_await validatingInfo;
            if (!infoValid) {
                showPosInfoError();
                outcome = SignInOutcome::posInfoFailed;
            }
        }
        // nullopt means that the list could not be fetched. An empty list is a different case: it
        // goes on to authenticateUser.
        std::optional<QList<UserModel>> users;
        if (outcome == SignInOutcome::signedIn) {
            auto fetching = m_services.auth->fetchAndParseUsers();
            users = co_await fetching;
            if (!users)
                outcome = SignInOutcome::usersFailed;
        }
        std::optional<UserModel> user;
        if (outcome == SignInOutcome::signedIn) {
            // Dereferencing `users` is valid because the outcome would no longer be signedIn had
            // the fetch returned nothing.
            user = AuthService::authenticateUser(*users, code, password);
            if (!user) {
                DomainToasts::error(wrongCredentialsMessage());
                outcome = SignInOutcome::wrongCredentials;
            }
        }
        if (outcome == SignInOutcome::signedIn) {
            // Read again here because validatePosInfo ran above. Without stored information both
            // codes stay empty, and isAllowedAtPos decides on that.
            const std::optional<InfoModel> info = storedInfo();
            std::optional<QString> pk;
            std::optional<QString> prc;
            if (info) {
                pk = info->pk;
                prc = info->prc;
            }
            if (!user->isAllowedAtPos(pk, prc)) {
                DomainToasts::error(notAssignedMessage());
                outcome = SignInOutcome::notAssigned;
            }
        }
        if (outcome == SignInOutcome::signedIn) {
            if (const auto& load = signInHooks().loadRestaurantData) {
                auto loading = load();
                co_await loading;
            } else {
                logInfo(QStringLiteral("[SignIn] restaurant data loading is not part of this build"));
            }
            auto handling = handleSuccessfulAuthentication(*user, screen);
            co_await handling;
        }
    } catch (const std::exception& e) {
        // Errors thrown by the setup, such as a failed category sync, end here as setupFailed.
        // Other exception types are kept in `failure` and thrown again once the loading flag is
        // down.
        logError(QStringLiteral("[SignIn] sign-in failed: ") + QString::fromUtf8(e.what()));
        outcome = SignInOutcome::setupFailed;
    } catch (...) {
        failure = std::current_exception();
    }
    // The common exit of successful, refused and failed runs. If an exception passed this line,
    // the flag would stay set and each later attempt would return `busy`.
    setLoading(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<> SignInState::handleSuccessfulAuthentication(UserModel user, QPointer<QWidget> screen)
{
    // Tested after each wait in this method: when the object is gone, its members, including
    // m_scope and m_services, must not be touched.
    const Alive alive(this);
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();

    // Waited for, because the terminal link below is built from the state that this check leaves
    // behind.
    EPosSdkNotifier& epos = m_scope.read(eposSdkNotifierProvider);
    auto checking = epos.startHealthCheck();
    co_await checking;
    if (!alive)
        co_return;
    insertUlvamarkTerminalLink(epos.state(), m_services.api);

    const std::optional<InfoModel> info = storedInfo();
    // A missing isOdooEnabled counts as false, so the categories are synced. They are skipped when
    // the flag is true or when there is no POS information at all.
    if (info && !info->isOdooEnabled.value_or(false)) {
        SyncNotifier& sync = m_scope.read(syncNotifierProvider);
        auto refreshing = sync.syncCategories();
        const Result<void, QString> refreshed = co_await refreshing;
        if (!alive)
            co_return;
        // Caught in validation, which reports setupFailed. As this happens before
        // setupEnvironment, the cashier has not been stored yet.
        if (!refreshed)
            throw std::runtime_error(refreshed.error().toStdString());
    }
    // One missing confirmation is enough to open the documents.
    if (info && (!info->isContractConfirmed || !info->isTermConfirmed)) {
        if (const auto& open = signInHooks().openDueDocuments)
            open();
        else
            logInfo(QStringLiteral("[SignIn] the contract acceptance screen is not part of this build; skipped"));
    }

    auto settingUp = setupEnvironment(std::move(user));
    co_await settingUp;
    if (!alive)
        co_return;

    // Comes after setupEnvironment, so the shell finds the new cashier. The argument is
    // clearSessionOnStart: true would ask for the session that was just stored to be cleared.
    BaseRootNotifier& root = m_scope.read(baseRootNotifierProvider);
    auto reloading = root.loadState(false);
    startDetached(std::move(reloading), QStringLiteral("[SignIn] reloading the root shell"));

    // Not waited for either, so validation returns signedIn and drops the loading flag while the
    // sync may still be running.
    auto syncing = syncWithProgressDialog(screen);
    startDetached(std::move(syncing), QStringLiteral("[SignIn] the work after sign-in"));
}

QCoro::Task<> SignInState::setupEnvironment(UserModel user)
{
    const Alive alive(this);
    const InfoModel info = currentInfo();
    auto updating = updateShiftInfo(info);
    const StoreStatus updated = co_await updating;
    if (!alive)
        co_return;
    // A failed write of the shift is only logged; the sign-in goes on with the information already
    // at hand.
    if (!updated)
        logError(QStringLiteral("[SignIn] the shift of the POS information was not stored: ") + updated.error().message);

    if (const auto& invalidate = signInHooks().invalidateAllStockProviders)
        invalidate();

    if (info.moduleType == QLatin1String("2")) {
        // Optional extra for this module type: an error while marking is logged and the cashier is
        // still stored below.
        if (const auto& markEasyMode = signInHooks().setFirstItemAsEasyMode) {
            try {
                auto marking = markEasyMode();
                co_await marking;
                if (!alive)
                    co_return;
            } catch (const std::exception& e) {
                logWarning(QStringLiteral("[SignIn] the easy-mode item was not marked: ") + QString::fromUtf8(e.what()));
            }
        }
    }

    // The session's notifier takes the cashier and stores it, so that everything that
    // follows the signed-in user (the headers) sees the new one at once; the manager gates
    // read the stored cashier again.
    m_scope.read(userNotifierProvider).setCurrentUser(user);
    m_scope.read(userAccessNotifierProvider).refresh();
}

QCoro::Task<> SignInState::shiftBookkeeping(InfoModel info)
{
    const Alive alive(this);
    ZARV_ASSERT_OR(hasServices(), co_return);
    // Local copies keep both services valid across the waits, even if this object goes in the
    // meantime.
    const std::shared_ptr<StorageService> storage = m_services.storage;
    const std::shared_ptr<ApiService> api = m_services.api;
    // Read once before the first request and used to avoid rewriting a flag that is already set.
    const bool active = shiftMarkedActive(storage);
    if (info.isOdooEnabled.value_or(false)) {
        bool statusFailed = false;
        try {
            auto asking = api->checkShiftSessionStatus();
            const GenericResponse status = co_await asking;
            if (!alive)
                co_return;
            // With Odoo the back-office decides, not the local flag. A session that is open there
            // but not marked here only sets the flag, without a second start.
            if (sessionActive(status)) {
                if (!active) {
                    auto marking = markShiftActive(storage);
                    co_await marking;
                    if (!alive)
                        co_return;
                }
            } else {
                // Also reached when the status reply was itself unsuccessful, since sessionActive
                // is false then. The start is requested even if the local flag is set: a stored
                // "true" with no session in the back-office still leads to startShift, and the
                // flag is left as it is.
                auto starting = api->startShift();
                const GenericResponse started = co_await starting;
                if (!alive)
                    co_return;
                if (started.success) {
                    if (!active) {
                        auto marking = markShiftActive(storage);
                        co_await marking;
                        if (!alive)
                            co_return;
                    }
                } else {
                    logWarning(QStringLiteral("⚠️ [SignIn] startShift failed: ") + replyText(started));
                }
            }
        } catch (const std::exception& e) {
            logWarning(QStringLiteral("⚠️ [SignIn] Odoo session status check failed: ") + QString::fromUtf8(e.what()));
            // Only noted here, because C++ does not allow co_await inside a catch block; the
            // fallback follows after it.
            statusFailed = true;
        }
        // When the exchange failed, the local flag decides. If it says active, nothing more is
        // sent; if not, one start is tried, whose own failure is only logged. The flag is read
        // afresh because the block above may have set it.
        if (statusFailed && !shiftMarkedActive(storage)) {
            auto starting = startShiftAndMark(api, storage, QStringLiteral("⚠️ [SignIn] startShift failed: "));
            co_await starting;
            if (!alive)
                co_return;
        }
        co_return;
    }
    // Without Odoo there is no status request: the local flag alone tells whether a start is
    // needed.
    if (active)
        co_return;
    auto starting = startShiftAndMark(api, storage, QStringLiteral("⚠️ [SignIn] Non-Odoo: startShift failed: "));
    co_await starting;
}

// The order matters: the sync fills the store, the product cache is rebuilt from it, the old sale
// items are dropped, and only then are the library listeners told and the sale items refilled.
// Announcing earlier would let them read data from before the sync.
QCoro::Task<> SignInState::syncThenRefresh(SyncNotifier& sync, SyncScope scope)
{
    // This task may outlive the time limit of postSignInWork, so it keeps the object alive by
    // itself.
    const auto self = shared_from_this();
    auto syncing = sync.syncAll(scope);
    co_await syncing;
    if (m_services.productCache) {
        auto rebuilding = m_services.productCache->rebuild();
        co_await rebuilding;
    }
    if (const auto& invalidate = signInHooks().invalidateSaleItemCache)
        invalidate();
    m_scope.read(libraryRefreshProvider).increment();
    if (const auto& refill = signInHooks().syncSaleItems)
        refill();
}

QCoro::Task<> SignInState::syncWithProgressDialog(QPointer<QWidget> screen)
{
    ZARV_ASSERT_OR(hasServices(), co_return);
    const auto self = shared_from_this();
    const bool itemsEmpty = m_services.storage->productBox()->isEmpty();
    const bool categoriesEmpty = m_services.storage->categoryBox()->isEmpty();
    // The appointment activity needs products only; elsewhere an empty category box counts as no
    // data too. With 120 products and no categories, "APPOINTMENT" gives false and an incremental
    // sync, while another activity gives true and a full one.
    bool noData = itemsEmpty;
    if (currentInfo().posActivity != kAppointment)
        noData = itemsEmpty || categoriesEmpty;

    m_postSignInRunning = true;
    // The lambda is no coroutine: it passes its captures on to postSignInWork, whose own frame
    // then holds the screen, the flag and a shared pointer. The task therefore does not depend on
    // the lambda's lifetime.
    std::function<QCoro::Task<>()> work = [self, screen, noData] { return self->postSignInWork(screen, noData); };
    try {
        if (m_services.dialogs) {
            SyncNotifier& sync = m_scope.read(syncNotifierProvider);
            auto showing = SyncProgressDialog::showAndAwaitSync(*m_services.dialogs, sync, work);
            // The dialog is handed `work` and runs it; without a dialog service the same work runs
            // bare, so the shift and the sync do not depend on a dialog being available.
            co_await showing;
        } else {
            auto running = work();
            co_await running;
        }
    } catch (...) {
        // Lowered on this path as well, before the error goes on, so the flag cannot stay set
        // after a failed run.
        m_postSignInRunning = false;
        throw;
    }
    m_postSignInRunning = false;
}

QCoro::Task<> SignInState::postSignInWork(QPointer<QWidget> screen, bool noData)
{
    const auto self = shared_from_this();
    std::optional<QString> failure;
    try {
        auto bookkeeping = shiftBookkeeping(currentInfo());
        co_await bookkeeping;

        if (m_services.products) {
            try {
                auto loading = m_services.products->loadPublicCategoriesAfterAuth();
                // Limits how long the optional categories may hold up the sync. Running out of
                // time is logged, and in both cases the sync comes next.
                auto waiting = withTimeout(std::move(loading), kPublicCategoryWait);
                const bool inTime = co_await waiting;
                if (!inTime)
                    logWarning(QStringLiteral("⚠️ Public category loading timed out after 10s"));
            } catch (...) {
                // The public categories are loaded again at the next sign-in.
            }
        }

        SyncNotifier& sync = m_scope.read(syncNotifierProvider);
        SyncScope scope = SyncScope::incremental;
        std::chrono::milliseconds limit = kIncrementalSyncWait;
        // An empty terminal has nothing to build on, so it fetches everything and gets the limit
        // meant for a full sync.
        if (noData) {
            scope = SyncScope::full;
            limit = kFullSyncWait;
        }
        // The refresh after the sync is part of the raced work: a sync that outlives the
        // wait goes on in the background, and the refresh still follows when it ends.
        auto syncing = syncThenRefresh(sync, scope);
        auto waiting = withTimeout(std::move(syncing), limit);
        const bool inTime = co_await waiting;
        if (!inTime) {
            // The limit is in milliseconds and the division drops the remainder: 90000 would read
            // as 90 s.
            failure = QStringLiteral("the master-data sync did not end within %1 s; it goes on in the background")
                          .arg(limit.count() / 1000);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A timeout and an exception meet here and are not thrown on, so the caller ends normally. The
    // log line is always written; the toast needs the sign-in screen to be still there.
    if (failure) {
        logError(QStringLiteral("❌ [SignIn] Sync failed: ") + *failure);
        if (screen)
            showInformation(syncFailedMessage());
    }
}

} // namespace zarv
