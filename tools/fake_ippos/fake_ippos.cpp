/*
 * Plays the bridge to a card terminal behind a single GET path. answer() decodes the "data"
 * parameter with messageOf(), checks its shape with formatErrorOf(), and only then picks a reply
 * from the operation code and the outcome set on the object. It also keeps the last format error
 * and a running trace number, while messages() decodes the recorded requests anew on each call.
 */
#include "fake_ippos.h"

#include <QUrlQuery>

namespace zarv::fake {

namespace {

// The order matters: formatErrorOf() compares a message with this list position by position.
const char* const kKeys[] = {"requestID",     "portNo", "timeout", "terminalID",     "amount",        "currencyCode", "operationCode",
                             "bandWidth",     "cMode",  "cMode2",  "additionalData", "cardEntryMode", "fileData"};

/// The bridge's answer: {"PosResult": <the result as JSON text>}.
Reply posResult(const char* code, const char* description, const std::optional<FakeIppos::Json>& data)
{
    // The reply is nested: `data` becomes Base64 JSON inside the result, and the result is itself
    // sent as a string, so a client has to parse twice. An empty object still gives a "data"
    // member ("e30="), while nullopt leaves it out.
    FakeIppos::Json result = {{"responseCode", code}, {"responseDesc", description}};
    if (data)
        result["data"] = QByteArray::fromStdString(data->dump()).toBase64().toStdString();
    const FakeIppos::Json body = {{"PosResult", result.dump()}};
    return Reply::json(QByteArray::fromStdString(body.dump()));
}

std::string textOf(const FakeIppos::Json& message, const char* key)
{
    return message.contains(key) && message[key].is_string() ? message[key].get<std::string>() : std::string();
}

} // namespace

FakeIppos::FakeIppos(QObject* parent) : FakeBackoffice(Routes::none, parent)
{
    route("GET", QStringLiteral("/requestToPos/message"), [this](const RecordedRequest& request) { return answer(request); });
}

FakeIppos::Json FakeIppos::messageOf(const RecordedRequest& request)
{
    const QByteArray data = request.query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Json();
    // The last argument turns off exceptions, so bad JSON comes back as a discarded value. That
    // and bad Base64 both end as null, which formatErrorOf() reports as one error.
    Json message = Json::parse(decoded.decoded.constData(), decoded.decoded.constData() + decoded.decoded.size(), nullptr, false);
    return message.is_discarded() ? Json() : message;
}

QString FakeIppos::formatErrorOf(const Json& message)
{
    if (!message.is_object())
        return QStringLiteral("the message is not Base64 JSON");
    // Checking the count first keeps the index below within kKeys.
    if (message.size() != std::size(kKeys))
        return QStringLiteral("the message has %1 keys, not %2").arg(message.size()).arg(std::size(kKeys));
    size_t index = 0;
    for (auto it = message.begin(); it != message.end(); ++it, ++index) {
        if (it.key() != kKeys[index])
            return QStringLiteral("key %1 is \"%2\", not \"%3\"")
                .arg(index + 1)
                .arg(QString::fromStdString(it.key()), QLatin1String(kKeys[index]));
        if (!it->is_string())
            return QStringLiteral("\"%1\" is not a text").arg(QLatin1String(kKeys[index]));
    }
    return QString();
}

QList<FakeIppos::Json> FakeIppos::messages() const
{
    QList<Json> out;
    for (const RecordedRequest& request : requestsTo(QStringLiteral("/requestToPos/message")))
        out.append(messageOf(request));
    return out;
}

Reply FakeIppos::answer(const RecordedRequest& request)
{
    const Json message = messageOf(request);
    // Overwritten by each request, so a well-formed message clears an earlier error.
    m_formatError = formatErrorOf(message);
    if (!m_formatError.isEmpty())
        return posResult(formatErrorCode, "Format error", Json::object());
    // Answered before the trace number moves on and whatever the outcome is set to.
    if (textOf(message, "operationCode") == "26")
        return posResult("00", "Connected", Json{{"status", "connected"}, {"terminalID", textOf(message, "terminalID")}});

    // Built as QStrings: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    const QString traceText = QStringLiteral("%1").arg(++m_trace, 6, 10, QLatin1Char('0'));
    const std::string trace = traceText.toStdString();
    // All numbers come from the six-digit trace: 42 gives trace "000042", rrn "506200000427" and
    // authCode "B00042", whose mid(1) drops the first digit to keep six characters.
    const Json card = {{"responseCode", "00"},
                       {"rrn", (QStringLiteral("50620") + traceText + u'7').toStdString()},
                       {"authCode", (u'B' + traceText.mid(1)).toStdString()},
                       {"traceNo", trace},
                       {"terminalID", textOf(message, "terminalID")},
                       {"amount", textOf(message, "amount")},
                       {"pan", "5321********9876"}};
    switch (m_outcome) {
    case IpposOutcome::approve: return posResult("00", "Approved", card);
    case IpposOutcome::refuse:
        return posResult(refusalCode, refusalDescription, Json{{"responseCode", refusalCode}, {"traceNo", trace}});
    // Reports approval but leaves the "data" member out, so a client sees a success code without
    // card details.
    case IpposOutcome::noData: return posResult("00", "Approved", std::nullopt);
    }
    return posResult("96", "System malfunction", Json::object());
}

} // namespace zarv::fake
