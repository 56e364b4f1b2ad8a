/*
 * Ends a session in three ways: the cashier's own sign-out, a sign-out forced from the HTTP
 * pipeline, and a full disconnect of the terminal. Both sign-outs go through forgetSignedInCashier
 * and leave the store in place, while the reset first looks for records that must not be lost,
 * then wipes and reopens the store. Work that belongs to other features is reached through the one
 * table behind sessionExitHooks(), where an empty entry is skipped. In each path the state is
 * cleared before the root shell is reloaded, because the shell picks its screen from what is left.
 */
#include "features/authentication/domain/session_exit.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/domain/environment_switch.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/root_navigator.h"
#include "utilities/background_worker.h"

#include <exception>

namespace zarv {

namespace {

/// Whether the activity of the stored POS information keeps its table carts over a logout.
bool keepsCartsOverLogout()
{
    // Without a registered PosService or without POS information the answer is false, so logout
    // then drops the carts.
    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    if (!info)
        return false;
    return info->posActivity == QLatin1String("HOTEL") || info->posActivity == QLatin1String("SERVICE");
}

// Clears each holder of the cashier in turn: the session's notifier, whatever the hook covers,
// then UserService. The access notifier is refreshed last, because it reads the cashier again and
// would otherwise still find the old one.
void forgetSignedInCashier(ProviderScope& scope)
{
    scope.read(userNotifierProvider).setUser();
    if (const auto& clear = sessionExitHooks().clearUserState)
        clear();
    if (const auto users = getIt.find<UserService>())
        users->setUser(std::nullopt);
    scope.read(userAccessNotifierProvider).refresh();
}

/// Starts the root shell's decision without waiting for it (loadState never raises).
void reloadRootShell(ProviderScope& scope)
{
    // A QCoro task starts running when it is called and goes on after its handle is destroyed, so
    // letting `loading` go out of scope detaches the work and does not cancel it.
    QCoro::Task<> loading = scope.read(baseRootNotifierProvider).loadState();
}

/// The records of "transaction": the bound box when open, else the store's open box of that
/// name, else the box opened through the ladder. 0 when it cannot be counted.
QCoro::Task<qsizetype> countOpenShiftTransactions(std::shared_ptr<StorageService> storage)
{
    const QString name = QStringLiteral("transaction");
    try {
        if (const auto bound = storage->transactionBox(); bound && bound->isOpen())
            co_return bound->count();
        if (const auto open = storage->store().openBox(name))
            co_return open->count();
        auto opening = storage->safeOpenBox<TransactionSyncHiveModel>(name);
        const StoreResult<std::shared_ptr<Box<TransactionSyncHiveModel>>> opened = co_await opening;
        if (opened)
            co_return opened.value()->count();
        logWarning(QStringLiteral("[reset] the transaction box could not be counted: ") + opened.error().message);
    } catch (...) {
        logWarning(QStringLiteral("[reset] the transaction box could not be counted: ") + detail::exceptionText(std::current_exception()));
    }
    // Reached when the box did not open or something threw; reset reads this 0 as no open shift.
    co_return 0;
}

void showError(const QString& message)
{
    showPairingError(message);
}

/// Steps of the reset after the wipe: handled here, never reaching the caller.
QCoro::Task<> finishReset(QPointer<QWidget> context, ProviderScope& scope)
{
    SessionExitHooks& hooks = sessionExitHooks();
    try {
        if (hooks.clearCarts)
            hooks.clearCarts();
        pairingKeyController().clear();
        if (hooks.resetSeqToken)
            hooks.resetSeqToken();

        // The reload has its own try, so a failure here is logged and the lists below are still
        // invalidated and the shell still reloaded.
        if (hooks.reloadTransactions) {
            try {
                auto reloading = hooks.reloadTransactions();
                co_await reloading;
            } catch (...) {
                logError(QStringLiteral("❌ [reset] Failed to refresh transaction list: ") + detail::exceptionText(std::current_exception()));
            }
        }
        // The try surrounds the whole loop: the first entry that throws ends it, and control goes
        // on to the shell reload.
        try {
            for (const auto& [feature, invalidate] : hooks.invalidateSessionLists)
                invalidate();
        } catch (...) {
            logError(QStringLiteral("❌ [reset] Failed to invalidate appointment providers: ")
                     + detail::exceptionText(std::current_exception()));
        }

        reloadRootShell(scope);

        // The screen may have been destroyed during the await above, which turns the QPointer
        // null. Only the tab clearing and the toast depend on it; the shell reload has already
        // been started either way.
        if (context) {
            try {
                if (hooks.clearSaleTabs)
                    hooks.clearSaleTabs();
                showPairingInfo(QStringLiteral("Посын холболт саллаа"));
            } catch (...) {
                logError(QStringLiteral("❌ [reset] Error during context-dependent operations: ")
                         + detail::exceptionText(std::current_exception()));
            }
        }
    } catch (...) {
        // Takes what the inner handlers do not cover: an exception from clearing the carts, the
        // pairing key or the sign-up token, or from starting the shell reload.
        logError(QStringLiteral("❌ [reset] Error during reset: ") + detail::exceptionText(std::current_exception()));
        if (context) {
            try {
                showError(QStringLiteral("Посын холболт салгахад алдаа гарлаа"));
            } catch (...) {
                logError(QStringLiteral("❌ [reset] Error showing toast: ") + detail::exceptionText(std::current_exception()));
            }
        }
    }
}

/// Closes every dialog and every page above the root navigator's first page.
void closeRoutesAboveFirst(RootNavigator& navigator)
{
    // `open` is a list of its own, so closing a dialog may change the service's list without
    // disturbing this loop. It runs from the last entry to the first.
    if (const auto dialogs = getIt.find<DialogService>()) {
        const QList<DialogRoute*> open = dialogs->openDialogs();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (*it)
                (*it)->close();
    }
    // pop() does the work inside the condition, and its first false return ends the loop.
    while (navigator.pop()) {
    }
}

} // namespace

ZARV_HOOK_TABLE(SessionExitHooks, sessionExitHooks)

void logout(QPointer<QWidget> context, ProviderScope& scope)
{
    if (!context)
        return;
    // The cashier goes first and the shell reload comes last, so the reload finds nobody signed
    // in.
    forgetSignedInCashier(scope);
    if (!keepsCartsOverLogout()) {
        if (const auto& clear = sessionExitHooks().clearCarts)
            clear();
    }
    reloadRootShell(scope);
}

// Both refusals come before the first change, so a refused reset leaves the terminal as it was.
// `scope` is held by reference across the awaits and must outlive the run; `context` and `storage`
// are copied into the coroutine.
QCoro::Task<ResetOutcome> reset(QPointer<QWidget> context, ProviderScope& scope, std::shared_ptr<StorageService> storage)
{
    storage = getIt.require(std::move(storage));
    ZARV_ASSERT_OR(storage, co_return ResetOutcome::noStore);

    auto counting = countOpenShiftTransactions(storage);
    const qsizetype openShift = co_await counting;
    // A count of 0 goes on to the next check; a single record is enough to refuse.
    if (openShift >= 1) {
        logWarning(QStringLiteral("[reset] refused: the open shift holds %1 transaction(s)").arg(openShift));
        showError(QStringLiteral("Ээлж хаагаагүй тул холболт салгах боломжгүй"));
        co_return ResetOutcome::refusedOpenShift;
    }
    if (storage->hasUnsentSales()) {
        logWarning(QStringLiteral("[reset] refused: unsent sales are kept"));
        showError(InitialSequenceState::unsentSalesMessage());
        co_return ResetOutcome::refusedUnsentSales;
    }

    // Must be read before the wipe, which erases the stored values that restore() writes back
    // below.
    const KeptEnvironment kept = KeptEnvironment::current();

    clearLocalStorageDatas();
    auto wiping = storage->harakiri();
    co_await wiping;
    auto reopening = storage->init();
    const StoreStatus reopened = co_await reopening;
    // Thrown to the caller and not turned into an outcome: the store is already wiped here, so
    // none of the refusal values, which promise that nothing changed, would be true.
    if (!reopened)
        throw std::runtime_error(("reopening the store failed: " + reopened.error().message).toStdString());

    auto restoring = kept.restore(storage);
    co_await restoring;
    logInfo(QStringLiteral("[reset] the terminal was disconnected; kept the environment ") + toString(kept.mode));

    // Runs after the environment is stored again, because it reloads the root shell. It handles
    // its own errors, so the outcome is `reset` even when one of its steps failed.
    auto finishing = finishReset(context, scope);
    co_await finishing;
    co_return ResetOutcome::reset;
}

ForcedLogout::ForcedLogout(ProviderScope& scope) : m_scope(scope) {}

QString ForcedLogout::message()
{
    return QStringLiteral("Терминалын холболт шинэчлэгдсэн тул дахин нэвтэрнэ үү.");
}

void ForcedLogout::forcePosTerminalLogout()
{
    // run() never waits, so this flag stops only a call made from inside it, such as one from an
    // invalidation entry.
    if (m_running)
        return;
    // The first run clears the cashier, so further replies of the same kind end here: of three in
    // a row, one signs the cashier out and two do nothing.
    const auto users = getIt.find<UserService>();
    if (!users || !users->currentUser())
        return;
    RootNavigator* navigator = navigatorKey();
    if (!navigator)
        return;

    m_running = true;
    try {
        // Nothing may escape past this point, or m_running would stay true and block later forced
        // sign-outs.
        run();
    } catch (...) {
        logError(QStringLiteral("❌ [forcePosTerminalLogout] ") + detail::exceptionText(std::current_exception()));
    }
    m_running = false;
}

void ForcedLogout::run()
{
    forgetSignedInCashier(m_scope);
    // A failing list is only logged, so the pages are still closed and the shell still reloaded.
    try {
        for (const auto& [feature, invalidate] : sessionExitHooks().invalidateSessionLists)
            invalidate();
    } catch (...) {
        logError(QStringLiteral("❌ [forcePosTerminalLogout] invalidate failed: ") + detail::exceptionText(std::current_exception()));
    }
    if (RootNavigator* navigator = navigatorKey())
        closeRoutesAboveFirst(*navigator);
    // Started once the dialogs and upper pages are closed, so that the sign-in screen is not
    // covered by them. The toast comes after that clean-up.
    reloadRootShell(m_scope);
    showError(message());
}

void installForcedLogout(ProviderScope& scope)
{
    getIt.registerSingleton<PosTerminalLogout>(std::make_shared<ForcedLogout>(scope));
}

QCoro::Task<> runReset(QPointer<QWidget> context, ProviderScope& scope)
{
    // Refusals return normally from reset; what lands here are errors from wiping, reopening or
    // restoring the settings.
    try {
        auto resetting = reset(context, scope);
        co_await resetting;
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [reset] ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zarv
