/*
 * Serves canned and seeded replies over HTTP on the loopback interface and keeps a record of each
 * request it handles. A request is copied into a plain record, announced by signal and turned into
 * a reply by an override, an exact route or a prefix route, in that order. Only then is the way of
 * sending chosen: held for a later release, trickled, written at once or written from a timer.
 * Because the reply is made before that choice, a route's changes to its data stand even when the
 * reply is held, late or lost.
 */
#include "fake_backoffice.h"

#include "api_routes.h"
#include "fake_token_endpoint.h"
#include "routes_upload.h"
#include "trickle_reply.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace zarv::fake {

namespace {

QString routeKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

// Methods outside the switch become "OTHER", so routes registered for "*" still serve them.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

RecordedRequest record(const QHttpServerRequest& request)
{
    RecordedRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    r.encodedPath = request.url().path(QUrl::FullyEncoded);
    r.query = request.query();
    // A header sent twice keeps only its last value in the map, while headerOrder lists both
    // occurrences.
    for (const auto& [name, value] : request.headers()) {
        r.headers.insert(name.toLower(), value);
        r.headerOrder.append(name);
    }
    r.body = request.body();
    return r;
}

} // namespace

FakeBackoffice::FakeBackoffice(QObject* parent) : QAbstractHttpServer(parent)
{
    installDefaultRoutes();
}

// No token endpoint is created here, so tokens(), which dereferences it, is only for servers built
// with the default routes.
FakeBackoffice::FakeBackoffice(Routes, QObject* parent) : QAbstractHttpServer(parent) {}

// Defined here because the header only forward-declares FakeTokenEndpoint, and unique_ptr needs
// the complete type to delete it.
FakeBackoffice::~FakeBackoffice() = default;

quint16 FakeBackoffice::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

QUrl FakeBackoffice::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeBackoffice::route(const QByteArray& method, const QString& path, Handler handler)
{
    // Registering the same method and path again replaces the earlier handler.
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void FakeBackoffice::routePrefix(const QByteArray& method, const QString& prefix, Handler handler)
{
    m_prefixRoutes.append({method, prefix, std::move(handler)});
}

void FakeBackoffice::overrideReply(const QByteArray& method, const QString& path, Reply reply, int times)
{
    // Overrides are searched in the order they were added, so an earlier one that still has uses
    // left hides a later one for the same request.
    m_overrides.append(Override{method, path, std::move(reply), times});
}

void FakeBackoffice::refuseRequests(const QString& path, int times, int status)
{
    const QByteArray body = R"({"status_code":"error","msg":{"code":"400","level":"error","body":"Хүсэлтийг хүлээн авсангүй"}})";
    // As an override it is taken before any route is looked up, so the route's handler does not
    // run.
    overrideReply("*", path, Reply::json(body, status), times);
}

void FakeBackoffice::clearOverrides()
{
    m_overrides.clear();
}

void FakeBackoffice::holdReplies(const QString& path)
{
    if (!m_heldPaths.contains(path))
        m_heldPaths.append(path);
}

void FakeBackoffice::releaseHeld(const QString& path, Hold hold, ReleaseOrder order)
{
    if (hold == Hold::stop)
        m_heldPaths.removeAll(path);
    QList<HeldReply> waiting;
    // The index stays put after takeAt, since the next element has moved into its place; the
    // replies left for other paths keep their order.
    for (qsizetype i = 0; i < m_held.size();) {
        if (m_held.at(i).path == path)
            waiting.append(m_held.takeAt(i));
        else
            ++i;
    }
    if (order == ReleaseOrder::reversed)
        std::reverse(waiting.begin(), waiting.end());
    for (const HeldReply& held : waiting) {
        // The pointer clears itself when the connection's socket is destroyed, and such a reply is
        // discarded.
        if (!held.socket)
            continue;
        if (held.reply.dropConnection) {
            held.socket->disconnectFromHost();
            continue;
        }
        held.responder->write(held.reply.body, held.reply.contentType,
                              static_cast<QHttpServerResponder::StatusCode>(held.reply.status));
    }
}

int FakeBackoffice::heldReplies(const QString& path) const
{
    return static_cast<int>(std::count_if(m_held.cbegin(), m_held.cend(), [&path](const HeldReply& held) { return held.path == path; }));
}

QList<RecordedRequest> FakeBackoffice::requestsTo(const QString& path) const
{
    QList<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void FakeBackoffice::installDefaultRoutes()
{
    route("GET", QStringLiteral("/ping"), [](const RecordedRequest&) { return Reply::json(R"({"status":"ok"})"); });
    m_tokens = std::make_unique<FakeTokenEndpoint>(*this);
    registerApiRoutes(*this);
    registerUploadRoutes(*this);
}

std::optional<Reply> FakeBackoffice::takeOverride(const RecordedRequest& request)
{
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
        if ((it->method == "*" || it->method == request.method) && it->path == request.path) {
            // Copied first because erase destroys the entry. With 2 uses, the first match leaves 1
            // and the second reaches 0 and removes it; a count of -1 is never decremented and
            // lasts until clearOverrides.
            Reply reply = it->reply;
            if (it->remaining > 0 && --it->remaining == 0)
                m_overrides.erase(it);
            return reply;
        }
    }
    return std::nullopt;
}

Reply FakeBackoffice::answer(const RecordedRequest& request)
{
    if (auto o = takeOverride(request))
        return *o;
    auto it = m_routes.constFind(routeKey(request.method, request.path));
    // An exact path registered for "*" comes before any prefix route, even one for the request's
    // own method.
    if (it == m_routes.cend())
        it = m_routes.constFind(routeKey("*", request.path));
    if (it != m_routes.cend())
        return (*it)(request);
    const Handler* byPrefix = nullptr;
    // Starting at -1 lets an empty prefix match, its size being 0. Between equally long matches
    // the first one registered wins, as the comparison is strict.
    qsizetype longest = -1;
    for (const auto& [method, prefix, handler] : m_prefixRoutes) {
        if ((method == "*" || method == request.method) && request.path.startsWith(prefix) && prefix.size() > longest) {
            byPrefix = &handler;
            longest = prefix.size();
        }
    }
    if (byPrefix)
        return (*byPrefix)(request);
    return Reply::json(R"({"detail":"Not found."})", 404);
}

bool FakeBackoffice::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const RecordedRequest recorded = record(request);
    m_requests.append(recorded);
    // Emitted before the reply is made, so a directly connected slot can still add an override or
    // a hold that applies to this very request.
    Q_EMIT requestReceived(recorded);
    Reply reply = answer(recorded);
    reply.delay += m_latency;
    // Checked after answer() so that the handler has already acted. A count of 1 drops this reply,
    // falls to 0 and is removed; the count is per path, whatever the method.
    if (auto drop = m_dropAfterActing.find(recorded.path); drop != m_dropAfterActing.end()) {
        reply.dropConnection = true;
        if (--drop.value() <= 0)
            m_dropAfterActing.erase(drop);
    }
    if (m_heldPaths.contains(recorded.path)) {
        // The responder is move-only, and sharing it keeps HeldReply copyable for the list.
        m_held.append(HeldReply{recorded.path, std::make_shared<QHttpServerResponder>(makeResponder(request, socket)),
                                QPointer<QTcpSocket>(socket), reply});
        return true;
    }
    if (reply.trickleInterval.count() > 0 && reply.delay.count() <= 0 && !reply.dropConnection) {
        startTrickle(socket, reply);
        return true;
    }
    if (reply.delay.count() <= 0) {
        send(request, socket, reply);
        return true;
    }
    // Answer later from a timer; the responder is move-only, so it waits on the heap.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> guard(socket);
    // With this object as context, the timer's callback is not run once the server is destroyed.
    QTimer::singleShot(reply.delay, this, [responder, guard, reply] {
        if (!guard)
            return;
        if (reply.dropConnection) {
            guard->disconnectFromHost();
            return;
        }
        responder->write(reply.body, reply.contentType,
                         static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    return true;
}

void FakeBackoffice::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply)
{
    if (reply.dropConnection) {
        socket->disconnectFromHost();
        return;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (reply.headers.isEmpty()) {
        responder.write(reply.body, reply.contentType, status);
        return;
    }
    // Written piece by piece to make room for the extra headers; the length must then be given by
    // hand, and the status line and headers must precede the body.
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
}

void FakeBackoffice::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Gives the same 404 as answer() does for an unknown path, but without recording the request
    // or applying overrides and latency.
    send(request, socket, Reply::json(R"({"detail":"Not found."})", 404));
}

} // namespace zarv::fake
