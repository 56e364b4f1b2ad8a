/*
 * Carries one operation to the IPPOS card terminal bridge and turns its answer into a payment
 * result. handleIpposPayment is the whole path: it takes a reference, refuses a missing terminal
 * id or port, builds the message, sends it as a loopback GET and hands the exchange to
 * processResponse. The answer is nested, a JSON text inside JSON with Base64 JSON inside that, and
 * readAnswer peels those layers one by one, stopping at the first that does not fit. Delivery
 * tells the caller what is known after a failure: not sent, or outcome unknown.
 */
#include "backend/payment_connectors/third_party/ippos_service.h"

#include "backend/network/connector_exchange.h"
#include "backend/settings/deployment_settings.h"
#include "utilities/clock.h"
#include "utilities/money.h"
#include "utilities/result.h"

#include <QNetworkRequest>

#include <cmath>

namespace zarv::third_party_payment {

namespace {

/// The JSON object of `bytes`; the reason when it is not one.
Result<Json, QString> objectOf(const QByteArray& bytes, const QString& what)
{
    // With exceptions switched off, malformed input gives a discarded value instead of a throw, so
    // bad bytes from the bridge end as an ordinary failure with a reason.
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded())
        return failure(what + QStringLiteral(" is not JSON"));
    if (!parsed.is_object())
        return failure(what + QStringLiteral(" is not a JSON object"));
    return parsed;
}

/// The text under `key` of `object`.
Result<QString, QString> textOf(const Json& object, const char* key, const QString& what)
{
    auto it = object.find(key);
    // A JSON null counts as a missing key; any other type that is not a string gets its own
    // message below.
    if (it == object.end() || it->is_null())
        return failure(what + QStringLiteral(" has no \"%1\"").arg(QLatin1String(key)));
    if (!it->is_string())
        return failure(what + QStringLiteral(" \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Unlike textOf, this gives no reason: a missing key, a null and a value of another type all come
// back as none. A "responseCode" sent as a number is therefore treated like no code at all.
std::optional<QString> optionalText(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

/// The bridge's answer read through to its data: the result object and the decoded data.
Result<std::pair<Json, Json>, QString> readAnswer(const QByteArray& body)
{
    // Each step names the layer it reads, so the error text shows how far the answer could be
    // followed.
    auto answer = objectOf(body, QStringLiteral("The IPPOS answer"));
    if (!answer)
        return failure(answer.error());
    auto posResultText = textOf(*answer, "PosResult", QStringLiteral("The IPPOS answer"));
    if (!posResultText)
        return failure(posResultText.error());
    auto posResult = objectOf(posResultText->toUtf8(), QStringLiteral("PosResult"));
    if (!posResult)
        return failure(posResult.error());
    auto dataText = textOf(*posResult, "data", QStringLiteral("PosResult"));
    if (!dataText)
        return failure(dataText.error());
    // Without the abort flag Qt skips invalid characters and decodes the rest; with it, damaged
    // data is reported here and not as a confusing JSON error one step later.
    const auto decoded =
        QByteArray::fromBase64Encoding(dataText->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(QStringLiteral("PosResult \"data\" is not Base64"));
    auto data = objectOf(*decoded, QStringLiteral("PosResult \"data\""));
    if (!data)
        return failure(data.error());
    return std::pair<Json, Json>{std::move(posResult).value(), std::move(data).value()};
}

} // namespace

namespace consts {

// Each field is padded with zeros to a fixed width, so the text always has 14 digits for a
// four-digit year. A time of 15:04:09 ends in "030409", and 00:04:09 ends in "120409".
QString getRefNo()
{
    const DateTime::Parts now = Clock::instance().now().toLocal().parts();
    // The remainder is 0 at both midnight and noon, and both must read as 12; 13 gives 1 and 23
    // gives 11.
    const int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
    return QStringLiteral("%1%2%3%4%5%6")
        .arg(now.year, 4, 10, QLatin1Char('0'))
        .arg(now.month, 2, 10, QLatin1Char('0'))
        .arg(now.day, 2, 10, QLatin1Char('0'))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(now.minute, 2, 10, QLatin1Char('0'))
        .arg(now.second, 2, 10, QLatin1Char('0'));
}

} // namespace consts

// llround matters even after the first rounding: 0.29 stays 0.29, its product with 100 is still
// 28.999…, and a plain cast to an integer would cut that to 28. An amount of 0.004 rounds to 0 and
// gives "0".
QString IpposService::formatAmount(double amount)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives "0" and
    // never reaches llround.
    if (!(amount > 0))
        return QStringLiteral("0");
    // Rounded to the hundredth first, so that a product just below a whole number of
    // hundredths (0.29 × 100 = 28.999…) does not charge a hundredth less than the sale.
    return QString::number(std::llround(roundHalfAwayFromZero(amount, 2) * 100.0));
}

// Only assembles the message and checks nothing: the amount must already be the digits from
// formatAmount, and the caller must have made sure of the terminal id and port.
Json IpposService::createBaseRequest(const QString& amount, const QString& cardEntryMode, const QString& operationCode,
                                     const QString& terminalPort, const QString& reference, const QString& terminalId)
{
    Json request = Json::object();
    request["requestID"] = reference.toStdString();
    request["portNo"] = terminalPort.toStdString();
    request["timeout"] = "540000";
    request["terminalID"] = terminalId.toStdString();
    request["amount"] = amount.toStdString();
    request["currencyCode"] = "496";
    request["operationCode"] = operationCode.toStdString();
    request["bandWidth"] = "115200";
    request["cMode"] = "";
    request["cMode2"] = "";
    request["additionalData"] = "";
    request["cardEntryMode"] = cardEntryMode.toStdString();
    request["fileData"] = "";
    return request;
}

QUrl IpposService::requestUrl(const Json& request)
{
    // Base64 has no character that needs escaping in a query.
    const QByteArray encoded = QByteArray::fromStdString(request.dump()).toBase64();
    return loopbackUrl(DeploymentSettings::current().payments.ipposPort,
                       QStringLiteral("/requestToPos/message?data=") + QString::fromLatin1(encoded));
}

// The request is taken by value so that the coroutine owns it for as long as it is suspended. It
// must be a JSON object, because value() below throws on any other type.
QCoro::Task<HttpExchange> IpposService::sendRequest(Json request)
{
    QNetworkRequest http(requestUrl(request));
    http.setRawHeader("Content-Type", "application/json");
    // A request without "operationCode" yields a JSON null here, which equals no text, so it gets
    // the long bound of an ordinary operation.
    const bool check = request.value("operationCode", Json()) == kConnectionCheckCode;
    const std::chrono::milliseconds bound =
        check ? std::chrono::milliseconds(kConnectionCheckTimeout) : DeploymentSettings::current().payments.ipposTimeout;
    auto sending = sendExchange(connectorNetwork(), "GET", http, std::nullopt, bound, ReplyLimit::standard);
    HttpExchange exchange = co_await sending;
    co_return exchange;
}

TppResponse IpposService::processResponse(const HttpExchange& response)
{
    // The transport is judged first, since without a response there is no body to read;
    // failedExchangeDelivery derives from the exchange what is known about its delivery.
    if (!response.isResponse())
        return TppResponse::failure(response.errorText, failedExchangeDelivery(response));
    // The status is not looked at: the bridge's answer is in the body.
    auto answer = readAnswer(response.body);
    // The bridge did answer, so the terminal may already have acted on the request. The outcome is
    // therefore reported as unknown, not as unsent.
    if (!answer)
        return TppResponse::failure(answer.error(), Delivery::outcomeUnknown);
    // These are references into the answer, so moving the data out below empties it there; nothing
    // reads it afterwards.
    auto& [posResult, data] = answer.value();
    const std::optional<QString> code = optionalText(posResult, "responseCode");
    // An empty optional never equals a value, so an answer without a readable code falls through
    // to the error with the code "ng". Only the exact text "00" is a success; "0" is not.
    if (code == QLatin1String("00"))
        return TppResponse::success(std::move(data));
    return TppResponse::error(optionalText(posResult, "responseDesc").value_or(QStringLiteral("Unknown error")),
                              code.value_or(QStringLiteral("ng")), std::move(data));
}

QCoro::Task<TppResponse> handleIpposPayment(QString cardEntryMode, QString operationCode, std::optional<QString> terminalId,
                                           std::optional<QString> terminalPort, double amount)
{
    const QString reference = consts::getRefNo();
    // validationError demands the terminal id and port only for a create, so for other actions
    // these two checks are the ones that stop an incomplete request before anything is sent.
    if (!terminalId || terminalId->isEmpty())
        co_return TppResponse::failure(QStringLiteral("Terminal ID is required for IPPOS"), Delivery::notSent);
    if (!terminalPort || terminalPort->isEmpty())
        co_return TppResponse::failure(QStringLiteral("Terminal Port is required for IPPOS"), Delivery::notSent);
    // sendRequest is a member coroutine, so the service has to outlive it; as a local of this
    // coroutine it stays alive across the await.
    IpposService service;
    const Json request = IpposService::createBaseRequest(IpposService::formatAmount(amount), cardEntryMode, operationCode,
                                                         *terminalPort, reference, *terminalId);
    auto sending = service.sendRequest(request);
    const HttpExchange exchange = co_await sending;
    co_return IpposService::processResponse(exchange);
}

} // namespace zarv::third_party_payment
