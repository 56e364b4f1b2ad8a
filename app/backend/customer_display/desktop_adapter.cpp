/*
 * Keeps one customer window open and sends display states to it. initialize() reuses or creates
 * the window, the calls that change its content go through send(), which passes the message on and
 * then queues the state to the listeners, and dispose() closes the window and resets the flags.
 * The window id, its handle and the available flag are set together on success and cleared
 * together when the window ends by itself. Code that resumes after a wait checks a lifetime token
 * before it touches a member.
 */
#include "backend/customer_display/desktop_adapter.h"

#include "backend/customer_display/multi_window_service.h"
#include "backend/customer_display/screen_info.h"
#include "utilities/background_worker.h"

#include <QDebug>

#include <cmath>
#include <exception>

namespace zarv {

namespace {

void printAdapterLine(const QString& message)
{
    qDebug().noquote() << QStringLiteral("[DesktopAdapter] ") + message;
}

} // namespace

QString DesktopAdapter::startArgument()
{
    return QStringLiteral("{\"args\":[\"secondary_display\"]}");
}

DesktopAdapter::DesktopAdapter(std::shared_ptr<MultiWindowService> windows, std::shared_ptr<const ScreenInfo> screens)
    : m_windows(std::move(windows)), m_screens(std::move(screens)), m_events(new DisplayEvents())
{
}

// The watch is cut first, so a window that ends later cannot call into a destroyed adapter.
// deleteLater() leaves the events object alive until control is back in the event loop, so a
// signal it is still emitting can finish. The window is not asked to close here; that is the work
// of dispose().
DesktopAdapter::~DesktopAdapter()
{
    QObject::disconnect(m_endWatch);
    if (m_events)
        m_events->deleteLater();
}

int DesktopAdapter::displayCount() const
{
    try {
        return int(m_screens->screens().size());
    } catch (const std::exception& e) {
        printAdapterLine(QStringLiteral("Error getting display count: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        printAdapterLine(QStringLiteral("Error getting display count: unknown error"));
    }
    // A failed query counts as one screen, which makes initialize() leave the customer window
    // closed.
    return 1;
}

// A failed start counts as finished: later calls of initialize() return false at once and do not
// try again until dispose() has cleared the flag.
void DesktopAdapter::failed()
{
    m_isInitialized = true;
    m_isAvailable = false;
}

// Only one window is watched at a time, so the previous connection is dropped first. The events
// object is the context of the connection; once dispose() has removed it, nothing is watched.
void DesktopAdapter::watch(int windowId)
{
    QObject::disconnect(m_endWatch);
    if (!m_events)
        return;
    m_endWatch = m_windows->onWindowEnded(m_events, [this, windowId](int ended) {
        // The service may report the end of other windows too, so the id is compared.
        if (ended == windowId)
            windowEnded(ended);
    });
}

// m_isInitialized stays set, so initialize() keeps returning false after this until dispose() has
// run. The fields are cleared before the signal, so a listener that asks isAvailable() gets false.
void DesktopAdapter::windowEnded(int windowId)
{
    if (m_windowId != windowId)
        return;
    printAdapterLine(QStringLiteral("⚠️  Secondary window %1 has gone; the display is unavailable").arg(windowId));
    QObject::disconnect(m_endWatch);
    m_windowId.reset();
    m_windowController.reset();
    m_isAvailable = false;
    if (m_events)
        Q_EMIT m_events->displayChanged(false);
}

QCoro::Task<bool> DesktopAdapter::initialize()
{
    if (m_isInitialized) {
        printAdapterLine(QStringLiteral("Already initialized"));
        co_return m_isAvailable;
    }
    std::exception_ptr error;
    try {
        printAdapterLine(QStringLiteral("Initializing desktop secondary display"));
        const int count = displayCount();
        printAdapterLine(QStringLiteral("Detected %1 display(s)").arg(count));
        // Covers a count of 0 and a failed screen query as well.
        if (count <= 1) {
            printAdapterLine(QStringLiteral("⚠️  Single display - secondary display disabled"));
            failed();
            co_return false;
        }
        printAdapterLine(QStringLiteral("✅ Multiple displays detected - creating secondary window"));
        const QList<int> existing = m_windows->subWindowIds();
        // A window that is already open is taken over as it is: the first id is used, title and
        // frame are not sent again, and displayChanged(true) is not emitted, since nothing was
        // created.
        if (!existing.isEmpty()) {
            printAdapterLine(QStringLiteral("Secondary window already exists"));
            m_windowId = existing.first();
            m_windowController = m_windowId;
            watch(*m_windowId);
            m_windows->show(*m_windowController);
            m_isInitialized = true;
            m_isAvailable = true;
            co_return true;
        }
        // Taken before the wait, because the adapter may be destroyed while the window starts.
        const Alive alive(m_lifetime);
        QCoro::Task<int> creating = m_windows->createWindow(startArgument());
        const int id = co_await creating;
        // When the adapter has gone no member may be touched, so the coroutine leaves without
        // recording the window.
        if (!alive)
            co_return false;
        if (id == -1) {
            printAdapterLine(QStringLiteral("Failed to create secondary window"));
            failed();
            co_return false;
        }
        m_windowId = id;
        m_windowController = id;
        watch(id);
        m_windows->setTitle(id, windowTitle());
        m_windows->setFrame(id, windowFrame());
        m_windows->show(id);
        m_isInitialized = true;
        m_isAvailable = true;
        printAdapterLine(QStringLiteral("Secondary window created successfully: ID %1").arg(id));
        if (m_events) {
            // Queued, so listeners run from the event loop and not inside initialize(). The event
            // is discarded if the events object is deleted first.
            QMetaObject::invokeMethod(m_events, [events = m_events] { Q_EMIT events->displayChanged(true); }, Qt::QueuedConnection);
        }
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    printAdapterLine(QStringLiteral("Initialization error: ") + detail::exceptionText(error));
    failed();
    co_return false;
}

QList<DisplayInfo> DesktopAdapter::getDisplays() const
{
    QList<DisplayInfo> displays;
    QList<ScreenDetails> screens;
    try {
        screens = m_screens->screens();
    } catch (...) {
        // Unlike displayCount(), a failed query gives an empty list here and prints nothing.
        return displays;
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const ScreenDetails& screen = screens.at(i);
        // A ratio of zero or less counts as 1, which keeps the divisions below valid.
        const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        DisplayInfo info;
        info.id = int(i);
        info.name = QStringLiteral("Display %1").arg(i + 1);
        // Physical pixels become logical ones, rounded to the nearest: 3840 x 2160 at ratio 2
        // gives 1920 x 1080, and a width of 1366 at ratio 1.25 gives 1093.
        info.width = int(std::lround(screen.physicalSize.width() / ratio));
        info.height = int(std::lround(screen.physicalSize.height() / ratio));
        info.isPrimary = i == 0;
        info.devicePixelRatio = ratio;
        displays.append(info);
    }
    return displays;
}

// The event carries its own copy of the state, because the caller's object may be gone by the time
// the listeners run.
void DesktopAdapter::publish(const DisplayState& state)
{
    if (!m_events)
        return;
    QMetaObject::invokeMethod(m_events, [events = m_events, state] { Q_EMIT events->stateChanged(state); }, Qt::QueuedConnection);
}

void DesktopAdapter::send(const nlohmann::ordered_json& message, const DisplayState& state, const QString& what)
{
    // Messages are dropped, not kept for later: a state sent before the window is available has to
    // be sent again.
    if (!m_isAvailable || !m_windowId) {
        printAdapterLine(QStringLiteral("Secondary display not available"));
        return;
    }
    try {
        m_windows->invokeMethod(*m_windowId, QStringLiteral("updateState"), message);
    } catch (...) {
        printAdapterLine(QStringLiteral("Error %1: ").arg(what) + detail::exceptionText(std::current_exception()));
        // Leaves before publish(), so listeners do not hear of a state whose call threw.
        return;
    }
    publish(state);
}

QCoro::Task<> DesktopAdapter::showSplash(QString subtitle, QString title)
{
    send(DisplayMessage::splash(title, subtitle), DisplayState::splash(subtitle), QStringLiteral("showing splash"));
    co_return;
}

QCoro::Task<> DesktopAdapter::showPromotional(QStringList images, std::chrono::milliseconds interval)
{
    // The interval travels only in the message to the window; the published state is built from
    // the images alone.
    send(DisplayMessage::promotional(images, interval), DisplayState::promotional(images),
         QStringLiteral("showing promotional"));
    co_return;
}

QCoro::Task<> DesktopAdapter::updateCart(CartData cartData)
{
    send(DisplayMessage::cart(cartData), DisplayState::cart(cartData), QStringLiteral("updating cart"));
    co_return;
}

QCoro::Task<> DesktopAdapter::updateState(DisplayState state)
{
    // Converted in a try block of its own, since send() catches only what the call to the window
    // throws.
    nlohmann::ordered_json message;
    try {
        message = state.toJson();
    } catch (const std::exception& e) {
        printAdapterLine(QStringLiteral("Error updating state: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    send(message, state, QStringLiteral("updating state"));
}

QCoro::Task<> DesktopAdapter::hide()
{
    // Without a handle there is no window to act on, and the call does nothing.
    if (m_windowController) {
        try {
            m_windows->hide(*m_windowController);
        } catch (const std::exception& e) {
            printAdapterLine(QStringLiteral("Error hiding window: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return;
}

QCoro::Task<> DesktopAdapter::show()
{
    if (m_windowController) {
        try {
            m_windows->show(*m_windowController);
        } catch (const std::exception& e) {
            printAdapterLine(QStringLiteral("Error showing window: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return;
}

QCoro::Task<> DesktopAdapter::dispose()
{
    const Alive alive(m_lifetime);
    // Cut before closing, so a close asked for here is not reported as a window that went away by
    // itself.
    QObject::disconnect(m_endWatch);
    // The handle is taken out before the wait, so a second dispose() during the closing does not
    // close the window again.
    if (const std::optional<int> window = std::exchange(m_windowController, std::nullopt)) {
        std::exception_ptr error;
        try {
            m_windows->hide(*window);
            QCoro::Task<> closing = m_windows->close(*window);
            co_await closing;
        } catch (...) {
            error = std::current_exception();
        }
        // Printing uses no member, so it may come before the check that the adapter still exists.
        if (error)
            printAdapterLine(QStringLiteral("Error disposing window: ") + detail::exceptionText(error));
        if (!alive)
            co_return;
    }
    if (m_events) {
        m_events->deleteLater();
        m_events = nullptr;
    }
    m_windowId.reset();
    // With this flag cleared, a later initialize() starts afresh instead of returning the old
    // result.
    m_isInitialized = false;
    m_isAvailable = false;
}

} // namespace zarv
