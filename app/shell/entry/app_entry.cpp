#include "shell/entry/app_entry.h"

#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/base_root_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/log/log_writer.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/feature_registry.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_plugin.h"
#include "shell/entry/app_initialization.h"
#include "shell/entry/error_hooks.h"
#include "shell/entry/main_window.h"
#include "shell/entry/secondary_display_entry.h"
#include "shell/entry/startup_error_screen.h"
#include "shell/entry/unified_service_locator.h"
#include "shell/root/zarv_pos_v2.h"
#include "utilities/app_version.h"

#include <QApplication>
#include <QPixmapCache>
#include <QPointer>

#include <memory>

namespace zarv {

namespace {

/// The guard around the whole life of the application: an exception that escapes an event
/// handler is logged and the application goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ErrorHooks::logUncaught(std::current_exception(), QStringLiteral("event %1 delivered to %2")
                                                                   .arg(int(event->type()))
                                                                   .arg(receiver ? QString::fromUtf8(receiver->metaObject()->className())
                                                                                 : QStringLiteral("(none)")));
            return false;
        }
    }
};

/// The session: the window, its provider scope and the root view, for the process's life.
struct PosSession {
    MainWindow window;
    ProviderScope scope;
};

/// The light preset as the start-up registered it, or the shipped file's.
ThemeSettings lightPreset()
{
    if (const auto themes = getIt.find<ThemeMap>()) {
        if (const auto it = themes->find(QStringLiteral("lightTheme")); it != themes->end())
            return it->second;
    }
    ThemeSettingsResult loaded = ThemePlugin::loadFromDefaultLight();
    if (loaded.settings)
        return *loaded.settings;
    logWarning(QStringLiteral("[Main] the light theme preset could not be read: ") + loaded.error);
    return ThemeSettings{};
}

QCoro::Task<> startApp(QStringList arguments, PosSession* session)
{
    QCoro::Task<InitializationResult> initializing = appInitialization().initializeApp(arguments);
    const QString timeoutMessage = initializationTimeoutMessage();
    auto waiting = withTimeout(std::move(initializing), kInitializationTimeout, timeoutMessage);
    InitializationResult initialized = co_await waiting;
    if (!initialized) {
        logError(QStringLiteral("[Main] 💥 Fatal error during app initialization: ") + initialized.error());
        logError(QStringLiteral("[Main] Stack trace: AppInitialization.initializeApp"));
        runStartupErrorApp(&session->window);
        co_return;
    }
    if (initialized.value() == InitializationOutcome::handedToRunningInstance) {
        QApplication::exit(0);
        co_return;
    }
    if (const auto toasts = getIt.find<ToastService>())
        toasts->initialize(&session->window);
    if (const auto dialogs = getIt.find<DialogService>())
        dialogs->initialize(&session->window);
    // Each root-state decision re-registers the platform's payment service first.
    BaseRootNotifier::serviceReRegistration() = [] { return appInitialization().platform().reRegisterServices(); };
    // Every feature of the build installs its services, screens and the hooks it fills.
    FeatureRegistry::registerAll(session->scope);
    auto* root = new ZarvPosV2(session->scope, lightPreset());
    session->window.setContent(root);
    root->attachTo(&session->window);
}

QCoro::Task<> guardedStart(QStringList arguments, PosSession* session)
{
    try {
        auto starting = startApp(arguments, session);
        co_await starting;
    } catch (...) {
        ErrorHooks::logUncaught(std::current_exception(), QStringLiteral("start-up"));
    }
}

} // namespace

int secondaryDisplayMain(const QStringList& arguments)
{
    std::unique_ptr<QWidget> window(SecondaryDisplayEntry::createWindow(arguments));
    return QApplication::exec();
}

void prepareProcessEnvironment()
{
    PrinterServiceWrapper::keepCapturedTextDrawn();
}

int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments)
{
    prepareProcessEnvironment();
    GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvposv2"));
    QApplication::setOrganizationName(QStringLiteral("ZARV"));
    installApplicationVersion();
    QApplication::setQuitOnLastWindowClosed(false); // the root view ends the process itself

    int code = 0;
    try {
        QPixmapCache::setCacheLimit(int(kImageCacheLimitBytes / 1024));
        ErrorHooks::install();

        QStringList args;
        for (const auto& a : arguments)
            args << QString::fromStdString(a);
        logInfo(QStringLiteral("[Main] 🚀 Starting with arguments: %1").arg(args.join(QLatin1Char(' '))));

        if (SecondaryDisplayEntry::isSecondaryDisplayLaunch(args)) {
            code = secondaryDisplayMain(args);
        } else {
            auto session = std::make_unique<PosSession>();
            session->window.resize(kMainWindowWidth, kMainWindowHeight);
            // Closed on the wait screen: nobody is signed in yet, so the program just ends.
            session->window.setCloseHandler([] { QApplication::exit(0); });
            appInitialization().platform().setMainWindow(&session->window);
            guardedStart(args, session.get());
            code = QApplication::exec();
            // The scope's notifiers go before the window's widgets that listen to them.
            session->window.setContent(nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A window closed during start-up ends the loop while services are still held.
            getIt.releaseAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } catch (...) {
        ErrorHooks::logUncaught(std::current_exception(), QStringLiteral("main"));
    }
    LogWriter::instance().drain();
    return code;
}

} // namespace zarv
