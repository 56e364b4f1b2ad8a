/*
 * Builds the application's services, registers them in getIt and starts those that need it.
 * initialize runs the groups in sequence and passes one step text through them, which names the
 * work in progress. A failure arrives either as a returned StartupError or as an exception that
 * initialize turns into one with that text; both end the run. The payment service is handled apart
 * from this, by a re-registration under its own lock.
 */
#include "shell/entry/unified_service_locator.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/app_service.h"
#include "backend/domain/asset_service.h"
#include "backend/domain/auth_service.h"
#include "backend/domain/contract_confirm_service.h"
#include "backend/domain/payment_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/transaction_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/web_socket_service.h"
#include "backend/services/auto_log_upload_service.h"
#include "backend/services/connectivity_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/http_log_upload.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_plugin.h"

namespace zarv {

namespace {

// Set only at the end of a complete run. After a failure it is still false, so another call to
// initialize starts again from the database step.
bool g_initialized = false;

/// A step that failed by throwing: its error as the start-up's error.
StartupError thrownError(const QString& step, const std::exception& error)
{
    return StartupError{step, QString::fromUtf8(error.what())};
}

/// Registers the instance `make()` builds as the row `step`; `step` names the row while
/// its constructor runs, so that a throwing constructor is reported by name.
template<typename T, typename Make>
void row(QString& step, const char* name, Make make)
{
    step = QString::fromLatin1(name);
    getIt.registerSingleton<T>(make());
}

// Takes no step text because it names its failures itself. The adapters are registered only after
// the store's own set-up has succeeded, and either error text is passed on unchanged.
QCoro::Task<StartupResult> initializeDatabase()
{
    auto opening = HiveManager::init();
    Result<void, QString> prepared = co_await opening;
    if (!prepared)
        co_return StartupError{QStringLiteral("HiveManager.init"), prepared.error()};
    auto registering = HiveManager::registerAdapters();
    Result<void, QString> registered = co_await registering;
    if (!registered)
        co_return StartupError{QStringLiteral("HiveManager.registerAdapters"), registered.error()};
    co_return StartupResult();
}

// The log-file upload hook looks up HttpService, so it must stay below that row. It sets no step
// of its own: an exception from it would be reported under "HttpService".
void registerCoreServices(QString& step)
{
    row<LogService>(step, "LogService", [] { return std::make_shared<LogService>(); });
    // Owned beside the log service; started once the boxes are open (group 5).
    row<AutoLogUploadService>(step, "AutoLogUploadService", [] { return std::make_shared<AutoLogUploadService>(); });
    row<StorageService>(step, "StorageService", [] { return std::make_shared<StorageService>(); });
    row<ConnectivityService>(step, "ConnectivityService", [] { return std::make_shared<ConnectivityService>(); });
    row<HttpService>(step, "HttpService", [] { return std::make_shared<HttpService>(); });
    // The log upload dialog sends through the HTTP client's log-file upload.
    installHttpLogFileUpload(getIt.find<HttpService>());
    row<WebSocketService>(step, "WebSocketService", [] { return std::make_shared<WebSocketService>(); });
    row<ApiService>(step, "ApiService", [] { return std::make_shared<ApiService>(); });
    row<AssetService>(step, "AssetService", [] { return std::make_shared<AssetService>(); });
}

void registerBusinessServices(QString& step)
{
    row<AppService>(step, "AppService", [] { return std::make_shared<AppService>(); });
    row<PosService>(step, "PosService", [] { return std::make_shared<PosService>(); });
    row<UserService>(step, "UserService", [] { return std::make_shared<UserService>(); });
    // The product service looks up the index below on first need, not when it is made.
    row<ProductService>(step, "ProductService", [] { return std::make_shared<ProductService>(); });
    row<ProductCacheService>(step, "ProductCacheService", [] { return std::make_shared<ProductCacheService>(); });
    row<TransactionService>(step, "TransactionService", [] { return std::make_shared<TransactionService>(); });
    row<AuthService>(step, "AuthService", [] { return std::make_shared<AuthService>(); });
}

// Returns a result, unlike the two groups before it, because loading the presets reports failure
// as a value instead of throwing.
StartupResult registerUIServices(QString& step)
{
    row<ContractConfirmService>(step, "ContractConfirmService", [] { return std::make_shared<ContractConfirmService>(); });
    row<ToastService>(step, "ToastService", [] { return std::make_shared<ToastService>(); });
    // Dialogs need the main window, which the entry gives both services once it exists.
    row<DialogService>(step, "DialogService", [] { return std::make_shared<DialogService>(); });
    // The services below the screens show their toasts and questions through these two.
    row<UserPrompts>(step, "UserPrompts", [] { return std::make_shared<KitUserPrompts>(); });
    row<AppLocalizations>(step, "AppLocalizations", [] { return std::make_shared<AppLocalizations>(); });

    // ThemePlugin keeps no state: both presets are loaded and kept under their names.
    step = QStringLiteral("ThemePlugin.loadPresets");
    ThemePresetsResult loaded = ThemePlugin::loadPresets();
    // Missing presets end the start-up here, before a ThemeMap is registered, so a map found in
    // getIt holds both themes.
    if (!loaded.presets)
        return StartupError{step, loaded.error};
    auto themes = std::make_shared<ThemeMap>();
    themes->emplace(QStringLiteral("lightTheme"), loaded.presets->lightTheme);
    themes->emplace(QStringLiteral("darkTheme"), loaded.presets->darkTheme);
    getIt.registerSingleton<ThemeMap>(std::move(themes));
    return StartupResult();
}

// The reference stays valid across the awaits because it points to a local of initialize, which is
// suspended until this task ends. A caller that did not await the task would leave it dangling.
QCoro::Task<StartupResult> initializeServices(QString& step)
{
    // These steps call services that are already registered, so no row names them; each sets the
    // text by hand before its call. Forgetting that would blame the previous step for an
    // exception.
    step = QStringLiteral("StorageService.init");
    StorageService& storage = getIt.get<StorageService>();
    auto opening = storage.init();
    StoreStatus opened = co_await opening;
    // The store error is given twice: its message as the general text, and the whole error in
    // storeError for callers that need more than text.
    if (!opened)
        co_return StartupError{step, opened.error().message, opened.error()};

    // The automatic log upload reads its configuration from the config box, open only now.
    step = QStringLiteral("AutoLogUploadService.initialize");
    // Nothing is read from the outcome of this await or the next two, so only an exception from
    // them fails the start-up.
    auto autoUpload = getIt.get<AutoLogUploadService>().initialize();
    co_await autoUpload;

    step = QStringLiteral("ProductService.init");
    auto products = getIt.get<ProductService>().init();
    co_await products;

    // Begins after ProductService.init has completed, since the await above holds this coroutine
    // until then.
    step = QStringLiteral("ProductCacheService.initialize");
    auto indexing = getIt.get<ProductCacheService>().initialize();
    co_await indexing;

    step = QStringLiteral("ConnectivityService.init");
    // Called without an await, so the group ends as soon as the call returns, whatever the
    // connectivity watch still has under way.
    getIt.get<ConnectivityService>().init();

    co_return StartupResult();
}

} // namespace

QCoro::Task<StartupResult> UnifiedServiceLocator::initialize()
{
    if (g_initialized)
        co_return StartupResult();
    // Lives outside the try block so that the catch can still read it. If the WebSocketService
    // constructor throws with the text "no route", the result is step "WebSocketService" and
    // message "no route".
    QString step;
    try {
        auto database = initializeDatabase();
        StartupResult prepared = co_await database;
        // The groups rely on what came before them, so each result is checked at once; after a
        // failure here no service is built.
        if (!prepared)
            co_return prepared;
        registerCoreServices(step);
        registerBusinessServices(step);
        StartupResult ui = registerUIServices(step);
        if (!ui)
            co_return ui;
        auto starting = initializeServices(step);
        StartupResult started = co_await starting;
        if (!started)
            co_return started;
    } catch (const std::exception& error) {
        co_return thrownError(step, error);
    }
    g_initialized = true;
    co_return StartupResult();
}

QCoro::Task<> UnifiedServiceLocator::reRegisterPaymentService()
{
    // Supplies the same object each time, so services holding the payment service keep a valid
    // one. onInit runs again on every call, also when the service was registered before, and must
    // therefore bear repetition.
    auto registering = reRegisterUnderPaymentLock<PaymentService>(
        &PaymentService::instance, [](PaymentService& payments) { return payments.onInit(); });
    co_await registering;
}

bool UnifiedServiceLocator::isInitialized()
{
    return g_initialized;
}

AsyncMutex& UnifiedServiceLocator::paymentServiceLock()
{
    // One lock for the whole process, shared by every type that reRegisterUnderPaymentLock is used
    // with, so those calls wait for each other too.
    static AsyncMutex lock;
    return lock;
}

void UnifiedServiceLocator::resetForTests()
{
    // Clears the flag alone. The services stay registered in getIt, so a test that needs an empty
    // locator has to clear that separately.
    g_initialized = false;
}

} // namespace zarv
