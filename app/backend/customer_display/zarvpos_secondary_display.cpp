/*
 * Forwards customer-display requests to one adapter, held in m_adapter and created by a factory.
 * initialize() must finish before the guarded calls work: each of them fetches the adapter through
 * ensureInitialized(), and the content calls then send a display state and wait for it. dispose()
 * drops the adapter, after which initialize() can build a new one. Since the facade may be
 * destroyed during a wait, the methods that touch m_adapter after one check an Alive first.
 */
#include "backend/customer_display/zarvpos_secondary_display.h"

#include "backend/customer_display/child_process_windows.h"
#include "backend/customer_display/screen_info.h"

#include <QDebug>

#include <stdexcept>

namespace zarv {

namespace {

void printFacadeLine(const QString& message)
{
    qDebug().noquote() << QStringLiteral("[ZarvposSecondaryDisplay] ") + message;
}

/// A number as the console shows it: whole numbers with ".0", like the amounts of the state.
QString facadeNumberText(double value)
{
    // dump() writes the shortest text that reads back as the same double: 1500 gives "1500.0" and
    // 12.5 gives "12.5". NaN and infinity give "null".
    return QString::fromStdString(nlohmann::ordered_json(value).dump());
}

} // namespace

// Only stores the factory; m_adapter stays null until initialize() runs it.
ZarvposSecondaryDisplay::ZarvposSecondaryDisplay(AdapterFactory createAdapter) : m_createAdapter(std::move(createAdapter)) {}

ZarvposSecondaryDisplay& ZarvposSecondaryDisplay::instance()
{
    // Never destroyed: its child windows are closed when the application quits, and nothing
    // of it may run after the application object is gone.
    static ZarvposSecondaryDisplay* const display = new ZarvposSecondaryDisplay([] {
        // These statics are built when the factory first runs, not when instance() is called, and
        // later adapters get the same two objects.
        static const auto windows = std::make_shared<ChildProcessWindows>();
        static const auto screens = std::make_shared<GuiScreenInfo>();
        return std::make_shared<DesktopAdapter>(windows, screens);
    });
    return *display;
}

ZarvposSecondaryDisplay::AdapterFactory ZarvposSecondaryDisplay::desktopAdapters(std::shared_ptr<MultiWindowService> windows,
                                                                                 std::shared_ptr<const ScreenInfo> screens)
{
    // The lambda keeps its own shared references, so both services live as long as any copy of the
    // factory or any adapter holding them.
    return [windows = std::move(windows), screens = std::move(screens)] {
        return std::make_shared<DesktopAdapter>(windows, screens);
    };
}

QString ZarvposSecondaryDisplay::notInitializedMessage()
{
    return QStringLiteral("ZarvposSecondaryDisplay not initialized. Call initialize() first.");
}

// Returns a shared copy, so a coroutine's adapter outlives a dispose() that happens while it
// waits. In the coroutine methods the exception is stored in the task and reaches the caller at
// co_await; onStateChanged and onDisplayChanged throw it directly.
std::shared_ptr<SecondaryDisplayAdapter> ZarvposSecondaryDisplay::ensureInitialized() const
{
    if (!m_adapter || !m_adapter->isInitialized())
        throw std::logic_error(notInitializedMessage().toStdString());
    return m_adapter;
}

QCoro::Task<bool> ZarvposSecondaryDisplay::initialize()
{
    // Taken before the first wait, as reading m_lifetime afterwards could touch a destroyed
    // facade.
    const Alive alive(m_lifetime);
    QString error;
    try {
        if (const std::shared_ptr<SecondaryDisplayAdapter> current = m_adapter) {
            printFacadeLine(QStringLiteral("Already initialized"));
            // An adapter that is initialised but not available is disposed and replaced, so
            // calling initialize() again looks afresh for a customer window.
            if (current->isInitialized() && current->isAvailable()) {
                printFacadeLine(QStringLiteral("Already initialized & available"));
                co_return true;
            }
            printFacadeLine(QStringLiteral("Adapter not valid, reinitializing..."));
            QCoro::Task<> disposing = current->dispose();
            co_await disposing;
            if (!alive)
                co_return false;
            if (m_adapter == current)
                m_adapter.reset();
        }
        printFacadeLine(QStringLiteral("Initializing for platform: Windows"));
        printFacadeLine(QStringLiteral("Desktop platform detected"));
        const std::shared_ptr<SecondaryDisplayAdapter> adapter = m_createAdapter();
        // Stored before its start is awaited, so an adapter that fails or throws stays in
        // m_adapter and the next initialize() disposes it. Nothing after this wait uses a member,
        // so no alive check follows.
        m_adapter = adapter;
        QCoro::Task<bool> starting = adapter->initialize();
        const bool available = co_await starting;
        printFacadeLine(available ? QStringLiteral("Initialization successful") : QStringLiteral("Initialization failed"));
        co_return available;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Reached only from the catch blocks: an exception from the old adapter's disposal, the
    // factory or the start becomes a false result.
    printFacadeLine(QStringLiteral("Initialization error: ") + error);
    co_return false;
}

bool ZarvposSecondaryDisplay::isAvailable() const
{
    return m_adapter && m_adapter->isAvailable();
}

QMetaObject::Connection ZarvposSecondaryDisplay::onStateChanged(QObject* context,
                                                                std::function<void(const DisplayState&)> listener)
{
    // The connection belongs to the current adapter's events; nothing here moves it to an adapter
    // that a later initialize() creates. Without an events object the returned connection is empty
    // and tests false.
    DisplayEvents* events = ensureInitialized()->events();
    if (!events)
        return {};
    return QObject::connect(events, &DisplayEvents::stateChanged, context, std::move(listener));
}

QMetaObject::Connection ZarvposSecondaryDisplay::onDisplayChanged(QObject* context, std::function<void(bool)> listener)
{
    DisplayEvents* events = ensureInitialized()->events();
    if (!events)
        return {};
    return QObject::connect(events, &DisplayEvents::displayChanged, context, std::move(listener));
}

QCoro::Task<QList<DisplayInfo>> ZarvposSecondaryDisplay::getDisplays()
{
    co_return ensureInitialized()->getDisplays();
}

QCoro::Task<> ZarvposSecondaryDisplay::showSplash(QString subtitle)
{
    const auto adapter = ensureInitialized();
    printFacadeLine(QStringLiteral("Showing splash: ZarvPOS - ") + subtitle);
    // The adapter takes the subtitle first and the title second. The parameters are held by value
    // in the coroutine frame, so they last until the send ends.
    QCoro::Task<> sending = adapter->showSplash(subtitle, QStringLiteral("ZarvPOS"));
    co_await sending;
}

QCoro::Task<> ZarvposSecondaryDisplay::showPromotional(QStringList images, std::chrono::milliseconds interval)
{
    const auto adapter = ensureInitialized();
    printFacadeLine(QStringLiteral("Showing promotional content: %1 images").arg(images.size()));
    QCoro::Task<> sending = adapter->showPromotional(images, interval);
    co_await sending;
}

QCoro::Task<> ZarvposSecondaryDisplay::updateCart(CartData cartData)
{
    const auto adapter = ensureInitialized();
    printFacadeLine(QStringLiteral("Updating cart: %1 items, total: ").arg(cartData.itemCount()) + facadeNumberText(cartData.total));
    QCoro::Task<> sending = adapter->updateCart(cartData);
    co_await sending;
}

QCoro::Task<> ZarvposSecondaryDisplay::showQR(QString qrData, std::optional<QString> title)
{
    const auto adapter = ensureInitialized();
    printFacadeLine(QStringLiteral("Showing QR code"));
    // QR and payment content go through the general updateState() with a state built here. As a
    // named local, the state stays alive for the whole wait.
    const DisplayState state = DisplayState::qr(qrData, title);
    QCoro::Task<> sending = adapter->updateState(state);
    co_await sending;
}

QCoro::Task<> ZarvposSecondaryDisplay::showPayment(QString paymentNumber, double amount)
{
    const auto adapter = ensureInitialized();
    printFacadeLine(QStringLiteral("Showing payment: ") + paymentNumber + QStringLiteral(" - ") + facadeNumberText(amount));
    const DisplayState state = DisplayState::payment(paymentNumber, amount);
    QCoro::Task<> sending = adapter->updateState(state);
    co_await sending;
}

QCoro::Task<> ZarvposSecondaryDisplay::hide()
{
    // hide() and show() change no content and print no console line, but are guarded like the
    // sends.
    const auto adapter = ensureInitialized();
    QCoro::Task<> hiding = adapter->hide();
    co_await hiding;
}

QCoro::Task<> ZarvposSecondaryDisplay::show()
{
    const auto adapter = ensureInitialized();
    QCoro::Task<> showing = adapter->show();
    co_await showing;
}

QCoro::Task<> ZarvposSecondaryDisplay::dispose()
{
    // Without an adapter this does nothing. Unlike in initialize(), an exception from the adapter
    // passes to the awaiting caller and m_adapter is kept.
    const Alive alive(m_lifetime);
    if (const std::shared_ptr<SecondaryDisplayAdapter> adapter = m_adapter) {
        QCoro::Task<> disposing = adapter->dispose();
        co_await disposing;
        if (!alive)
            co_return;
        // An initialize() that ran during the wait may have stored a new adapter; the comparison
        // keeps that one from being dropped.
        if (m_adapter == adapter)
            m_adapter.reset();
    }
}

} // namespace zarv
