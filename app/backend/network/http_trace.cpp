/*
 * Turns the requests and replies of the HTTP pipeline into readable debug text. Each exchange
 * passes through a text builder, which indents JSON and shortens long parts by rules that depend
 * on the path, then through maskSecrets, and last to the lcHttpTrace category. No text is built
 * while debug output of that category is off.
 */
#include "backend/network/http_trace.h"

#include "utilities/secret_mask.h"

namespace zarv {

// QtInfoMsg is the lowest level enabled by default, so debug lines stay silent until a logging
// rule turns them on.
Q_LOGGING_CATEGORY(lcHttpTrace, "zarv.http", QtInfoMsg)

namespace http_trace {

namespace {

using Json = nlohmann::ordered_json;

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw, and a trace must not break the exchange it describes.
QString pretty(const Json& json)
{
    return QString::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString prettyBody(const QString& body)
{
    // With exceptions disabled, a parse failure gives a discarded value, so a body that is not
    // JSON, an empty one included, is shown as it came.
    const Json json = Json::parse(body.toStdString(), nullptr, false);
    return json.is_discarded() ? body : pretty(json);
}

bool isSyncPath(const QString& path)
{
    // A substring test: "sync" anywhere in the path is enough.
    return path.contains(QLatin1String("sync")) || path.contains(QLatin1String("public_inventory_item_category"));
}

qsizetype itemCount(const Json& ret)
{
    if (!ret.is_object())
        return 0;
    // The first key that holds an array decides, even an empty one: with "data": [] and five
    // "results" the count is 0.
    for (const char* key : {"data", "results"}) {
        auto it = ret.find(key);
        if (it != ret.end() && it->is_array())
            return qsizetype(it->size());
    }
    return 0;
}

QString cut(const QString& text, qsizetype limit, const QString& tail)
{
    // The tail comes on top of the limit: a text of 12000 characters cut at 10000 ends up 10015
    // long with "... [truncated]".
    return text.size() > limit ? text.left(limit) + tail : text;
}

} // namespace

QString limitRet(const QString& path, const QString& text, const Json& ret)
{
    if (isSyncPath(path)) {
        if (text.size() <= 200)
            return text;
        // `text` is the indented form of `ret`, so indentation counts towards the 200. A text of
        // 5000 characters whose "data" has 40 entries becomes "{ ... 40 items synced ... }";
        // without a countable list its first 200 characters are kept.
        const qsizetype count = itemCount(ret);
        if (count > 0)
            return QStringLiteral("{ ... %1 items synced ... }").arg(count);
        return text.left(200) + QStringLiteral("...");
    }
    // Compared whole, both slashes included; this path is exempt from the limit.
    if (path == QLatin1String("/m25_new/inventory_pos_info/"))
        return text;
    return cut(text, 10000, QStringLiteral("... [truncated]"));
}

QString limitMsg(const QString& path, const QString& text)
{
    if (isSyncPath(path))
        return cut(text, 200, QStringLiteral("..."));
    if (path == QLatin1String("/m25_new/inventory_pos_info/"))
        return text;
    return cut(text, 10000, QStringLiteral("... [truncated]"));
}

QString requestText(ReqMethod method, const QString& url, int tryCount, const std::optional<HeaderMap>& headers,
                    const std::optional<QString>& body)
{
    QStringList shown;
    // Header names are case-insensitive in HTTP, so "authorization" has to be dropped as well.
    if (headers)
        for (const auto& [name, value] : *headers)
            if (name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) != 0)
                shown << name + QStringLiteral(": ") + value;
    QString text = QLatin1Char('[') + QString::fromLatin1(httpVerb(method)) + QStringLiteral("] ") + url
        + QStringLiteral(" tryCount: ") + QString::number(tryCount) + QStringLiteral("\nheaders: {")
        + shown.join(QStringLiteral(", ")) + QLatin1Char('}');
    // Indenting comes before loggedBody, so its cut applies to the indented text. A missing body
    // is shown as empty.
    if (method != ReqMethod::get)
        text += QStringLiteral("\nreq body: ") + loggedBody(prettyBody(body.value_or(QString())));
    return text;
}

QString responseText(const QString& path, const QString& url, int tryCount, const GenericResponse& response)
{
    const QString rule(60, QChar(0x2500));
    // A reply without a status code shows "-" in its place.
    const QString status = response.httpStatusCode ? QString::number(*response.httpStatusCode) : QStringLiteral("-");
    const QString msg = response.msg ? pretty(response.msg->toJson()) : QStringLiteral("null");
    return QChar(0x250C) + rule + QLatin1Char('\n') + QStringLiteral("│ ") + status + QLatin1Char(' ') + url
        + QStringLiteral(" tryCount: ") + QString::number(tryCount) + QStringLiteral(" success: ")
        + (response.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\n│ ret: ")
        + limitRet(path, pretty(response.ret), response.ret) + QStringLiteral("\n│ msg: ") + limitMsg(path, msg)
        + QLatin1Char('\n') + QChar(0x2514) + rule;
}

void request(ReqMethod method, const QString& url, int tryCount, const std::optional<HeaderMap>& headers,
             const std::optional<QString>& body)
{
    // Masking runs over the finished text, so it covers the URL and the headers as well as the
    // body.
    if (lcHttpTrace().isDebugEnabled())
        qCDebug(lcHttpTrace).noquote() << maskSecrets(requestText(method, url, tryCount, headers, body));
}

void response(const QString& path, const QString& url, int tryCount, const GenericResponse& response)
{
    if (lcHttpTrace().isDebugEnabled())
        qCDebug(lcHttpTrace).noquote() << maskSecrets(responseText(path, url, tryCount, response));
}

} // namespace http_trace

} // namespace zarv
