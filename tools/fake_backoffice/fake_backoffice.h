#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QHttpServerResponder;

namespace zarv::fake {

class FakeTokenEndpoint;

/// One request as the back-office received it.
struct RecordedRequest {
    QByteArray method;            // "GET", "POST", ...
    QString path;                 // decoded path, without the query
    QString encodedPath;          // the path as sent, percent-encoding kept
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QList<QByteArray> headerOrder;        // the names in the order they came, as written
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

/// What the back-office answers.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    /// Answer this late (for time-out tests). The request is recorded at once.
    std::chrono::milliseconds delay{0};
    /// Close the connection without answering.
    bool dropConnection = false;
    /// When set, the headers go out at once and the body `trickleBytes` bytes at a time,
    /// one step per interval (for time-outs that must hold while bytes keep coming).
    std::chrono::milliseconds trickleInterval{0};
    int trickleBytes = 1;
    /// More headers of the reply, after the content type and length (a redirect's Location).
    QList<QPair<QByteArray, QByteArray>> headers{};

    static Reply json(const QByteArray& body, int status = 200) { return Reply{status, body}; }
    /// A redirect with `status` (301, 302, 307, 308) to `location`.
    static Reply redirect(int status, const QUrl& location)
    {
        Reply reply = json(R"({"detail":"moved"})", status);
        reply.headers.append({QByteArrayLiteral("Location"), location.toEncoded()});
        return reply;
    }
};

/// A back-office on the loopback interface that speaks the paths the terminal uses.
/// Routes are keyed by method and path; a test can override any of them (delay, fail or
/// answer its own status and body) and assert on every request received.
class FakeBackoffice : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit FakeBackoffice(QObject* parent = nullptr);
    /// A server without any of the back-office's routes, for the other programs on
    /// loopback that the terminal talks to (the card terminal bridges): they add their own.
    enum class Routes { none };
    explicit FakeBackoffice(Routes routes, QObject* parent = nullptr);
    ~FakeBackoffice() override;

    /// Listens on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    QUrl baseUrl() const;

    /// Serves `method` ("GET", "POST", or "*" for any) on `path`.
    void route(const QByteArray& method, const QString& path, Handler handler);

    /// Serves `method` on every path that starts with `prefix` and has no route of its own
    /// (the longest matching prefix wins): paths that end in an identifier.
    void routePrefix(const QByteArray& method, const QString& prefix, Handler handler);

    /// Answers `reply` for `path` instead of its route, `times` times (-1: until cleared).
    void overrideReply(const QByteArray& method, const QString& path, Reply reply, int times = -1);
    void clearOverrides();

    /// The OAuth2 token path "/oauth2/token/", installed with the default routes.
    FakeTokenEndpoint& tokens() { return *m_tokens; }

    /// Holds the replies to `path`: each request is recorded and its reply made at once (an
    /// override included), but the reply is sent only by releaseHeld (for tests of what
    /// happens while a request is out).
    void holdReplies(const QString& path);
    /// Sends the replies held for `path`, in the order the requests came (or the reverse
    /// order, for tests of replies that overtake each other). With Hold::keep later requests
    /// to `path` are held again; with Hold::stop they are answered at once.
    enum class Hold { keep, stop };
    enum class ReleaseOrder { asReceived, reversed };
    void releaseHeld(const QString& path, Hold hold = Hold::stop, ReleaseOrder order = ReleaseOrder::asReceived);
    /// How many replies to `path` are waiting.
    int heldReplies(const QString& path) const;

    /// The next `times` requests to `path` are acted on as usual (the route changes what it
    /// keeps) but their replies are lost: the connection closes without an answer.
    void dropRepliesAfterActing(const QString& path, int times = 1) { m_dropAfterActing[path] = times; }
    /// The next `times` requests to `path` (any method) are refused without being acted on:
    /// the back-office envelope of an error with "Хүсэлтийг хүлээн авсангүй" and `status`. A
    /// reply held past the terminal's time-out is holdReplies with the terminal's clock
    /// moved on.
    void refuseRequests(const QString& path, int times = 1, int status = 200);

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    /// Answers every request `latency` later than its reply says (0: as it says), as a
    /// back-office across a network would (for the benchmarks).
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }

Q_SIGNALS:
    void requestReceived(const zarv::fake::RecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Override {
        QByteArray method;
        QString path;
        Reply reply;
        int remaining;
    };
    std::optional<Reply> takeOverride(const RecordedRequest& request);
    Reply answer(const RecordedRequest& request);
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);
    void installDefaultRoutes();

    quint16 m_port = 0;
    std::chrono::milliseconds m_latency{0};
    QHash<QString, Handler> m_routes; // "METHOD path"
    QList<std::tuple<QByteArray, QString, Handler>> m_prefixRoutes;
    QList<Override> m_overrides;
    struct HeldReply {
        QString path;
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        Reply reply;
    };
    QList<QString> m_heldPaths;
    QHash<QString, int> m_dropAfterActing;
    QList<HeldReply> m_held;
    QList<RecordedRequest> m_requests;
    std::unique_ptr<FakeTokenEndpoint> m_tokens;
};

} // namespace zarv::fake
