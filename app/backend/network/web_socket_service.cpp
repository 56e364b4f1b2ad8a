/*
 * Keeps a WebSocket open to a loopback peer, retries with growing delays and turns JSON text
 * frames into messageReceived signals. connectToUrl stores the URL and calls openConnection, which
 * builds the handshake and the socket. The socket's signals then lead to onConnected or onFailed,
 * and onFailed arms the timer that runs openConnection again. closeSocket is where a socket is let
 * go; its result says whether an attempt was cut short, and attemptEnded then resumes a suspended
 * connectToUrl.
 */
#include "backend/network/web_socket_service.h"

#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <qcorosignal.h>

#include <algorithm>

namespace zarv {

namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

/// The text under `key` of the config box; empty when absent or null.
QString configText(const StorageService& storage, QLatin1StringView key)
{
    const std::optional<Value> value = HiveManager::getKeyValue(storage.configBox(), BoxKey(key));
    if (!value || value->isNull())
        return QString();
    if (value->kind() == ValueKind::text)
        return value->toText();
    return value->toString();
}

/// A header value that goes out even when empty (a null value would drop the header).
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    return value.isNull() ? QByteArray("") : value;
}

void trace(const QString& text)
{
    // Developer trace only: it never reaches the log file.
    qDebug().noquote() << text;
}

} // namespace

QString toString(WsConnectionState state)
{
    switch (state) {
    case WsConnectionState::connected: return QStringLiteral("connected");
    case WsConnectionState::disconnected: return QStringLiteral("disconnected");
    case WsConnectionState::reconnecting: return QStringLiteral("reconnecting");
    }
    return QString();
}

// ---- WsMessage -------------------------------------------------------------------------

std::optional<WsMessage> WsMessage::fromText(const QString& text, DateTime now)
{
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    const auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    WsMessage m;
    m.timestamp = now;
    if (auto it = json.find("type"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        m.type = QString::fromStdString(it->get<std::string>());
    }
    if (auto it = json.find("data"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            return std::nullopt;
        m.data = *it;
    }
    if (auto it = json.find("timestamp"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        // A text that cannot be parsed keeps the arrival time set above, so "abc" still yields a
        // message, while a number such as 5 rejects the whole frame.
        if (auto parsed = DateTime::parse(QString::fromStdString(it->get<std::string>())))
            m.timestamp = parsed->toLocal();
    }
    return m;
}

nlohmann::ordered_json WsMessage::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["type"] = type.toStdString();
    json["data"] = data;
    json["timestamp"] = timestamp.toIso8601().toStdString();
    return json;
}

QString WsMessage::toString() const
{
    return QStringLiteral("WsMessage(type: %1, ts: %2)").arg(type, timestamp.toIso8601());
}

// ---- WebSocketService ------------------------------------------------------------------

/// What a wait of connectToUrl listens to. A signal wait is delivered through a queued call
/// on the object it watches, which Qt drops once that object is destroyed: a wait on the
/// service itself would never end when the service goes while an attempt is in flight.
class WsAttemptWait : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

WsCredentials WebSocketService::storedCredentials(const StorageService* storage)
{
    WsCredentials credentials;
    if (!storage)
        return credentials;
    if (const auto box = storage->authBox(); box && box->isOpen()) {
        const std::optional<OAuthRespModel> token = box->valueAt(0);
        if (token && token->accessToken)
            credentials.accessToken = *token->accessToken;
    }
    credentials.branchCode = configText(*storage, SettingsKey::brcCode);
    credentials.posRegistrationCode = configText(*storage, SettingsKey::prcCode);
    return credentials;
}

WebSocketService::CredentialSource WebSocketService::storeCredentialSource(std::shared_ptr<StorageService> storage)
{
    return [storage = std::move(storage)] {
        // Resolved at each call rather than when the source is made; the local pointer keeps the
        // store alive while it is read.
        const std::shared_ptr<StorageService> store = getIt.require(storage);
        return storedCredentials(store.get());
    };
}

WebSocketService::WebSocketService(QObject* parent)
    : QObject(parent), m_credentials(storeCredentialSource()), m_attemptWait(std::make_shared<WsAttemptWait>())
{
    connect(this, &WebSocketService::attemptEnded, m_attemptWait.get(), &WsAttemptWait::ended);
    Clock& clock = Clock::instance();
    m_reconnectTimer = clock.createTimer(ClockTimer::Mode::SingleShot, this);
    m_connectTimeout = clock.createTimer(ClockTimer::Mode::SingleShot, this);
    m_pingTimer = clock.createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_reconnectTimer, &ClockTimer::timeout, this, &WebSocketService::openConnection);
    connect(m_connectTimeout, &ClockTimer::timeout, this,
            [this] { onFailed(QStringLiteral("WebSocket connect timed out")); });
    connect(m_pingTimer, &ClockTimer::timeout, this, [this] {
        // Pings go out only on an open connection: onConnected starts this timer and closeSocket
        // stops it.
        if (m_socket && m_socketOpen)
            m_socket->ping();
    });
}

WebSocketService::~WebSocketService()
{
    m_autoReconnect = false;
    if (closeSocket())
        Q_EMIT attemptEnded();
}

// Attempt 0 gives 1 << 1 = 2 s and attempt 4 gives 32 s; attempt 5 would give 64 s and is held at
// 60. Limiting the attempt to 0..10 first keeps the shift in range for negative or huge numbers.
std::chrono::seconds WebSocketService::backoffDelay(int attempt)
{
    const int n = std::clamp(attempt, 0, 10);
    return std::chrono::seconds(std::clamp(1 << (n + 1), 2, 60));
}

// Works on a copy, so the URL used for the connection keeps its token. The hidden parameter moves
// to the end: token=abc&x=1 is shown as x=1&token=***.
QString WebSocketService::redactedUrl(const QUrl& url)
{
    QUrl shown(url);
    QUrlQuery query(shown);
    if (query.hasQueryItem(QStringLiteral("token"))) {
        query.removeAllQueryItems(QStringLiteral("token"));
        query.addQueryItem(QStringLiteral("token"), QStringLiteral("***"));
        shown.setQuery(query);
    }
    return shown.toString();
}

QUrl WebSocketService::urlWithToken(const QUrl& url, const QString& token)
{
    QUrlQuery query(url);
    if (token.isEmpty() || query.hasQueryItem(QStringLiteral("token")))
        return url;
    // Encoded by hand because QUrlQuery leaves a plus sign as it is, and a peer that decodes form
    // data would read it as a space: a+b goes out as a%2Bb.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    QUrl out(url);
    out.setQuery(query);
    return out;
}

QCoro::Task<> WebSocketService::connectToUrl(QUrl url)
{
    // An attempt still in flight ends here, so that whoever waits for it resumes.
    if (closeSocket())
        Q_EMIT attemptEnded();
    m_reconnectTimer->stop();
    m_url = url;
    m_autoReconnect = true;
    // A new URL starts with the full number of retries and the shortest delay.
    m_attempts = 0;
    // openConnection can emit signals before it returns, and a handler may delete the service; the
    // guarded pointer is tested before the members are read.
    QPointer<WebSocketService> self(this);
    openConnection();
    // An attempt that ended at once (a refused peer, a socket that failed as it opened) has
    // closed its socket or opened it; only one still in flight is waited for. The wait is
    // made only then: one made and never awaited would wait for a later attempt's end. It
    // ends as well when the service is destroyed meanwhile.
    if (self && m_socket && !m_socketOpen) {
        // The local pointer keeps the watched object alive during the wait. No member is used
        // after it, as the service may be gone by then.
        const std::shared_ptr<WsAttemptWait> wait = m_attemptWait;
        co_await qCoro(wait.get(), &WsAttemptWait::ended);
    }
}

void WebSocketService::openConnection()
{
    if (!m_url)
        return;
    closeSocket();
    if (!isLoopback(*m_url)) {
        // The handshake carries the access token: it goes to this machine only.
        trace(QStringLiteral("[WsService] Refusing a peer that is not on loopback: ") + redactedUrl(*m_url));
        // A retry would meet the same refusal, so reconnection goes off. No socket exists at this
        // point, which is why connectToUrl does not wait afterwards.
        m_autoReconnect = false;
        setConnectionState(WsConnectionState::disconnected);
        Q_EMIT attemptEnded();
        return;
    }
    // Read after the loopback test and anew for each attempt, so a retry picks up a token that was
    // renewed meanwhile.
    const WsCredentials credentials = m_credentials ? m_credentials() : WsCredentials{};
    const QUrl url = urlWithToken(*m_url, credentials.accessToken);
    trace(QStringLiteral("[WsService] Connecting (direct) → ") + redactedUrl(url));

    QNetworkRequest request(url);
    request.setRawHeader("brc", headerValue(credentials.branchCode));
    request.setRawHeader("prc", headerValue(credentials.posRegistrationCode));
    request.setRawHeader("Content-Type", "application/json");
    if (!credentials.accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + credentials.accessToken.toUtf8());

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socketOpen = false;
    // The lambdas below compare this pointer with m_socket, so a signal from a socket that has
    // been replaced is ignored.
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::connected, this, &WebSocketService::onConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketService::onTextFrame);
    connect(socket, &QWebSocket::pong, this, &WebSocketService::pongReceived);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket)
            onFailed(socket->errorString());
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        trace(QStringLiteral("[WsService] Socket closed (code: %1, reason: %2)")
                  .arg(socket->closeCode())
                  .arg(socket->closeReason()));
        // The close code and reason are traced just above; the empty text keeps onFailed from
        // tracing a second line.
        onFailed(QString());
    });
    // Started before open(), so that a failure reported during open() stops it through
    // closeSocket. Started afterwards, it would keep running for an attempt that has already
    // ended.
    m_connectTimeout->start(kConnectTimeout);
    socket->open(request);
}

// Sets the open flag and the state before the signals go out, so a stateChanged handler can
// already call send(). Clearing the count makes the first retry after a later drop wait 2 s again.
void WebSocketService::onConnected()
{
    m_connectTimeout->stop();
    m_socketOpen = true;
    m_attempts = 0;
    m_pingTimer->start(kPingInterval);
    setConnectionState(WsConnectionState::connected);
    Q_EMIT attemptEnded();
}

void WebSocketService::onFailed(const QString& reason)
{
    // One failure may be reported several times, by the error signal, the disconnected signal or
    // the timeout. The first report clears m_socket and the others end here, so a single retry is
    // scheduled.
    if (!m_socket)
        return;
    if (!reason.isEmpty())
        trace(QStringLiteral("[WsService] Socket error: ") + reason);
    // True only when the connection had not opened yet; the loss of an open connection therefore
    // emits no attemptEnded. Listeners see disconnected first, then reconnecting if a retry is
    // left.
    const bool wasAttempt = closeSocket();
    setConnectionState(WsConnectionState::disconnected);
    scheduleReconnect();
    if (wasAttempt)
        Q_EMIT attemptEnded();
}

// Safe order matters here: the members are cleared and the signals detached before close(), so
// that nothing the closing socket emits comes back into this service as a new failure. Returns
// false when there was no socket.
bool WebSocketService::closeSocket()
{
    m_connectTimeout->stop();
    m_pingTimer->stop();
    if (!m_socket)
        return false;
    QWebSocket* socket = m_socket;
    // Taken before the flag is cleared below, which would make an open connection look like an
    // attempt.
    const bool wasAttempt = !m_socketOpen;
    m_socket = nullptr;
    m_socketOpen = false;
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    // This can run inside a slot called by the socket itself, so deletion waits for the event
    // loop.
    socket->deleteLater();
    return wasAttempt;
}

void WebSocketService::scheduleReconnect()
{
    if (!m_autoReconnect)
        return;
    // The count goes from 0 to 8, which allows eight retries; the ninth failure in a row turns
    // reconnection off and leaves the state at disconnected.
    if (m_attempts >= kMaxReconnects) {
        m_autoReconnect = false;
        return;
    }
    m_reconnectTimer->stop();
    // Computed before the count goes up: the first retry uses attempt 0 and is traced as #1 in 2s.
    const auto delay = backoffDelay(m_attempts);
    ++m_attempts;
    trace(QStringLiteral("[WsService] Reconnect #%1 in %2s").arg(m_attempts).arg(delay.count()));
    setConnectionState(WsConnectionState::reconnecting);
    m_reconnectTimer->start(delay);
}

void WebSocketService::setConnectionState(WsConnectionState state)
{
    // Setting the same state again emits nothing, so listeners hear of real changes only.
    if (state == m_state)
        return;
    m_state = state;
    trace(QStringLiteral("[WsService] State → ") + toString(state));
    Q_EMIT stateChanged(state);
}

void WebSocketService::onTextFrame(const QString& text)
{
    // A frame that fromText rejects is dropped without a signal, and the connection stays open.
    auto message = WsMessage::fromText(text, Clock::instance().now());
    if (!message)
        return;
    trace(QStringLiteral("[WsService] ← ") + message->type);
    Q_EMIT messageReceived(*message);
}

bool WebSocketService::send(const nlohmann::ordered_json& frame)
{
    if (m_state != WsConnectionState::connected || !m_socket || !m_socketOpen)
        return false;
    const std::string text = frame.dump();
    // The socket reports the bytes of the UTF-8 form, so the result is compared with the size of
    // the std::string. The QString length would differ for non-ASCII text: Ө is one unit there but
    // two bytes.
    if (m_socket->sendTextMessage(QString::fromStdString(text)) != static_cast<qint64>(text.size())) {
        trace(QStringLiteral("[WsService] Send error: short write"));
        return false;
    }
    return true;
}

bool WebSocketService::sendMessage(const nlohmann::ordered_json& data)
{
    nlohmann::ordered_json frame = nlohmann::ordered_json::object();
    frame["type"] = "order_send";
    frame["data"] = data;
    frame["timestamp"] = Clock::instance().now().toIso8601().toStdString();
    return send(frame);
}

QCoro::Task<> WebSocketService::disconnect()
{
    // Reconnection and the pending retry are switched off before the socket closes, so nothing
    // opens it again. The body has no wait in it: the work is done by the time the call returns
    // its task.
    m_autoReconnect = false;
    m_reconnectTimer->stop();
    const bool abandoned = closeSocket();
    setConnectionState(WsConnectionState::disconnected);
    if (abandoned)
        Q_EMIT attemptEnded();
    co_return;
}

} // namespace zarv

#include "web_socket_service.moc"
