#pragma once

#include "foundation/runtime/service_locator.h"
#include "foundation/store/store_error.h"
#include "kit/theme/theme_settings.h"
#include "utilities/async_mutex.h"
#include "utilities/result.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarv {

/// Why the start-up could not fill the service locator: the step that failed and that
/// step's own error, unchanged.
struct StartupError {
    /// The step, for example "HiveManager.registerAdapters" or "StorageService.init".
    QString step;
    /// The error text of the step (a store error's message, an exception's what()).
    QString message;
    /// The store's error when the record store refused (StorageService.init).
    std::optional<StoreError> storeError{};
};

using StartupResult = Result<void, StartupError>;

/// Fills getIt once at start-up, in five groups that each finish before the next begins:
/// the record store's set-up, the core services, the business services, the UI services,
/// then the start of the services that need one. Each registration is an eager singleton
/// whose constructor may look up only what an earlier row registered. UI thread only.
class UnifiedServiceLocator {
public:
    /// Fills and starts the locator. Returns at once when an earlier call succeeded. The
    /// first failing step ends the run: its error is the result, the registrations made so
    /// far stay, nothing later runs and the locator does not count as initialised. Work
    /// started by the last group (connectivity watch, printers, payments) goes on after
    /// this completes.
    static QCoro::Task<StartupResult> initialize();

    /// Makes sure getIt holds the process-wide payment service and runs its start hook.
    /// Overlapping calls run one after another, in the order they were made.
    static QCoro::Task<> reRegisterPaymentService();

    /// The re-registration of a process-wide service under the payment lock: removes the
    /// registration of S when there is one, registers `instance()` (the same object each
    /// time; it is never recreated) when none is registered now, and awaits `start` on the
    /// registered instance. An error passes to the caller; the lock is released.
    template<typename S>
    static QCoro::Task<> reRegisterUnderPaymentLock(std::function<std::shared_ptr<S>()> instance,
                                                    std::function<QCoro::Task<>(S&)> start)
    {
        AsyncMutex::Guard guard = co_await paymentServiceLock().lock();
        if (getIt.isRegistered<S>())
            getIt.unregister<S>();
        if (!getIt.isRegistered<S>())
            getIt.registerSingleton<S>(instance());
        S& registered = getIt.get<S>();
        co_await start(registered);
    }

    /// Whether initialize has completed.
    static bool isInitialized();

    /// The lock of the payment re-registration, created at first use.
    static AsyncMutex& paymentServiceLock();

    /// Forgets that initialize completed (tests only; the program never does).
    static void resetForTests();
};

} // namespace zarv
