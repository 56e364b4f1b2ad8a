#pragma once

#include "utilities/result.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zarv {

class SingleInstance;

/// How the initialisation of the POS process ended when it did not fail.
enum class InitializationOutcome {
    ready,                 ///< this is the only instance; the services are up
    handedToRunningInstance, ///< another instance runs and took the arguments: end with 0
};

using InitializationResult = Result<InitializationOutcome, QString>;

/// The start-up time-out and its text.
inline constexpr std::chrono::milliseconds kInitializationTimeout{30'000};
QString initializationTimeoutMessage();

/// Waits for `task` at most `timeout` on the process clock. On time-out the result is the
/// failure `timeoutMessage`; the task is not cancelled and its later result is dropped.
QCoro::Task<InitializationResult> withTimeout(QCoro::Task<InitializationResult> task, std::chrono::milliseconds timeout,
                                              QString timeoutMessage);

/// The operations every platform initialiser offers. They keep no state of their own.
class InitializationMixin {
public:
    virtual ~InitializationMixin() = default;

    /// Starts the service locator (record store, every service, their start steps). Fails
    /// with the failing step's error.
    QCoro::Task<Result<void, QString>> initDB();
    /// Hands the root view to the template and app services; both take effect at once.
    void initServiceWithContext(QWidget* context);
    /// The update check (once after the root shell's first frame).
    QCoro::Task<> checkVersion();
    /// Re-registers the payment service before each root-state decision.
    QCoro::Task<> reRegisterServices();
};

/// The desktop initialiser: single-instance check and window set-up, then the hooks that
/// initializeApp calls at fixed points (empty on the desktop).
class WindowsInitialization : public InitializationMixin {
public:
    WindowsInitialization();
    ~WindowsInitialization() override;

    /// The main window that initBinding sets up and a later instance brings to the front.
    void setMainWindow(QWidget* window) { m_window = window; }
    QWidget* mainWindow() const { return m_window; }

    /// Single-instance check, then the window: moved to (0, 0), 1200 × 800, shown and
    /// focused. handedToRunningInstance when another instance took the arguments. A failing
    /// check is logged and start-up goes on without it.
    QCoro::Task<InitializationOutcome> initBinding(QStringList arguments);

    QCoro::Task<> beforeServices() { co_return; }
    QCoro::Task<> afterServices() { co_return; }
    QCoro::Task<> whenReady() { co_return; }

    SingleInstance* singleInstance() const { return m_instance.get(); }

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<SingleInstance> m_instance;
};

std::unique_ptr<WindowsInitialization> createPlatformInitializer();

/// The start-up sequencer of the POS window. One per process (appInitialization()).
class AppInitialization {
public:
    AppInitialization();

    /// Single-instance check and window set-up, the service locator, then "api_type"
    /// defaulting to "PRODUCTION" when absent. Completes without waiting for the window to
    /// appear; fails with the failing step's error.
    QCoro::Task<InitializationResult> initializeApp(QStringList arguments);

    /// After the root shell's first frame: the template and app services get the root
    /// view, then the update check runs.
    QCoro::Task<> initializeAppWithContext(QWidget* context);

    WindowsInitialization& platform() { return *m_platform; }

private:
    std::unique_ptr<WindowsInitialization> m_platform;
};

/// The process-wide sequencer, created on first use.
AppInitialization& appInitialization();

/// The window geometry of start-up.
inline constexpr int kMainWindowWidth = 1200;
inline constexpr int kMainWindowHeight = 800;

/// Where the main window opens on a screen whose free area (without panels and docks) is
/// `available`: 1200 × 800 at its top left corner, or, where the area is smaller in either
/// direction, the whole area, maximised.
struct MainWindowPlacement {
    QRect geometry;
    bool maximised = false;
};
MainWindowPlacement mainWindowPlacement(const QRect& available);

/// Places `window` on its screen by mainWindowPlacement, shows it and gives it the focus.
void showMainWindow(QWidget* window);

} // namespace zarv
