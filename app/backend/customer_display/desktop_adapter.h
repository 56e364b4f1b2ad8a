#pragma once

#include "backend/customer_display/display_state.h"
#include "foundation/notifiers/lifetime.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class MultiWindowService;
class ScreenInfo;

/// The two streams of an adapter. Both deliver asynchronously (queued on the UI thread) to
/// any number of listeners; they close (the object goes) when the adapter is disposed.
class DisplayEvents : public QObject {
    Q_OBJECT
Q_SIGNALS:
    /// The state of every message that was sent successfully.
    void stateChanged(const zarv::DisplayState& state);
    /// True when a new customer window has been created; false when the window went away
    /// by itself (its process ended or failed).
    void displayChanged(bool created);
};

/// What the facade relies on of a platform's customer window.
class SecondaryDisplayAdapter {
public:
    virtual ~SecondaryDisplayAdapter() = default;

    /// Opens (or reuses) the customer window; whether one is available.
    virtual QCoro::Task<bool> initialize() = 0;
    /// Closes the window and the streams; the adapter is then neither initialised nor available.
    virtual QCoro::Task<> dispose() = 0;
    virtual QCoro::Task<> showSplash(QString subtitle, QString title) = 0;
    virtual QCoro::Task<> showPromotional(QStringList images, std::chrono::milliseconds interval) = 0;
    virtual QCoro::Task<> updateCart(CartData cartData) = 0;
    virtual QCoro::Task<> updateState(DisplayState state) = 0;
    virtual QList<DisplayInfo> getDisplays() const = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> show() = 0;
    /// The streams; null once disposed.
    virtual DisplayEvents* events() const = 0;
    /// The adapter has finished an initialize(), whatever its outcome.
    virtual bool isInitialized() const = 0;
    /// A customer window exists and may be sent to.
    virtual bool isAvailable() const = 0;
};

/// The customer window of a desktop: a second window of the program (a sub-window of the
/// multi-window service), opened when more than one screen is attached, titled
/// "ZarvPOS Customer Display" and placed at (1220, 100, 700, 600); every state reaches it as
/// the method call "updateState". Its messages and failures are console lines, not log
/// entries; nothing it does throws.
class DesktopAdapter : public SecondaryDisplayAdapter {
public:
    static QString windowTitle() { return QStringLiteral("ZarvPOS Customer Display"); }
    /// The start argument of the window: {"args":["secondary_display"]}, without blanks.
    static QString startArgument();
    static QRectF windowFrame() { return QRectF(1220, 100, 700, 600); }

    DesktopAdapter(std::shared_ptr<MultiWindowService> windows, std::shared_ptr<const ScreenInfo> screens);
    ~DesktopAdapter() override;

    QCoro::Task<bool> initialize() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<> showSplash(QString subtitle, QString title = QStringLiteral("ZarvPOS")) override;
    QCoro::Task<> showPromotional(QStringList images, std::chrono::milliseconds interval) override;
    QCoro::Task<> updateCart(CartData cartData) override;
    QCoro::Task<> updateState(DisplayState state) override;
    /// One entry per attached screen, numbered from 0, in logical pixels; the first is the
    /// primary one.
    QList<DisplayInfo> getDisplays() const override;
    QCoro::Task<> hide() override;
    QCoro::Task<> show() override;
    DisplayEvents* events() const override { return m_events; }
    bool isInitialized() const override { return m_isInitialized; }
    bool isAvailable() const override { return m_isAvailable; }
    std::optional<int> windowId() const { return m_windowId; }

private:
    int displayCount() const;
    /// Sends one "updateState" call and, once it went out, publishes `state`; `what` names
    /// the operation in the error line.
    void send(const nlohmann::ordered_json& message, const DisplayState& state, const QString& what);
    void publish(const DisplayState& state);
    void failed();
    /// Watches the window `windowId` for its end.
    void watch(int windowId);
    void windowEnded(int windowId);

    std::shared_ptr<MultiWindowService> m_windows;
    std::shared_ptr<const ScreenInfo> m_screens;
    bool m_isInitialized = false;
    bool m_isAvailable = false;
    std::optional<int> m_windowId{};
    /// The handle of the window: its id while this adapter may show, hide and close it.
    std::optional<int> m_windowController{};
    QPointer<DisplayEvents> m_events;
    QMetaObject::Connection m_endWatch;
    Lifetime m_lifetime; ///< the window's start or close may end after the adapter is gone
};

} // namespace zarv
