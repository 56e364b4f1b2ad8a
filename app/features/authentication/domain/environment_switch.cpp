/*
 * Moves the till between backends and carries its environment across a wipe of the store. A switch
 * refuses early when nothing would change or unsent sales would be lost; otherwise it wipes and
 * reopens the store, puts the pairing credentials back, and only then writes the new mode. Mode
 * changes go through the step the caller supplied, else the registered application service, else a
 * direct write to the app box. KeptEnvironment serves callers that wipe the store but must stay on
 * the same backend.
 */
#include "features/authentication/domain/environment_switch.h"

#include "backend/domain/app_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/storage/storage_service.h"
#include "features/authentication/data/pairing_store.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"

namespace zarv {

const QList<EndpointClass>& endpointChoices()
{
    static const QList<EndpointClass> choices{
        {QStringLiteral("Production"), DevelopmentMode::PRODUCTION},
        {QStringLiteral("Staging"), DevelopmentMode::TESTING},
        {QStringLiteral("Development"), DevelopmentMode::DEVELOPMENT},
    };
    return choices;
}

QString optionKeyOf(DevelopmentMode mode)
{
    return QStringLiteral("DevelopmentMode.") + toString(mode);
}

QCoro::Task<> storeApiType(DevelopmentMode mode, std::shared_ptr<StorageService> storage)
{
    storage = getIt.require(std::move(storage));
    if (storage) {
        auto storing = HiveManager::setKeyValue(storage->appBox(), BoxKey(SettingsKey::apiType), Value(toString(mode)));
        co_await storing;
    }
    // This runs even when no store was found, so the client pair follows the chosen mode although
    // nothing was written.
    Config::setCurrentClient(DeploymentSettings::current().clientFor(mode));
}

QCoro::Task<> putApiTypeInForce(DevelopmentMode mode, std::shared_ptr<StorageService> storage)
{
    // The registered service takes precedence, and `storage` is then unused; it matters only for
    // the fallback.
    if (const std::shared_ptr<AppService> app = getIt.find<AppService>()) {
        auto setting = app->setApiType(mode);
        co_await setting;
    } else {
        auto setting = storeApiType(mode, std::move(storage));
        co_await setting;
    }
}

KeptEnvironment KeptEnvironment::current()
{
    // A value that is unset or cannot be read falls back to production and to developer mode off.
    return {.mode = getApiType().valueOr(DevelopmentMode::PRODUCTION), .developerMode = inDevMode().valueOr(false)};
}

QCoro::Task<> KeptEnvironment::restore(std::shared_ptr<StorageService> storage) const
{
    // Copies: the caller's value may be gone before the writes complete.
    const DevelopmentMode kept = mode;
    const bool developer = developerMode;
    auto setting = putApiTypeInForce(kept, std::move(storage));
    co_await setting;
    if (developer) {
        auto enabling = enableDevMode();
        co_await enabling;
    } else {
        auto disabling = disableDevMode();
        co_await disabling;
    }
}

QCoro::Task<EnvironmentSwitchOutcome> switchEnvironment(EndpointClass choice, EnvironmentSwitchSteps steps,
                                                        std::function<bool()> stillShown,
                                                        std::shared_ptr<StorageService> storage)
{
    storage = getIt.require(std::move(storage));
    ZARV_ASSERT_OR(storage, co_return EnvironmentSwitchOutcome::noStore);
    const DevelopmentMode current = getApiType().valueOr(DevelopmentMode::PRODUCTION);
    // An unset mode counts as production, so choosing Production on a till that never stored a
    // mode ends here without a wipe.
    if (choice.mode == current)
        co_return EnvironmentSwitchOutcome::unchanged;
    // This must come before the wipe, which would take the unsent sales with it.
    if (storage->hasUnsentSales()) {
        logWarning(QStringLiteral("[Environment] switch refused: unsent sales are kept"));
        showPairingError(InitialSequenceState::unsentSalesMessage());
        co_return EnvironmentSwitchOutcome::refusedUnsentSales;
    }

    if (screenStillShown(stillShown)) {
        if (steps.clearCarts)
            steps.clearCarts();
        PairingStore pairing(*storage);
        // The credentials are read before the wipe, because afterwards the config box no longer
        // holds them.
        const PairingStore::Credentials kept = pairing.credentials();
        auto wiping = storage->harakiri();
        co_await wiping;
        auto reopening = storage->init();
        const StoreStatus reopened = co_await reopening;
        // A failed reopening is only logged; the switch carries on with the restore and the mode
        // change.
        if (!reopened)
            logError(QStringLiteral("[Environment] reopening the store failed: ") + reopened.error().message);
        auto restoring = pairing.restore(kept);
        co_await restoring;
    }

    // The mode is written after the wipe, since one written earlier would be erased with the rest
    // of the store.
    if (steps.setApiType) {
        auto setting = steps.setApiType(choice.mode);
        co_await setting;
    } else {
        auto setting = putApiTypeInForce(choice.mode, storage);
        co_await setting;
    }
    logInfo(QStringLiteral("[Environment] switched to ") + toString(choice.mode));
    showPairingInfo(choice.label + QStringLiteral(" орчинд шилжлээ !"));

    // The screen is asked again because it may have closed during the waits above.
    if (screenStillShown(stillShown) && steps.loadState) {
        auto loading = steps.loadState(false);
        co_await loading;
    }
    co_return EnvironmentSwitchOutcome::switched;
}

} // namespace zarv
