#pragma once

#include "backend/network/pos_terminal_logout.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <map>

namespace zarv {

class ProviderScope;
class StorageService;

/// The steps of logout, forced logout and reset that belong to services of other features.
/// Each feature sets its own entry once at start-up; an empty entry is skipped.
struct SessionExitHooks {
    /// CartBHService::clearCarts: every open cart and its held-cart mirror are dropped.
    std::function<void()> clearCarts{};
    /// Called after the session scope's UserNotifier::setUser() and the removal of the stored
    /// "currentUser", for any other holder of the signed-in cashier.
    std::function<void()> clearUserState{};
    /// The session's lists (the appointment list, the gift-card list) that the reset and the
    /// forced sign-out invalidate, so that they reload for the next cashier, keyed by the
    /// feature that adds one (a second registration replaces its entry); run in key order.
    std::map<QString, std::function<void()>> invalidateSessionLists{};
    /// TxnNotifier's initial load of the transaction list.
    std::function<QCoro::Task<>()> reloadTransactions{};
    /// QirSaleTabbarState::clearAllItems: the sale screen forgets its per-tab items.
    std::function<void()> clearSaleTabs{};
    /// SignUpService::resetSeqTokenController. The pairing screen's key field is emptied
    /// and "initialSeqToken" removed here in any case; this adds what the sign-up wizard keeps.
    std::function<void()> resetSeqToken{};
};

/// The process-wide hooks (UI thread only).
SessionExitHooks& sessionExitHooks();

/// How a terminal reset ended.
enum class ResetOutcome {
    /// The "transaction" box holds sales of an open shift: refused, nothing changed.
    refusedOpenShift,
    /// "failed_card_txn" holds sales the back-office has not accepted: refused, nothing changed.
    refusedUnsentSales,
    /// No record store to reset (a programmer error, logged): nothing changed.
    noStore,
    /// The store was wiped (but for "api_type" and "DEV_MODE_ENABLED") and the root shell
    /// reloaded.
    reset,
};

/// The cashier signs out: the cashier state and the stored "currentUser" are cleared, the
/// carts too unless the POS activity is "HOTEL" or "SERVICE", and the root shell reloads
/// (without waiting) to the sign-in screen. Nothing happens when `context` (the calling
/// screen) is gone. Raises nothing, shows nothing.
void logout(QPointer<QWidget> context, ProviderScope& scope);

/// Disconnects the terminal: refused with a toast while "transaction" or "failed_card_txn"
/// holds a record. Otherwise empties the config box, wipes and reopens the store, stores the
/// remembered environment (with its client pair) and developer-mode flag again, clears the
/// carts and the pairing key, reloads the root shell (the pairing screen) and, when
/// `context` is still there, shows "Посын холболт саллаа". A failure while wiping, reopening
/// or restoring the two settings reaches the caller; later failures are logged and shown
/// as "Посын холболт салгахад алдаа гарлаа".
QCoro::Task<ResetOutcome> reset(QPointer<QWidget> context, ProviderScope& scope,
                                std::shared_ptr<StorageService> storage = nullptr);

/// The reset as a control starts it without waiting: its refusals, messages and
/// navigation are its own; an error that reaches it is logged.
QCoro::Task<> runReset(QPointer<QWidget> context, ProviderScope& scope);

/// The sign-out that the HTTP pipeline starts on a "pos_terminal_not_resolved" reply. It
/// acts only while a cashier is signed in and the root navigator exists, and never while
/// another run of it is under way: the cashier state and "currentUser" are cleared, the
/// session lists invalidated, every dialog and page above the root navigator's first page
/// closed, the root shell reloaded (sign-in) and the toast "Терминалын холболт шинэчлэгдсэн
/// тул дахин нэвтэрнэ үү." shown. The carts stay. Never raises.
class ForcedLogout : public PosTerminalLogout {
public:
    /// `scope` is the session scope that holds the root shell's notifier; it must outlive
    /// this object.
    explicit ForcedLogout(ProviderScope& scope);

    void forcePosTerminalLogout() override;

    static QString message();

private:
    void run();

    ProviderScope& m_scope;
    bool m_running = false;
};

/// Registers a ForcedLogout over the session scope as the pipeline's PosTerminalLogout.
void installForcedLogout(ProviderScope& scope);

} // namespace zarv
