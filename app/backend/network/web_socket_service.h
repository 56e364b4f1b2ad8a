#pragma once

#include "utilities/date_time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace zarv {

class ClockTimer;
class StorageService;
class WsAttemptWait;

enum class WsConnectionState { connected, disconnected, reconnecting };
QString toString(WsConnectionState state);

/// One frame of the local order channel: {"type", "data", "timestamp"}.
struct WsMessage {
    QString type = QStringLiteral("unknown");
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    DateTime timestamp;

    /// Reads a frame; null when the text is not a JSON object, or when "type" or
    /// "timestamp" is present but not a text, or "data" is present but not an object.
    /// A missing or unreadable timestamp becomes `now`.
    static std::optional<WsMessage> fromText(const QString& text, DateTime now);
    nlohmann::ordered_json toJson() const;
    /// "WsMessage(type: <type>, ts: <ISO time>)"
    QString toString() const;
};

/// What the handshake carries from the store: the access token, branch and POS codes.
struct WsCredentials {
    QString accessToken;
    QString branchCode;
    QString posRegistrationCode;
};

/// Keeps one WebSocket connection to the local order channel open, reconnecting with
/// back-off (2, 4, 8, 16, 32, 60, 60, 60 s; a success starts again at 2 s), pinging every
/// 25 s, and sends JSON frames. Only loopback peers are accepted, since the handshake
/// carries the access token. Nothing here throws to a caller. UI thread only.
class WebSocketService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxReconnects = 8;
    static constexpr std::chrono::seconds kPingInterval{25};
    static constexpr std::chrono::seconds kConnectTimeout{15};

    using CredentialSource = std::function<WsCredentials()>;

    /// Reads the handshake's credentials from the store (storeCredentialSource()).
    explicit WebSocketService(QObject* parent = nullptr);
    ~WebSocketService() override;

    /// Where the handshake's token and codes come from; read at every connection attempt.
    void setCredentialSource(CredentialSource source) { m_credentials = std::move(source); }

    /// The credentials held in `storage` now: the access token of record 0 of the "oauth"
    /// box (empty when the box is closed, empty or unreadable), "BRC_CODE" and "PRC_CODE"
    /// of the config box (empty when absent). Empty throughout without a store.
    static WsCredentials storedCredentials(const StorageService* storage);
    /// A source reading storedCredentials from `storage`, or from the service locator's
    /// StorageService at each call when none is given.
    static CredentialSource storeCredentialSource(std::shared_ptr<StorageService> storage = nullptr);

    /// Remembers `url`, turns reconnection on and opens the connection. Completes when the
    /// first attempt has ended, whatever its outcome.
    QCoro::Task<> connectToUrl(QUrl url);
    /// Sends `frame` as one text frame when connected; otherwise drops it silently. True
    /// when the whole frame was written to the socket.
    bool send(const nlohmann::ordered_json& frame);
    /// Sends {"type":"order_send","data":data,"timestamp":<now>}; true when written.
    bool sendMessage(const nlohmann::ordered_json& data);
    /// Stops reconnecting, cancels a pending retry and closes the connection.
    QCoro::Task<> disconnect();

    WsConnectionState state() const { return m_state; }
    int reconnectAttempts() const { return m_attempts; }
    bool autoReconnect() const { return m_autoReconnect; }

    /// The delay before reconnection number n (0-based): 2^(n+1) s, within 2 and 60 s.
    static std::chrono::seconds backoffDelay(int attempt);
    /// `url` with the value of its "token" query parameter hidden, for traces.
    static QString redactedUrl(const QUrl& url);
    /// The URL a connection attempt opens: `url` with "token" added when a token exists and
    /// the URL has none of its own.
    static QUrl urlWithToken(const QUrl& url, const QString& token);

Q_SIGNALS:
    void messageReceived(const zarv::WsMessage& message);
    void stateChanged(zarv::WsConnectionState state);
    /// A connection attempt has ended (connected, failed or abandoned).
    void attemptEnded();
    /// The peer answered a ping.
    void pongReceived();

private:
    void openConnection();
    /// Forgets the socket; true when it was an attempt still in flight.
    bool closeSocket();
    void scheduleReconnect();
    void setConnectionState(WsConnectionState state);
    void onConnected();
    void onFailed(const QString& reason);
    void onTextFrame(const QString& text);

    CredentialSource m_credentials;
    /// Passes attemptEnded on to the waits of connectToUrl. Each wait holds it too, so that
    /// the end told by the destructor still reaches its waiter once the service is gone.
    std::shared_ptr<WsAttemptWait> m_attemptWait;
    QWebSocket* m_socket = nullptr;   // the attempt in flight or the open connection
    bool m_socketOpen = false;
    ClockTimer* m_reconnectTimer = nullptr;
    ClockTimer* m_connectTimeout = nullptr;
    ClockTimer* m_pingTimer = nullptr;
    int m_attempts = 0;
    std::optional<QUrl> m_url;
    bool m_autoReconnect = false;
    WsConnectionState m_state = WsConnectionState::disconnected;
};

} // namespace zarv

Q_DECLARE_METATYPE(zarv::WsMessage)
