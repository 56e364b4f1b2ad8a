/*
 * Runs the start-up of the POS process: the single-instance check, the queued showing of the
 * window, the services and the default API type. AppInitialization calls the platform
 * initialiser's steps in a fixed order and stops at the first one that reports a failure. The
 * window must be given to setMainWindow before initializeApp runs, since initBinding reads the
 * stored pointer. initializeAppWithContext is a separate, later stage, because it looks up
 * services that initDB has to start first.
 */
#include "shell/entry/app_initialization.h"

#include "backend/domain/app_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "shell/entry/single_instance.h"
#include "shell/entry/unified_service_locator.h"
#include "utilities/clock.h"
#include "utilities/test_hooks.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zarv {

namespace {

QString startupErrorText(const StartupError& error)
{
    return error.step + QStringLiteral(": ") + error.message;
}

} // namespace

QString initializationTimeoutMessage()
{
    // The 30s is literal text, so it must change together with kInitializationTimeout.
    return QStringLiteral("App initialization did not complete within 30s (possible startup deadlock, e.g. corrupted "
                          "local storage after a previous crash)");
}

// Leaves the waiting to the two-argument overload and turns an exception that reaches the await
// into a failure, so the caller handles one kind of error.
QCoro::Task<InitializationResult> withTimeout(QCoro::Task<InitializationResult> task, std::chrono::milliseconds timeout,
                                              QString timeoutMessage)
{
    try {
        auto waiting = withTimeout(std::move(task), timeout);
        std::optional<InitializationResult> result = co_await waiting;
        // An empty optional means the time ran out. A task that failed by itself gives a filled
        // optional holding its error, which is passed on unchanged below.
        if (!result)
            co_return failure(timeoutMessage);
        co_return std::move(*result);
    } catch (const std::exception& e) {
        co_return failure(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return failure(QStringLiteral("initialization failed with an unknown error"));
    }
}

// ---- InitializationMixin --------------------------------------------------------------

QCoro::Task<Result<void, QString>> InitializationMixin::initDB()
{
    // A test build holds the start-up here on request, standing in for a store that hangs.
    if (const std::chrono::milliseconds stall = testHookHold("ZARV_TEST_STALL_STARTUP_MS"); stall.count() > 0) {
        logWarning(QStringLiteral("[Init] test hook: holding the start-up for %1 ms").arg(stall.count()));
        // Awaited, not blocking, so the event loop keeps running and the caller's time-out can
        // still fire. The normal start follows.
        co_await sleepFor(stall);
    }
    auto starting = UnifiedServiceLocator::initialize();
    StartupResult started = co_await starting;
    if (!started)
        co_return failure(startupErrorText(started.error()));
    co_return {};
}

void InitializationMixin::initServiceWithContext(QWidget* context)
{
    // The template service takes the root view here too once it is part of the build.
    if (const auto app = getIt.find<AppService>())
        app->init(context);
}

QCoro::Task<> InitializationMixin::checkVersion()
{
    // Without an app service there is nothing to ask, and the check ends quietly.
    const auto app = getIt.find<AppService>();
    if (!app)
        co_return;
    auto checking = app->checkApplicationUpdate();
    co_await checking;
}

QCoro::Task<> InitializationMixin::reRegisterServices()
{
    auto registering = UnifiedServiceLocator::reRegisterPaymentService();
    co_await registering;
}

// ---- WindowsInitialization ------------------------------------------------------------

WindowsInitialization::WindowsInitialization() = default;
// Defined here because the header only forward-declares SingleInstance, and unique_ptr needs the
// complete type to delete it.
WindowsInitialization::~WindowsInitialization() = default;

QCoro::Task<InitializationOutcome> WindowsInitialization::initBinding(QStringList arguments)
{
    try {
        if (!m_instance)
            m_instance = std::make_unique<SingleInstance>();
        auto handing = m_instance->handToRunningInstance(arguments);
        const bool handed = co_await handing;
        // Returning here skips both listening and the queued call below, so a process that handed
        // over its arguments does not show a window.
        if (handed) {
            logInfo(QStringLiteral("[Init] another instance is running; it was brought to the front"));
            co_return InitializationOutcome::handedToRunningInstance;
        }
        m_instance->listen(m_window);
    } catch (const std::exception& e) {
        // Only std::exception is absorbed. Another thrown type leaves this coroutine and reaches
        // withTimeout, which reports it as a failed start-up.
        logWarning(QStringLiteral("[Init] single-instance check failed: ") + QString::fromUtf8(e.what()));
    }
    // The window appears on its own; start-up does not wait for it.
    QPointer<QWidget> window = m_window;
    // Queued, so it runs from the event loop after this coroutine has moved on. The captured
    // QPointer turns null if the window is destroyed in between, which showMainWindow accepts.
    QMetaObject::invokeMethod(
        qApp, [window] { showMainWindow(window); }, Qt::QueuedConnection);
    // At this point ready only means that no other instance took over; the services have not been
    // started yet.
    co_return InitializationOutcome::ready;
}

std::unique_ptr<WindowsInitialization> createPlatformInitializer()
{
    return std::make_unique<WindowsInitialization>();
}

// ---- AppInitialization ----------------------------------------------------------------

AppInitialization::AppInitialization() : m_platform(createPlatformInitializer()) {}

QCoro::Task<InitializationResult> AppInitialization::initializeApp(QStringList arguments)
{
    auto binding = m_platform->initBinding(arguments);
    const InitializationOutcome outcome = co_await binding;
    // Leaves before initDB, so a process that handed over does not start the services.
    if (outcome == InitializationOutcome::handedToRunningInstance)
        co_return outcome;

    auto before = m_platform->beforeServices();
    co_await before;

    auto starting = m_platform->initDB();
    Result<void, QString> started = co_await starting;
    if (!started)
        co_return failure(started.error());

    // A fresh installation talks to the production environment; a stored value stays.
    const auto storage = getIt.find<StorageService>();
    // A missing storage service and a missing box both end as a null pointer and share the failure
    // below.
    const std::shared_ptr<SettingsBox> app = storage ? storage->appBox() : nullptr;
    if (!app)
        co_return failure(QStringLiteral("the \"app\" box is not open after the store started"));
    // Only the key's presence is tested, so an existing entry is kept whatever its value.
    if (!app->contains(BoxKey(SettingsKey::apiType))) {
        auto storing = HiveManager::setKeyValue(app, BoxKey(SettingsKey::apiType), Value(toString(DevelopmentMode::PRODUCTION)));
        co_await storing;
    }

    // Runs after the API type is stored, so a hook placed here can rely on that entry.
    auto after = m_platform->afterServices();
    co_await after;
    auto ready = m_platform->whenReady();
    co_await ready;
    co_return InitializationOutcome::ready;
}

QCoro::Task<> AppInitialization::initializeAppWithContext(QWidget* context)
{
    // The app service gets its view before the update check starts.
    m_platform->initServiceWithContext(context);
    auto checking = m_platform->checkVersion();
    co_await checking;
}

AppInitialization& appInitialization()
{
    // The object is never deleted, so its destructor cannot run after the application object is
    // gone.
    static AppInitialization* instance = new AppInitialization(); // kept for the life of the process
    return *instance;
}

MainWindowPlacement mainWindowPlacement(const QRect& available)
{
    // Either side being too small is enough: 1366 × 768 is wide enough but 768 is below 800, so
    // the whole area is used. Exactly 1200 × 800 still opens as a normal window.
    if (available.width() < kMainWindowWidth || available.height() < kMainWindowHeight)
        return {available, true};
    return {QRect(available.topLeft(), QSize(kMainWindowWidth, kMainWindowHeight)), false};
}

void showMainWindow(QWidget* window)
{
    if (!window)
        return;
    // Falls back from the window's screen to the primary one, and with neither to a 1200 × 800
    // area at the origin, which opens unmaximised.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const MainWindowPlacement placement =
        mainWindowPlacement(screen ? screen->availableGeometry() : QRect(0, 0, kMainWindowWidth, kMainWindowHeight));
    // The geometry first: without a window manager nothing maximises the window, and it
    // must fit the screen all the same.
    window->setGeometry(placement.geometry);
    if (placement.maximised)
        window->showMaximized();
    else
        window->show();
    // Both calls follow the show, since a hidden window cannot take the focus.
    window->raise();
    window->activateWindow();
}

} // namespace zarv
