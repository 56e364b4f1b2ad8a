/*
 * Gives the route handlers their common tools: reply envelopes, readers for JSON bodies, query
 * fields and path identifiers, and a bearer token check wrapped around a handler. The readers
 * answer bad input with null, empty text or nothing instead of throwing, so they can be chained,
 * as in textOf(hdrOf(request), "name"), and the handler decides on the error reply. It also
 * installs the route groups on a server.
 */
#include "route_support.h"

#include "api_routes.h"
#include "erp_routes.h"
#include "fake_token_endpoint.h"
#include "routes_sync.h"

#include <QUrl>

namespace zarv::fake {

void registerApiRoutes(FakeBackoffice& server)
{
    registerMainRoutes(server);
    registerCatalogueRoutes(server);
    registerPeopleRoutes(server);
    registerResourceRoutes(server);
    // Brings in the payment, report, update feed and promotion image routes too, so they are not
    // registered here again.
    registerErpApiRoutes(server);
    registerSyncRoutes(server);
    registerPurchaseRoutes(server);
}

Reply okReply(const Json& ret, const char* message)
{
    Json body = Json::object();
    body["status_code"] = "ok";
    if (message)
        body["msg"] = Json{{"code", "200"}, {"level", "success"}, {"body", message}};
    body["ret"] = ret;
    return Reply::json(QByteArray::fromStdString(body.dump()));
}

// `status` is the HTTP status and `code` only a text in the body: status 200 with code "404" is a
// refusal inside a successful HTTP reply.
Reply errorReply(const QString& message, int status, const char* code, const Json& extra)
{
    Json body = Json::object();
    body["status_code"] = "error";
    body["msg"] = Json{{"code", code}, {"level", "error"}, {"body", message.toStdString()}};
    // Merged last, so an entry named "msg" or "status_code" would replace the one set above.
    for (const auto& [key, value] : extra.items())
        body[key] = value;
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

Reply notFound()
{
    return Reply::json(R"({"detail":"Not found."})", 404);
}

Json jsonBody(const RecordedRequest& request)
{
    if (request.body.isEmpty())
        return nullptr;
    // With exceptions off, a syntax error yields a discarded value, which is turned into null so
    // that callers have one case to test.
    Json parsed = Json::parse(request.body.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return nullptr;
    return parsed;
}

Json hdrOf(const RecordedRequest& request)
{
    const Json body = jsonBody(request);
    // The order matters: `body` is const, and its operator[] must not be used on a key that is
    // absent.
    if (!body.is_object() || !body.contains("hdr") || !body["hdr"].is_object())
        return nullptr;
    return body["hdr"];
}

Json rpcParams(const RecordedRequest& request)
{
    const Json body = jsonBody(request);
    // A missing member reads as null and fails its comparison. The object test comes first because
    // value() throws on other types. An id of 1 passes, "1" does not.
    if (!body.is_object() || body.value("jsonrpc", Json()) != "2.0" || body.value("method", Json()) != "call"
        || !body.value("id", Json()).is_number_integer() || !body.contains("params") || !body["params"].is_object())
        return nullptr;
    return body["params"];
}

std::optional<QString> formValue(const RecordedRequest& request, const QString& key)
{
    // Split while still encoded, so a "%26" inside a value does not end it. The first match wins
    // when a key is repeated.
    const QString query = request.query.query(QUrl::FullyEncoded);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const auto decode = [](QString part) {
            // Before percent decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
            // b+c".
            part.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(part.toLatin1());
        };
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        if (name == key)
            return equals < 0 ? QString() : decode(pair.mid(equals + 1));
    }
    return std::nullopt;
}

QString pathTail(const RecordedRequest& request, const QString& prefix)
{
    // Does not check that the path starts with `prefix`; the caller's route must ensure it.
    return request.path.mid(prefix.size());
}

std::optional<QString> pathId(const RecordedRequest& request, const QString& prefix)
{
    const QString tail = pathTail(request, prefix);
    // Also refuses a further segment: "42/" gives "42", while "/" and "42/x/" give nothing.
    if (!tail.endsWith(QLatin1Char('/')) || tail.size() < 2 || tail.count(QLatin1Char('/')) != 1)
        return std::nullopt;
    return tail.chopped(1);
}

QString textOf(const Json& json, const char* key)
{
    if (!json.is_object())
        return {};
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString idOf(const Json& json, const char* key)
{
    // 17 and "17" both give "17", so either form finds the same record. Fractions and booleans
    // fall through to empty text.
    if (json.is_object() && json.contains(key) && json[key].is_number_integer())
        return QString::number(json[key].get<qint64>());
    return textOf(json, key);
}

Json jsonText(const QString& text)
{
    return Json(text.toStdString());
}

namespace {

FakeBackoffice::Handler withToken(FakeBackoffice& server, FakeBackoffice::Handler handler)
{
    // Holds the server by reference, so the handler must not be called after the server is gone.
    return [&server, handler = std::move(handler)](const RecordedRequest& request) {
        if (!server.tokens().authorizes(request))
            return Reply::json(R"({"detail":"Authentication credentials were not provided."})", 401);
        return handler(request);
    };
}

} // namespace

void routeUser(FakeBackoffice& server, const QByteArray& method, const QString& path, FakeBackoffice::Handler handler)
{
    server.route(method, path, withToken(server, std::move(handler)));
}

void routeUserPrefix(FakeBackoffice& server, const QByteArray& method, const QString& prefix, FakeBackoffice::Handler handler)
{
    server.routePrefix(method, prefix, withToken(server, std::move(handler)));
}

} // namespace zarv::fake
