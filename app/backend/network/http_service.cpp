#include "backend/network/http_service.h"

#include "backend/network/http_trace.h"
#include "backend/network/network_reports.h"
#include "backend/network/pos_terminal_logout.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/storage_settings.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/background_worker.h"
#include "utilities/secret_mask.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace zarv {

namespace {

/// Every path of a base address starts with "/": without it, a path such as "@host/x"
/// would change the host of the address.
QString rootedPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

QString encodedQuery(const TextMap<QString>& params)
{
    QStringList parts;
    for (const auto& [key, value] : params)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

bool hasHeaderNamed(const HeaderMap& headers, const QString& name)
{
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

/// The bearer token that a header set carries, if any.
std::optional<QString> bearerOf(const std::optional<HeaderMap>& headers)
{
    if (!headers)
        return std::nullopt;
    const QString* authorization = headers->find(QStringLiteral("Authorization"));
    if (!authorization || !authorization->startsWith(QLatin1String("Bearer")))
        return std::nullopt;
    return authorization->mid(6).trimmed();
}

QNetworkRequest buildRequest(const QUrl& url, const std::optional<HeaderMap>& headers, bool hasBody)
{
    QNetworkRequest request(url);
    if (headers) {
        for (const auto& [name, value] : *headers) {
            // An empty value is sent as an empty header; a null one would remove it.
            QByteArray bytes = value.toUtf8();
            if (bytes.isNull())
                bytes = QByteArray("");
            request.setRawHeader(name.toUtf8(), bytes);
        }
    }
    if (hasBody && !(headers && hasHeaderNamed(*headers, QStringLiteral("Content-Type"))))
        request.setRawHeader("Content-Type", "text/plain; charset=utf-8");
    return request;
}

QString transportLine(ReqMethod method, const QString& url, const QString& error)
{
    return QLatin1Char('[') + toString(method) + QStringLiteral("] ") + url + QStringLiteral("\nerror: ") + error;
}

QString statusLine(ReqMethod method, const QString& url, int status, const QByteArray& body)
{
    return QLatin1Char('[') + toString(method) + QStringLiteral("] ") + url + QStringLiteral("\nHTTP code: ")
        + QString::number(status) + QStringLiteral("error: null") + QStringLiteral("body: ") + loggedBody(body)
        + QLatin1Char('\n');
}

/// The bytes a POST or PUT sends (empty without a body), and a GET sent once (empty);
/// nothing for any other GET and DELETE.
std::optional<QByteArray> bodyToSend(ReqMethod method, const std::optional<QString>& body, bool sendOnce)
{
    if (method == ReqMethod::get && sendOnce)
        return QByteArray();
    if (method != ReqMethod::post && method != ReqMethod::put)
        return std::nullopt;
    if (!body)
        return QByteArray();
    return body->toUtf8();
}

/// The envelope of an exchange without a reply: msg.code "timeout" or "000"; "505" for a
/// reply refused for its size, as for any reply that cannot be read. msg.body is the text
/// the cashier is shown (HttpExchange::shownErrorText); the network's own text is only in
/// the transport line of the log.
GenericResponse transportFailure(const HttpExchange& exchange)
{
    Msg msg;
    msg.code = QStringLiteral("000");
    if (exchange.timedOut)
        msg.code = QStringLiteral("timeout");
    else if (exchange.tooLarge)
        msg.code = QStringLiteral("505");
    msg.body = exchange.shownErrorText();
    return GenericResponse::failure(QString(), msg);
}

/// Replies up to this size are read where they arrive; decoding a larger one would hold up
/// the UI thread, so a worker reads it.
constexpr qsizetype kInlineReplyBytes = 64 * 1024;

/// A reply as the pipeline uses it: the envelope and, for a status other than 200, the log
/// line (masking a body takes as long as decoding it).
struct ReadReply {
    GenericResponse response;
    std::optional<QString> statusLine;
};

/// What the cashier reads for a failed reply whose body is no envelope (an HTML error page
/// of a proxy, plain text): the status says all there is to say.
QString unreadableFailureText(int status)
{
    if (status >= 500)
        return QStringLiteral("Сервер алдаа гарлаа (%1). Дахин оролдоно уу.").arg(status);
    return QStringLiteral("Алдаа гарлаа (%1)").arg(status);
}

ReadReply readReply(ReqMethod method, const QString& url, int status, const QByteArray& body)
{
    ReadReply out;
    if (status != 200)
        out.statusLine = statusLine(method, url, status, body);
    const auto printBody = status != 200 ? GenericResponse::PrintBody::yes : GenericResponse::PrintBody::no;
    out.response = GenericResponse::fromResp(status, body, printBody);
    // A reply that is no envelope still came with its status, whatever its body.
    if (!out.response.httpStatusCode) {
        out.response.httpStatusCode = status;
        out.response.body = QString::fromUtf8(body);
        if (status != 200 && out.response.msg)
            out.response.msg->body = unreadableFailureText(status);
    }
    return out;
}

/// readReply, on a worker for a large body; here when no worker can take it.
QCoro::Task<ReadReply> readReplyOffTheUiThread(ReqMethod method, QString url, int status, QByteArray body)
{
    if (body.size() > kInlineReplyBytes) {
        auto reading = runInWorker([method, url, status, body] { return readReply(method, url, status, body); });
        WorkerResult<ReadReply> read = co_await reading;
        if (read)
            co_return std::move(read).value();
        logWarning(QStringLiteral("⚠️ [HttpService] No worker read the reply of ") + url + QStringLiteral(": ")
                   + read.error().message);
    }
    co_return readReply(method, url, status, body);
}

/// The message of an envelope without one: the reply's "error_msg" when it is a text.
Msg fallbackMessage(const nlohmann::ordered_json& ret)
{
    Msg msg;
    if (ret.is_object()) {
        auto it = ret.find("error_msg");
        if (it != ret.end() && it->is_string())
            msg.body = QString::fromStdString(it->get<std::string>());
    }
    return msg;
}

} // namespace

HttpService::HttpService(std::shared_ptr<StorageService> storage, std::shared_ptr<LogService> log)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_log(getIt.require<LogService>(std::move(log)))
{
    if (!m_log)
        m_log = std::make_shared<LogService>();
    // Every request sets this itself (applyRequestPolicy); the clients default to it too.
    m_client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_logClient.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpService::~HttpService()
{
    // A request still out ends now, as an aborted one, while the clients are there.
    abortOutstanding(m_client);
    abortOutstanding(m_logClient);
}

QString HttpService::offlineMessage()
{
    return QStringLiteral("Интернет холболтоо шалгана уу.");
}

QString HttpService::supportMessage()
{
    return QStringLiteral("ЗАРВ туслахтай холбогдоно уу. ") + DeploymentSettings::current().supportPhone;
}

GenericResponse HttpService::offlineResponse()
{
    return GenericResponse::failure(QStringLiteral("{}"), Msg::withBody(offlineMessage()));
}

bool HttpService::hasUsableNetwork()
{
    const QList<ConnectionKind> kinds = NetworkReports::instance().current();
    if (kinds.isEmpty())
        return false;
    const ConnectionKind first = kinds.first();
    return first == ConnectionKind::wifi || first == ConnectionKind::mobile || first == ConnectionKind::ethernet;
}

void HttpService::logError(const QString& message) const
{
    m_log->e(message);
}

DevelopmentMode HttpService::currentApiType() const
{
    if (!m_storage)
        return DevelopmentMode::PRODUCTION;
    return getApiType(*m_storage).valueOr(DevelopmentMode::PRODUCTION);
}

ApiTarget HttpService::currentApiTarget() const
{
    if (!m_storage)
        return ApiTarget::zarvApi;
    return getApiTarget(*m_storage).valueOr(ApiTarget::zarvApi);
}

ApiTarget HttpService::resolvedTarget(ApiTarget target) const
{
    return currentApiTarget() == ApiTarget::tunnel ? ApiTarget::tunnel : target;
}

QUrl HttpService::fullUri(ApiTarget target, const QString& path, const std::optional<TextMap<QString>>& queryParams) const
{
    target = resolvedTarget(target);
    if (target == ApiTarget::foreign)
        return QUrl(path);
    const EnvironmentAddresses addresses = DeploymentSettings::current().addresses(currentApiType());
    const QString& base = target == ApiTarget::tunnel ? addresses.tunnel : addresses.backend;
    QString text = base + rootedPath(path);
    if (queryParams)
        text += QLatin1Char('?') + encodedQuery(*queryParams);
    return QUrl(text);
}

QCoro::Task<GenericResponse> HttpService::req(QString path, ReqOptions options)
{
    if (!hasUsableNetwork())
        co_return offlineResponse();
    auto attempt = enc(std::move(path), std::move(options), 1);
    GenericResponse response = co_await attempt;
    co_return response;
}

QCoro::Task<std::optional<HeaderMap>> HttpService::attemptHeaders(const ReqOptions& options, ApiTarget resolved)
{
    if (options.headerType == HeaderType::customHeader)
        co_return options.headers;
    std::optional<HeaderMap> headers;
    if (resolved == ApiTarget::foreign) {
        // Another host never gets the terminal's credentials, nor causes a token grant.
        if (options.headerType != HeaderType::none && options.headerType != HeaderType::noHeader) {
            auto building = foreignHeader();
            headers = co_await building;
        }
    } else {
        auto filling = fillHeaders(options.headerType);
        headers = co_await filling;
    }
    if (options.headerType == HeaderType::additionalHeader && options.headers) {
        if (!headers)
            headers = HeaderMap();
        for (const auto& [name, value] : *options.headers)
            if (!hasHeaderNamed(*headers, name))
                headers->insert(name, value);
    }
    co_return headers;
}

QCoro::Task<GenericResponse> HttpService::enc(QString path, ReqOptions options, int tryCount)
{
    if (options.body && options.method != ReqMethod::put)
        options.method = ReqMethod::post;
    const ReqMethod method = options.method;
    const ApiTarget resolved = resolvedTarget(options.target);
    const QUrl url = fullUri(options.target, path);
    const QString urlText = url.toString();

    const Alive alive(m_lifetime);
    auto building = attemptHeaders(options, resolved);
    const std::optional<HeaderMap> headers = co_await building;
    if (!alive)
        co_return {};

    const std::optional<QByteArray> body = bodyToSend(method, options.body, options.sendOnce);
    const QNetworkRequest request = buildRequest(url, headers, options.body.has_value());
    http_trace::request(method, urlText, tryCount, headers, options.body);

    const std::chrono::milliseconds timeout = options.timeout.value_or(defaultTimeout(method));
    auto sending = sendExchange(m_client, httpVerb(method), request, body, timeout, options.maxReplyBytes);
    HttpExchange exchange = co_await sending;
    if (!alive)
        co_return {};

    if (!exchange.isResponse()) {
        QString line = transportLine(method, urlText, exchange.errorText);
        if (exchange.tooLarge)
            line += QStringLiteral("\nthe reply is larger than %1 bytes").arg(*options.maxReplyBytes);
        logError(line);
        co_return transportFailure(exchange);
    }
    const int status = *exchange.status;
    if (status == 200 && options.onBodyArrived)
        options.onBodyArrived(exchange.body);
    auto reading = readReplyOffTheUiThread(method, urlText, status, std::move(exchange.body));
    ReadReply read = co_await reading;
    if (!alive)
        co_return {};
    if (read.statusLine)
        logError(*read.statusLine);

    // A 401 of another host says nothing about the terminal's token.
    if (status == 401 && tryCount <= 3 && resolved != ApiTarget::foreign) {
        auto renewing = renewToken(Renewal::rejected, bearerOf(headers));
        co_await renewing;
        if (!alive)
            co_return {};
        auto resending = enc(std::move(path), std::move(options), tryCount + 1);
        GenericResponse resent = co_await resending;
        co_return resent;
    }

    GenericResponse response = std::move(read.response);
    if (response.msg && response.msg->body == QLatin1String("pos_terminal_not_resolved"))
        startForcedLogout(urlText, method);
    if (status == 417)
        response.msg = Msg::withBody(supportMessage());
    if (!response.msg)
        response.msg = fallbackMessage(response.ret);
    if (options.printResp)
        http_trace::response(path, urlText, tryCount, response);
    co_return response;
}

void HttpService::startForcedLogout(const QString& url, ReqMethod method)
{
    logError(QLatin1Char('[') + toString(method) + QStringLiteral("] ") + url
             + QStringLiteral("\npos_terminal_not_resolved - forcing logout to SignInScreen"));
    std::shared_ptr<PosTerminalLogout> logout = getIt.find<PosTerminalLogout>();
    if (!logout) {
        logWarning(QStringLiteral("⚠️ [HttpService] pos_terminal_not_resolved, but no sign-out is registered"));
        return;
    }
    // Started from the event loop: the caller gets its envelope first, and the sign-out
    // never runs inside the request that reported the terminal.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [logout] { logout->forcePosTerminalLogout(); }, Qt::QueuedConnection);
}

} // namespace zarv
