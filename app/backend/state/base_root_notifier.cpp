/*
 * Decides which root screen the terminal shows and, at start-up, which API target and client it
 * works with. load runs loadState first: that signs out an earlier cashier, re-registers services
 * and reads the boxes to publish one of the root states. It then stores the API target, falling
 * back to the tunnel on a mobile connection whose direct ping fails. Everything outside comes in
 * through the Services functions, which fromServiceLocator fills. Both coroutines test an Alive
 * token after each co_await, and turn exceptions into an error text in the state instead of
 * letting them reach the caller.
 */
#include "backend/state/base_root_notifier.h"

#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/api_target.h"
#include "backend/services/connectivity_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/background_worker.h"

#include <stdexcept>

namespace zarv {

namespace {

// Turns a missing store into an exception, so that loadState and load report it as error text
// instead of dereferencing null. The reference is good only while the caller's shared pointer
// holds the service.
StorageService& requireStorage(const std::shared_ptr<StorageService>& storage)
{
    if (!storage)
        throw std::runtime_error("the storage service is not available");
    return *storage;
}

/// The environment stored under "api_type" of the app box: PRODUCTION when absent or
/// naming no environment. Throws when the box is not bound.
DevelopmentMode storedEnvironment(StorageService& storage)
{
    const std::shared_ptr<SettingsBox> app = storage.appBox();
    if (!app || !app->isOpen())
        throw std::runtime_error("the \"app\" box is not open");
    const std::optional<Value> stored = app->get(BoxKey(SettingsKey::apiType));
    // The kind is tested before toText, so a stored number or map falls back to PRODUCTION just
    // like a missing entry.
    if (!stored || stored->kind() != ValueKind::text)
        return DevelopmentMode::PRODUCTION;
    return developmentModeFromString(stored->toText()).value_or(DevelopmentMode::PRODUCTION);
}

// Both parameters are taken by value because a coroutine keeps its parameters in its frame: the
// box pointer and the target stay valid while the write is suspended.
QCoro::Task<> storeTarget(std::shared_ptr<SettingsBox> config, ApiTarget target)
{
    auto storing = HiveManager::setKeyValue(config, BoxKey(SettingsKey::apiTarget), Value(toString(target)));
    co_await storing;
}

} // namespace

QString toString(BaseRootStateEnums state)
{
    switch (state) {
    case BaseRootStateEnums::unInitialized: return QStringLiteral("BaseRootStateEnums.unInitialized");
    case BaseRootStateEnums::initialized: return QStringLiteral("BaseRootStateEnums.initialized");
    case BaseRootStateEnums::authenticated: return QStringLiteral("BaseRootStateEnums.authenticated");
    case BaseRootStateEnums::loading: return QStringLiteral("BaseRootStateEnums.loading");
    }
    return QString();
}

// An omitted argument means "keep", so a copy can replace the error text but not clear it. For
// example, copyWith(true) on an authenticated state gives authenticated with isLoading set, which
// is why the shown screen stays during a reload.
BaseRootState BaseRootState::copyWith(bool nextIsLoading, std::optional<BaseRootStateEnums> nextState,
                                      std::optional<QString> nextErrorMessage) const
{
    BaseRootState next = *this;
    next.isLoading = nextIsLoading;
    if (nextState)
        next.state = *nextState;
    if (nextErrorMessage)
        next.errorMessage = std::move(nextErrorMessage);
    return next;
}

// Returns a writable reference: the start-up assigns its function through it. The function-local
// static is created at the first call, so use during static initialisation is fine too.
std::function<QCoro::Task<>()>& BaseRootNotifier::serviceReRegistration()
{
    static std::function<QCoro::Task<>()> reRegister;
    return reRegister;
}

ZARV_HOOK_SEAM(serviceReRegistration, BaseRootNotifier::serviceReRegistration)

BaseRootNotifier::Services BaseRootNotifier::fromServiceLocator()
{
    // Storage is looked up once, here. The connectivity and API services are looked up inside the
    // functions at each call, so one registered after this point is still found.
    Services services;
    services.storage = getIt.require<StorageService>();
    services.reRegisterServices = []() -> QCoro::Task<> {
        if (const std::function<QCoro::Task<>()>& reRegister = serviceReRegistration()) {
            auto registering = reRegister();
            co_await registering;
        }
    };
    services.currentConnection = [] {
        // Prefers the last result of the connectivity service, then the first entry of the network
        // reports, and gives none when that list is empty.
        if (const auto connectivity = getIt.find<ConnectivityService>()) {
            if (const std::optional<ConnectionKind> last = connectivity->lastResult())
                return *last;
        }
        return NetworkReports::instance().current().value(0, ConnectionKind::none);
    };
    // A missing API service counts as an unreachable backend. The lambda captures nothing, which
    // matters for a coroutine: captures would live in the function object, not in the coroutine
    // frame.
    services.ping = []() -> QCoro::Task<bool> {
        const auto api = getIt.find<ApiService>();
        if (!api)
            co_return false;
        auto pinging = api->ping();
        co_return co_await pinging;
    };
    services.tunnelPing = []() -> QCoro::Task<bool> {
        const auto api = getIt.find<ApiService>();
        if (!api)
            co_return false;
        auto pinging = api->tunnelPing();
        co_return co_await pinging;
    };
    // Holds its own pointer to the store but asks for the box at each call, so the answer follows
    // later changes of the box.
    services.hasPosInfo = [storage = services.storage] {
        const auto info = storage ? storage->infoBox() : nullptr;
        return info && info->isOpen() && !info->isEmpty();
    };
    return services;
}

// Starts no work: the state stays at loading until load or loadState is called.
BaseRootNotifier::BaseRootNotifier(Services services)
    : Notifier(BaseRootState{}), m_services(std::move(services))
{
}

// A closed box throws instead of returning false, so "cannot tell" is kept apart from "not
// paired"; loadState then publishes the error text as well. Only the presence of the three config
// keys counts, not their values.
bool BaseRootNotifier::isPaired() const
{
    StorageService& storage = requireStorage(m_services.storage);
    const auto info = storage.infoBox();
    const auto config = storage.configBox();
    if (!info || !info->isOpen())
        throw std::runtime_error("the \"pos_info\" box is not open");
    if (!config || !config->isOpen())
        throw std::runtime_error("the \"config\" box is not open");
    return !info->isEmpty() && config->contains(BoxKey(SettingsKey::authUser))
        && config->contains(BoxKey(SettingsKey::authPass)) && config->contains(BoxKey(SettingsKey::brcCode));
}

// Unlike isPaired this looks at the POS information alone, and it returns false when the function
// was not supplied.
bool BaseRootNotifier::validate() const
{
    return m_services.hasPosInfo && m_services.hasPosInfo();
}

QCoro::Task<> BaseRootNotifier::loadState(bool clearSessionOnStart)
{
    const Alive alive(this);
    // A null store just skips the sign-out; isPaired raises the error for it further down, where
    // it is caught and published.
    if (clearSessionOnStart && m_services.storage) {
        // Signs the cashier of an earlier run out.
        const auto users = m_services.storage->userBox();
        if (users && users->isOpen() && users->contains(BoxKey(UserService::kCurrentUserKey))) {
            // Goes through the user service when one is registered; the direct removal from the
            // box is the fallback.
            if (const auto userService = getIt.find<UserService>())
                userService->setUser(std::nullopt);
            else if (StoreStatus removed = users->remove(BoxKey(UserService::kCurrentUserKey)); !removed)
                logError(QStringLiteral("[BaseRoot] could not remove the signed-in cashier: ") + removed.error().message);
        }
    }
    setState(state().copyWith(true));

    // Carries an exception from either try block to the one failure branch below. Once it is set,
    // the decision block is skipped, so no screen is chosen after a failed re-registration.
    std::exception_ptr failed;
    try {
        if (m_services.reRegisterServices) {
            auto registering = m_services.reRegisterServices();
            co_await registering;
            // The notifier may be gone once the await returns; no member may be touched before
            // this test.
            if (!alive)
                co_return;
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (!failed) {
        try {
            if (isPaired()) {
                // A signed-in terminal publishes twice, initialized and then authenticated, so
                // listeners see both states. The storage pointer needs no test here because
                // isPaired has already thrown if it was null.
                setState(state().copyWith(false, BaseRootStateEnums::initialized));
                const auto users = m_services.storage->userBox();
                if (users && users->isOpen() && users->contains(BoxKey(UserService::kCurrentUserKey)))
                    setState(state().copyWith(false, BaseRootStateEnums::authenticated));
            } else {
                setState(state().copyWith(false, BaseRootStateEnums::unInitialized));
            }
        } catch (...) {
            failed = std::current_exception();
        }
    }
    if (failed) {
        const QString text = detail::exceptionText(failed);
        logError(QStringLiteral("[BaseRoot] loadState failed: ") + text);
        setState(state().copyWith(false, BaseRootStateEnums::unInitialized, text));
    }
}

QCoro::Task<> BaseRootNotifier::load()
{
    const Alive alive(this);
    auto deciding = loadState(true);
    co_await deciding;
    // loadState handles its own errors, so this point is also reached after a failed decision, and
    // the target is still chosen.
    if (!alive)
        co_return;

    std::exception_ptr failed;
    try {
        StorageService& storage = requireStorage(m_services.storage);
        const ConnectionKind connection =
            m_services.currentConnection ? m_services.currentConnection() : ConnectionKind::none;
        const DevelopmentMode mode = storedEnvironment(storage);
        // With STAGING stored, neither the stored target nor the current client is touched.
        if (mode != DevelopmentMode::STAGING) {
            const std::shared_ptr<SettingsBox> config = storage.configBox();
            // Resets the target first, so a tunnel choice stored by an earlier run does not
            // outlive the conditions that led to it.
            auto resetting = storeTarget(config, ApiTarget::zarvApi);
            co_await resetting;
            if (!alive)
                co_return;
            // The tunnel is considered only on a mobile connection. Direct ping true: zarvApi
            // stays. Direct false, tunnel true: tunnel is stored. Both false: zarvApi stays.
            if (connection == ConnectionKind::mobile && m_services.ping && m_services.tunnelPing) {
                auto pinging = m_services.ping();
                const bool reached = co_await pinging;
                if (!alive)
                    co_return;
                if (!reached) {
                    auto tunnelling = m_services.tunnelPing();
                    const bool tunnelReached = co_await tunnelling;
                    if (!alive)
                        co_return;
                    if (tunnelReached) {
                        auto choosing = storeTarget(config, ApiTarget::tunnel);
                        co_await choosing;
                        if (!alive)
                            co_return;
                    }
                }
            }
            Config::setCurrentClient(DeploymentSettings::current().clientFor(mode));
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        const QString text = detail::exceptionText(failed);
        logError(QStringLiteral("[BaseRoot] load failed: ") + text);
        // Passing no state keeps the screen loadState decided; a failure here adds only the error
        // text.
        setState(state().copyWith(false, std::nullopt, text));
    }
}

const NotifierProvider<BaseRootNotifier> baseRootNotifierProvider(
    [](ProviderScope&) { return std::make_shared<BaseRootNotifier>(BaseRootNotifier::fromServiceLocator()); });

} // namespace zarv
