#pragma once

#include "backend/network/network_reports.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// The root screens, in this order: not paired, paired without a cashier, a cashier signed
/// in, not decided yet.
enum class BaseRootStateEnums { unInitialized, initialized, authenticated, loading };
QString toString(BaseRootStateEnums state);

/// What the root shell shows. Replaced whole on every change.
struct BaseRootState {
    BaseRootStateEnums state = BaseRootStateEnums::loading;
    /// True while loadState re-registers the services (the shown screen stays).
    bool isLoading = false;
    /// The text of the last error caught by load or loadState.
    std::optional<QString> errorMessage;

    /// A copy with `isLoading` replaced and, when given, the state and the error text.
    BaseRootState copyWith(bool nextIsLoading, std::optional<BaseRootStateEnums> nextState = std::nullopt,
                           std::optional<QString> nextErrorMessage = std::nullopt) const;
    bool operator==(const BaseRootState&) const = default;
};

/// The root shell's state machine: decides from the store which root screen the terminal
/// shows. Every flow that changes the pairing or the signed-in cashier (pairing, sign-in,
/// logout, forced logout, reset, environment switch) ends with `loadState`, never by
/// navigating itself. UI thread only.
class BaseRootNotifier : public Notifier<BaseRootState> {
public:
    /// What the state machine works with. The shell's notifier takes every part from the
    /// service locator (fromServiceLocator); tests may hand in their own parts.
    struct Services {
        /// The store's owner; its boxes must be bound (StorageService::init done).
        std::shared_ptr<StorageService> storage;
        /// Re-registers the payment service before each root-state decision.
        std::function<QCoro::Task<>()> reRegisterServices;
        /// The connection that decides now.
        std::function<ConnectionKind()> currentConnection;
        /// The backend's ping and the same probe through the tunnel.
        std::function<QCoro::Task<bool>()> ping;
        std::function<QCoro::Task<bool>()> tunnelPing;
        /// Whether the POS information is held (validate).
        std::function<bool()> hasPosInfo;
    };

    /// The parts taken from the service locator (storage, payment re-registration, API
    /// service, connectivity, POS information).
    static Services fromServiceLocator();
    /// The re-registration fromServiceLocator runs before each decision: installed by the
    /// start-up (it re-registers the payment service of the platform); nothing until then.
    static std::function<QCoro::Task<>()>& serviceReRegistration();

    explicit BaseRootNotifier(Services services);

    /// Decides the root state from the store: removes a stored "currentUser" first when
    /// `clearSessionOnStart` is true, publishes isLoading, re-registers the services, then
    /// publishes initialized (and authenticated when "currentUser" is stored) for a paired
    /// terminal, else unInitialized. Any error publishes unInitialized with its text.
    /// Runs may overlap; each publishes its own states in order.
    QCoro::Task<> loadState(bool clearSessionOnStart = true);

    /// loadState() followed by the choice of the API target and of the OAuth2 client pair
    /// for the stored environment. Called once, after the root shell's first frame.
    QCoro::Task<> load();

    /// Whether the POS information is held.
    bool validate() const;

    /// Whether the store counts the terminal as paired: a POS information record and all
    /// three of "AUTH_USER", "AUTH_PASS" and "BRC_CODE".
    bool isPaired() const;

private:
    Services m_services;
};

/// The root shell's notifier of the session scope.
extern const NotifierProvider<BaseRootNotifier> baseRootNotifierProvider;

} // namespace zarv
