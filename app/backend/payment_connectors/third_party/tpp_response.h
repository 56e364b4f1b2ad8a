#pragma once

#include "backend/network/connector_exchange.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv::third_party_payment {

using Json = nlohmann::ordered_json;

/// The channel of a payment provider call.
enum class PaymentProvider { ippos, MostMoney, qpay };
/// "PaymentProvider.ippos", "PaymentProvider.MostMoney", "PaymentProvider.qpay".
QString toString(PaymentProvider provider);

/// What a payment provider call does.
enum class PaymentAction { create, check, cancel };
/// "PaymentAction.create", "PaymentAction.check", "PaymentAction.cancel".
QString toString(PaymentAction action);

/// The environment of the payment package, which chooses the QR services' base address.
/// Distinct from the application's own environment.
enum class DevelopmentMode { DEVELOPMENT, TESTING, PRODUCTION };
/// "DEVELOPMENT", "TESTING", "PRODUCTION": also the keys of the deployment's addresses.
QString toString(DevelopmentMode mode);

/// The result of every payment provider call. Failures are values: a refusal by a service
/// or the IPPOS bridge, a request refused before it was sent, a transport or HTTP failure,
/// each with status "ng" (or the bridge's own response code) and a message for the cashier.
struct TppResponse {
    /// "ok" on success; otherwise "ng" or the IPPOS bridge's response code.
    QString statusCode{};
    /// The service's data (a map as a rule).
    std::optional<Json> ret{};
    /// The service's or the package's message.
    std::optional<QString> msg{};
    /// Whether the request reached the service and its answer was read; outcomeUnknown
    /// means the service may have carried the request out although the result is "ng".
    Delivery delivery = Delivery::answered;

    /// The status, lower-cased, is "ok".
    bool isSuccess() const;
    bool outcomeUnknown() const { return delivery == Delivery::outcomeUnknown; }
    /// {"statusCode", "ret", "msg"}; absent values are null.
    Json toJson() const;

    static TppResponse success(Json data, std::optional<QString> message = std::nullopt);
    static TppResponse error(QString message, QString code = QStringLiteral("ng"), std::optional<Json> data = std::nullopt);
    /// An "ng" result with `message` whose request met `delivery` (not sent, or lost).
    static TppResponse failure(QString message, Delivery delivery);

    /// A back-office reply as a result. A reply that is not a map: success with the reply
    /// as data and "Operation completed". A map: status = its "status_code" lower-cased
    /// ("ng" when absent), data = its "data" (the whole reply when absent), message = its
    /// "message", else its "msg"; when that is not a text (the back-office's message
    /// object, for one): an error "Error parsing response: …" with the reply as data.
    static TppResponse fromQirResponse(const Json& reply);

    bool operator==(const TppResponse&) const = default;
};

/// The text of the reply's "status_code", lower-cased; empty when it has none.
QString replyStatus(const Json& reply);
/// The reply's "msg" "body" when it is a text.
std::optional<QString> replyMessageBody(const Json& reply);
/// The reply has `key` with a value other than null.
bool replyHas(const Json& reply, const char* key);

} // namespace zarv::third_party_payment
