/*
 * Sends JSON requests to the QR services and reduces the outcome to a JSON object or a
 * RestFailure. The token and branch code set on the client are read while a request is being
 * built, so they must be set before the call. The delivery in a failure tells the caller what is
 * known: a failed exchange is classified by failedExchangeDelivery, an error status counts as
 * answered, and a 2xx reply that cannot be used is outcomeUnknown. GET and DELETE share one short
 * path; POST adds logging, the "prc" header and messages for HTML and empty replies.
 */
#include "backend/payment_connectors/third_party/api_service.h"

#include "backend/payment_connectors/third_party/payment_log.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

#include <QNetworkRequest>
#include <QRegularExpression>

namespace zarv::third_party_payment {

namespace {

const QString kApiSource = QStringLiteral("API");

void apiInfo(const QString& message)
{
    logPayment(PaymentLogLevel::info, kApiSource, message);
}

void apiError(const QString& message)
{
    logPayment(PaymentLogLevel::error, kApiSource, message);
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

bool looksLikeHtml(const QString& text, const HttpExchange& exchange)
{
    // Compares the very start of the text, so the caller must trim it first. The spellings are
    // matched exactly; a page that starts otherwise is still found by its content type below,
    // where "Text/HTML; charset=utf-8" matches too.
    for (const char* start : {"<html", "<!DOCTYPE", "<HTML", "<!doctype"})
        if (text.startsWith(QLatin1String(start)))
            return true;
    for (const auto& [name, value] : exchange.headers)
        if (name.toLower() == "content-type" && value.toLower().contains("text/html"))
            return true;
    return false;
}

/// The message of an HTML page answered with the error `status`.
QString htmlStatusMessage(int status)
{
    switch (status) {
    case 504: return QStringLiteral("Сервер хариу өгсөнгүй (Gateway Timeout). Дахин оролдоно уу.");
    case 502: return QStringLiteral("Сервер алдаа гарлаа (Bad Gateway). Дахин оролдоно уу.");
    case 503: return QStringLiteral("Сервер засварт байна (Service Unavailable). Дахин оролдоно уу.");
    default: break;
    }
    // A status below 500, such as 404, gets the bare text with its number. Other server errors,
    // such as 500, also ask the user to try again.
    if (status < 500)
        return QStringLiteral("Алдаа гарлаа (%1)").arg(status);
    return QStringLiteral("Сервер алдаа гарлаа (%1). Дахин оролдоно уу.").arg(status);
}

QString statusText(int status)
{
    return QStringLiteral("Алдаа гарлаа (%1)").arg(status);
}

const QString kEmptyReply = QStringLiteral("Сервер хоосон хариу буцаалаа");
const QString kMalformedReply = QStringLiteral("Сервер буруу форматтай хариу буцаалаа");

/// The JSON text `text`; the parser's message on a syntax error.
Result<Json, QString> parseJson(const QString& text)
{
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception& e) {
        return failure(QString::fromUtf8(e.what()));
    }
}

/// The JSON object of `text`; the reason when it is not one.
Result<Json, QString> parseObject(const QString& text)
{
    Result<Json, QString> parsed = parseJson(text);
    if (!parsed)
        return parsed;
    // Valid JSON of another type becomes a failure here, so callers can look up fields without
    // testing the type again.
    if (!parsed->is_object())
        return failure(QStringLiteral("the reply is a JSON %1, not an object").arg(QString::fromLatin1(parsed->type_name())));
    return parsed;
}

/// The text of a reply field that the back-office meant as a message.
std::optional<QString> messageField(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // A value that is no text is shown as its JSON, so ["a","b"] stays readable instead of
    // throwing. An empty text counts as a message; only a missing or null field gives none.
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

ApiService::Reply failed(QString message, Delivery delivery)
{
    return failure(RestFailure{std::move(message), delivery});
}

} // namespace

TppResponse failedResponse(const RestFailure& failed)
{
    return TppResponse::failure(failed.message, failed.delivery);
}

bool isSafeInvoiceId(const QString& id)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return safe.match(id).hasMatch();
}

TppResponse refusedInvoiceId(const QString& source, const QString& id)
{
    // The id is passed through sanitizeInvoiceId before it is logged, and the message for the
    // caller leaves it out.
    logPayment(PaymentLogLevel::error, source, QStringLiteral("Refused invoice id: ") + sanitizeInvoiceId(id));
    return TppResponse::failure(QStringLiteral("Invalid invoice id"), Delivery::notSent);
}

ApiService::ApiService(QString baseUrl, std::shared_ptr<StorageService> storage)
    : m_baseUrl(std::move(baseUrl)), m_storage(std::move(storage))
{}

ApiService::ApiService(const QrServiceContext& context) : ApiService(baseUrlFor(context.mode), context.storage)
{
    // An empty token or branch code is stored as it is; headers later treats it like one that was
    // never set.
    setToken(context.token);
    setBranchCode(context.brc);
}

QString ApiService::baseUrlFor(DevelopmentMode mode)
{
    const auto& addresses = DeploymentSettings::current().payments.qrServiceAddresses;
    auto it = addresses.find(toString(mode));
    // An environment without an entry gives an empty address, not an error, so the client is still
    // built.
    return it == addresses.end() ? QString() : it->second;
}

QList<QPair<QByteArray, QByteArray>> ApiService::headers() const
{
    QList<QPair<QByteArray, QByteArray>> out{{"Content-Type", "application/json"}};
    // Without this test an empty token would go out as a bare "Bearer ".
    if (m_token && !m_token->isEmpty())
        out.append({"Authorization", "Bearer " + m_token->toUtf8()});
    if (m_branchCode && !m_branchCode->isEmpty())
        out.append({"BRC", m_branchCode->toUtf8()});
    return out;
}

std::optional<QString> ApiService::prc() const
{
    // The deployment's value wins, and the terminal's store is then not read at all.
    const QString deployed = DeploymentSettings::current().payments.qrServicePrc;
    if (!deployed.isEmpty())
        return deployed;
    const std::shared_ptr<StorageService> storage = getIt.require(m_storage);
    if (!storage)
        return std::nullopt;
    auto stored = readStoredText(storage->configBox(), SettingsKey::prcCode);
    // A failed read, an absent value and an empty one all end as none, and post then leaves the
    // header out instead of sending it empty.
    if (!stored || !stored.value() || stored.value()->isEmpty())
        return std::nullopt;
    return *stored.value();
}

QCoro::Task<ApiService::Reply> ApiService::get(QString path)
{
    return getOrDelete("GET", std::move(path));
}

QCoro::Task<ApiService::Reply> ApiService::deleteRequest(QString path)
{
    return getOrDelete("DELETE", std::move(path));
}

QCoro::Task<ApiService::Reply> ApiService::getOrDelete(QByteArray verb, QString path)
{
    const QString prefix = QStringLiteral("Failed to perform %1 request: ").arg(QString::fromLatin1(verb));
    // StrictMode makes a malformed address invalid, where the tolerant mode would try to repair
    // it.
    QNetworkRequest request(QUrl(m_baseUrl + path, QUrl::StrictMode));
    for (const auto& [name, value] : headers())
        request.setRawHeader(name, value);
    auto sending = sendExchange(connectorNetwork(), verb, request, std::nullopt,
                                DeploymentSettings::current().payments.qrServiceTimeout, ReplyLimit::standard);
    const HttpExchange exchange = co_await sending;
    // Must come before the status is read, as `status` is dereferenced only once a response is
    // known to exist.
    if (!exchange.isResponse())
        co_return failed(prefix + exchange.errorText, failedExchangeDelivery(exchange));
    // The body of an error reply is not read. A 404 to a GET gives "Failed to perform GET request:
    // Failed with status code: 404".
    if (!isSuccessStatus(*exchange.status))
        co_return failed(prefix + QStringLiteral("Failed with status code: %1").arg(*exchange.status), Delivery::answered);
    // An empty body is no JSON, so a 2xx reply without content, such as a 204, ends as a failure.
    Result<Json, QString> reply = parseObject(QString::fromUtf8(exchange.body));
    if (!reply)
        co_return failed(prefix + reply.error(), Delivery::outcomeUnknown);
    co_return std::move(reply).value();
}

QCoro::Task<ApiService::Reply> ApiService::post(QString path, Json body)
{
    apiInfo(QStringLiteral("POST ") + path + QStringLiteral(" to ") + m_baseUrl);
    // The POST's own headers, then the header set over them: a name that is already there
    // keeps its place and takes the set's value ("Content-Type" ends as "application/json").
    QList<QPair<QByteArray, QByteArray>> sent{{"Content-Type", "application/json; charset=UTF-8"}};
    if (const std::optional<QString> code = prc())
        sent.append({"prc", code->toUtf8()});
    // Names not yet in the list are appended in their order. With every value set, the request
    // carries "Content-Type", "prc", "Authorization", "BRC".
    for (const auto& over : headers()) {
        auto it = std::find_if(sent.begin(), sent.end(), [&over](const auto& header) { return header.first == over.first; });
        if (it != sent.end())
            it->second = over.second;
        else
            sent.append(over);
    }
    QNetworkRequest request(QUrl(m_baseUrl + path, QUrl::StrictMode));
    for (const auto& [name, value] : sent)
        request.setRawHeader(name, value);
    auto sending = sendExchange(connectorNetwork(), "POST", request, QByteArray::fromStdString(body.dump()),
                                DeploymentSettings::current().payments.qrServiceTimeout, ReplyLimit::standard);
    const HttpExchange exchange = co_await sending;

    // Every failure is written once more as "POST request failed" before it goes back.
    const auto fail = [](QString message, Delivery delivery) {
        // Logged before the message is moved into the failure. The prefix goes only to the log;
        // the caller gets the plain message.
        apiError(QStringLiteral("POST request failed: ") + message);
        return failed(std::move(message), delivery);
    };
    if (!exchange.isResponse())
        co_return fail(exchange.errorText, failedExchangeDelivery(exchange));

    const int status = *exchange.status;
    // Trimming makes a body of mere whitespace count as empty and lets looksLikeHtml see a tag
    // that follows blank lines.
    const QString text = QString::fromUtf8(exchange.body).trimmed();
    apiInfo(QStringLiteral("Response status: %1").arg(status));
    const bool html = looksLikeHtml(text, exchange);

    if (isSuccessStatus(status)) {
        // A 2xx reply that cannot be read leaves open whether the service did the work.
        if (text.isEmpty()) {
            apiError(QStringLiteral("Empty response body"));
            co_return fail(kEmptyReply, Delivery::outcomeUnknown);
        }
        if (html) {
            apiError(QStringLiteral("Received HTML instead of JSON (status: %1)").arg(status));
            co_return fail(kMalformedReply, Delivery::outcomeUnknown);
        }
        // parseJson is used here, not parseObject, so that broken syntax and a wrong top-level
        // type get different messages: the first gives the malformed-reply text, while [1] is
        // reported as an array.
        Result<Json, QString> parsed = parseJson(text);
        if (!parsed) {
            // The log gets the parser's reason and at most 200 characters of the body; the cashier
            // sees only the general text.
            apiError(QStringLiteral("FormatException parsing JSON: ") + parsed.error() + QStringLiteral("\nResponse preview: ")
                     + text.left(200));
            co_return fail(kMalformedReply, Delivery::outcomeUnknown);
        }
        if (!parsed->is_object())
            co_return fail(QStringLiteral("Failed to perform POST request: the reply is a JSON %1, not an object")
                               .arg(QString::fromLatin1(parsed->type_name())),
                           Delivery::outcomeUnknown);
        co_return std::move(parsed).value();
    }

    if (!html) {
        Result<Json, QString> parsed = parseObject(text);
        if (!parsed) {
            apiError(QStringLiteral("Failed to parse error response as JSON: ") + parsed.error());
            // An error reply with an empty or unreadable body also lands here, and the status
            // number is all that can be shown. The status itself is an answer, so the delivery is
            // not left open.
            co_return fail(statusText(status), Delivery::answered);
        }
        // "message" goes before "error", and the status text is the last resort. A 400 with
        // {"message": null, "error": "Expired"} gives "Expired".
        const QString message =
            messageField(*parsed, "message").value_or(messageField(*parsed, "error").value_or(statusText(status)));
        apiError(QStringLiteral("API error: ") + message);
        co_return fail(message, Delivery::answered);
    }
    // An error page usually comes from a gateway or proxy, so its markup is not shown; the text is
    // chosen by status alone.
    const QString message = htmlStatusMessage(status);
    apiError(QStringLiteral("HTTP error: %1 - ").arg(status) + message + QStringLiteral(" (HTML response)"));
    co_return fail(message, Delivery::answered);
}

} // namespace zarv::third_party_payment
