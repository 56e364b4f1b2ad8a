/*
 * Sends one HTTP exchange per call to the terminal program on the loopback address and reduces its
 * result to an ApiResponse. Both post() and get() await the exchange and hand it to read(), which
 * sorts it into no response, unreadable body, success or refusal. Each failure carries a Delivery
 * value, so callers can tell a refused operation from one that may have been carried out.
 */
#include "backend/payment_connectors/terminal_link/api_requester.h"

#include "backend/payment_connectors/terminal_link/log_utils.h"
#include "backend/settings/deployment_settings.h"

#include <QNetworkRequest>

namespace zarv::qir_connect {

ApiResponse ApiResponse::withData(Json data)
{
    ApiResponse out;
    out.success = true;
    out.data = std::move(data);
    return out;
}

ApiResponse ApiResponse::withError(QString message, Delivery delivery)
{
    ApiResponse out;
    out.message = std::move(message);
    out.delivery = delivery;
    return out;
}

QString ApiRequester::connectionFailedMessage()
{
    return QStringLiteral("Холболт амжилтгүй. Та QIR Link програм ажиллаж байгаа эсэхийг шалгана уу.");
}

ApiResponse ApiRequester::read(const HttpExchange& exchange, const char* verb)
{
    // Without a response there is no status to read, so this branch must return before
    // exchange.status is dereferenced below.
    if (!exchange.isResponse()) {
        if (exchange.timedOut) {
            LogUtils::e(QStringLiteral("Connection timeout in %1 request").arg(QLatin1String(verb)));
            return ApiResponse::withError(deviceTimeoutMessage(), Delivery::outcomeUnknown);
        }
        // The reply went over the size limit and was not read, so the operation may have been
        // carried out.
        if (exchange.tooLarge) {
            LogUtils::e(QStringLiteral("Error in %1 request: ").arg(QLatin1String(verb)) + exchange.errorText);
            return ApiResponse::withError(exchange.errorText, Delivery::outcomeUnknown);
        }
        LogUtils::e(QStringLiteral("Connection error in %1 request: ").arg(QLatin1String(verb)) + exchange.errorText);
        return ApiResponse::withError(connectionFailedMessage(), failedExchangeDelivery(exchange));
    }
    const int status = *exchange.status;
    const bool ok = status >= 200 && status <= 299;
    Json reply;
    try {
        // The body is parsed before the status is judged, so an empty body is a parse error even
        // with status 204, which then gives outcomeUnknown.
        reply = Json::parse(exchange.body.constData(), exchange.body.constData() + exchange.body.size());
    } catch (const Json::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        LogUtils::e(QStringLiteral("Error in %1 request: ").arg(QLatin1String(verb)) + error);
        // An approval that cannot be read may still have charged the card.
        return ApiResponse::withError(error, ok ? Delivery::outcomeUnknown : Delivery::answered);
    }
    if (ok)
        return ApiResponse::withData(std::move(reply));
    // The fallback stays unless "message" is a text: a 500 reply of {"message": 5} still gives
    // "Unknown error occurred".
    QString message = QStringLiteral("Unknown error occurred");
    if (reply.is_object() && reply.contains("message") && reply["message"].is_string())
        message = QString::fromStdString(reply["message"].get<std::string>());
    return ApiResponse::withError(message, Delivery::answered);
}

QCoro::Task<ApiResponse> ApiRequester::post(Json body, std::optional<Headers> headers, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(loopbackUrl(DeploymentSettings::current().payments.terminalLinkPort, QStringLiteral("/")));
    // Given headers replace the default instead of adding to it, so a caller that passes its own
    // must include Content-Type.
    for (const auto& [name, value] : headers.value_or(Headers{{"Content-Type", "application/json"}}))
        request.setRawHeader(name, value);
    auto sending = sendExchange(connectorNetwork(), "POST", request, QByteArray::fromStdString(body.dump()), timeout,
                                ReplyLimit::standard);
    const HttpExchange exchange = co_await sending;
    co_return read(exchange, "POST");
}

QCoro::Task<ApiResponse> ApiRequester::get(std::chrono::milliseconds timeout)
{
    QNetworkRequest request(loopbackUrl(DeploymentSettings::current().payments.terminalLinkPort,
                                        QStringLiteral("/ajax/get-status-info")));
    // The absent body is std::nullopt, and the port is looked up anew for each request, as in
    // post().
    auto sending = sendExchange(connectorNetwork(), "GET", request, std::nullopt, timeout, ReplyLimit::standard);
    const HttpExchange exchange = co_await sending;
    co_return read(exchange, "GET");
}

} // namespace zarv::qir_connect
