/*
 * Builds the JSON bodies, paths and query strings of the backend requests from plain values,
 * without keeping any state. Fields are made with text(), wrapped by headerBody() or rpcBody()
 * where the operation needs it, and turned into text last by encode().
 */
#include "backend/network/api_request_body.h"

#include "foundation/log/log_service.h"

#include <QStringList>
#include <QUrl>

namespace zarv::ApiRequestBody {

Json text(const QString& value)
{
    return Json(value.toStdString());
}

Json objectCopy(const Json& map, const char* operation)
{
    if (map.is_object())
        return map;
    logWarning(QStringLiteral("⚠️ [ApiService] ") + QString::fromLatin1(operation)
               + QStringLiteral(": the caller's map is not an object; sending the empty object"));
    return Json::object();
}

Json headerBody(Json fields)
{
    Json body = Json::object();
    body["hdr"] = std::move(fields);
    return body;
}

Json rpcBody(Json params, int id)
{
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["method"] = "call";
    body["params"] = std::move(params);
    body["id"] = id;
    return body;
}

QString encode(const Json& body)
{
    // The default error handler would throw on invalid UTF-8.
    return QString::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString idPath(const char* prefix, const QString& id)
{
    // The prefix is used as it is; only the id is encoded: "A/1" becomes "A%2F1/".
    return QString::fromLatin1(prefix) + percentEncoded(id) + QLatin1Char('/');
}

QString formQuery(std::initializer_list<std::pair<QString, QString>> pairs)
{
    const auto component = [](const QString& part) {
        // Blanks are left out of the encoding so that the next step can turn them into "+". A "+"
        // in the input is "%2B" by then, so "a b+c" gives "a+b%2Bc".
        QByteArray encoded = QUrl::toPercentEncoding(part, QByteArrayLiteral(" "));
        encoded.replace(' ', '+');
        return QString::fromLatin1(encoded);
    };
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts << component(key) + QLatin1Char('=') + component(value);
    return parts.join(QLatin1Char('&'));
}

std::optional<QString> notBlank(const QString& value)
{
    QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace zarv::ApiRequestBody
