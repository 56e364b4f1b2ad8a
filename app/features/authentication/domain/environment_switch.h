#pragma once

#include "backend/settings/deployment_settings.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class StorageService;

/// One choice of the environment chooser.
struct EndpointClass {
    QString label;
    DevelopmentMode mode = DevelopmentMode::PRODUCTION;
};

/// "Production" (PRODUCTION), "Staging" (TESTING), "Development" (DEVELOPMENT), in this
/// order. STAGING is not offered.
const QList<EndpointClass>& endpointChoices();
/// The key of a choice in the chooser: "DevelopmentMode." and the mode's name.
QString optionKeyOf(DevelopmentMode mode);

/// The steps of a switch that other services own.
struct EnvironmentSwitchSteps {
    /// CartBHService::clearCarts.
    std::function<void()> clearCarts{};
    /// Stores the mode's name under "api_type" and puts its client pair in force. When empty,
    /// the registered AppService::setApiType runs, or without one storeApiType.
    std::function<QCoro::Task<>(DevelopmentMode)> setApiType{};
    /// BaseRootNotifier::loadState.
    std::function<QCoro::Task<>(bool clearSessionOnStart)> loadState{};
};

/// What a switch did.
enum class EnvironmentSwitchOutcome {
    /// The chosen mode is the current one: nothing changed, no toast.
    unchanged,
    /// Unsent sales are kept: nothing changed, the refusal toast was shown.
    refusedUnsentSales,
    /// No record store (a programmer error, logged): nothing changed.
    noStore,
    /// The store was wiped (the pairing credentials put back) and the mode switched.
    switched,
};

/// Moves the terminal to `choice`: clears the carts, wipes the whole store and reopens it,
/// writes "AUTH_USER", "AUTH_PASS" and "BRC_CODE" back when all three were stored, stores
/// the mode and its client pair, shows "<label> орчинд шилжлээ !" and sends the root shell
/// back to its decision (the pairing screen, as the POS information is gone). Refused while
/// unsent sales exist. `stillShown` tells whether the calling screen is still there.
QCoro::Task<EnvironmentSwitchOutcome> switchEnvironment(EndpointClass choice, EnvironmentSwitchSteps steps,
                                                        std::function<bool()> stillShown,
                                                        std::shared_ptr<StorageService> storage = nullptr);

/// Stores `mode` under "api_type" and puts its client pair in force (the development pair
/// for DEVELOPMENT, the main pair otherwise).
QCoro::Task<> storeApiType(DevelopmentMode mode, std::shared_ptr<StorageService> storage = nullptr);

/// The registered AppService::setApiType for `mode`, or storeApiType without one.
QCoro::Task<> putApiTypeInForce(DevelopmentMode mode, std::shared_ptr<StorageService> storage = nullptr);

/// What a wipe of the whole store must not take from the till: its environment ("api_type")
/// and the developer mode. Read it before the wipe and restore it after, so that the till
/// stays on its backend with that backend's client pair.
struct KeptEnvironment {
    DevelopmentMode mode = DevelopmentMode::PRODUCTION;
    bool developerMode = false;

    /// What the store holds now.
    static KeptEnvironment current();
    /// Stores both again and puts the environment in force (putApiTypeInForce); complete
    /// once written.
    QCoro::Task<> restore(std::shared_ptr<StorageService> storage = nullptr) const;
};

} // namespace zarv
