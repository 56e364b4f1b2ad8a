#pragma once

#include "backend/network/http_exchange.h"
#include "backend/payment_connectors/third_party/tpp_response.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace zarv::third_party_payment {

namespace consts {
/// The current local time as "yyyyMMddhhmmss", the hour on the 12-hour clock (01–12, no
/// AM/PM marker): the reference of an IPPOS request.
QString getRefNo();
} // namespace consts

/// The IPPOS bridge, a program on this machine that drives a card terminal over a serial
/// line. One request per operation: a Base64 JSON message in the query of a GET on the
/// loopback address, at the deployment's IPPOS port, bounded by the deployment's IPPOS
/// time-out. Stateless.
class IpposService {
public:
    /// The bound of a connection check (operation "26"): the bridge answers it at once, so a
    /// check that hangs says the bridge is not usable and must not hold the payment for the
    /// minutes a sale may take.
    static constexpr std::chrono::seconds kConnectionCheckTimeout{5};
    static constexpr const char* kConnectionCheckCode = "26";

    /// The amount of the message in hundredths of a tugrik: the amount rounded to the
    /// nearest hundredth (halves away from zero), times 100, as decimal digits; "0" when
    /// it is not above 0. 0.29 → "29".
    static QString formatAmount(double amount);

    /// The 13-key message, all values texts, in the bridge's order.
    static Json createBaseRequest(const QString& amount, const QString& cardEntryMode, const QString& operationCode,
                                  const QString& terminalPort, const QString& reference, const QString& terminalId);

    /// The address of `request`: "/requestToPos/message?data=" and the Base64 of its UTF-8
    /// JSON text (standard alphabet, padded).
    static QUrl requestUrl(const Json& request);

    /// Sends `request` with the single header "Content-Type: application/json", bounded by
    /// kConnectionCheckTimeout for a connection check and by the deployment's IPPOS time-out
    /// otherwise.
    QCoro::Task<HttpExchange> sendRequest(Json request);

    /// The bridge's answer as a result: "PosResult" (a JSON text) with its Base64 JSON
    /// "data" decoded first; "00" → "ok" with the data; another code → that code with the
    /// data and "responseDesc" (or "Unknown error"). An answer that cannot be read →
    /// "ng" with the reason, its outcome unknown. A transport failure → "ng" with its text.
    static TppResponse processResponse(const HttpExchange& response);
};

/// One IPPOS operation: reference now, the message with the formatted amount, the request,
/// its answer. Never fails otherwise than as an "ng" result; a missing terminal id or port
/// sends nothing.
QCoro::Task<TppResponse> handleIpposPayment(QString cardEntryMode, QString operationCode, std::optional<QString> terminalId,
                                           std::optional<QString> terminalPort, double amount);

} // namespace zarv::third_party_payment
