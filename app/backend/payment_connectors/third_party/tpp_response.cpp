/*
 * Turns back-office JSON replies into TppResponse values and builds such values for outcomes
 * decided locally. The reply helpers treat a key that holds null like a missing key, and
 * fromQirResponse reads replies through them. Of the factories, failure alone changes delivery
 * from its default, and isSuccess looks at statusCode only.
 */
#include "backend/payment_connectors/third_party/tpp_response.h"

namespace zarv::third_party_payment {

QString toString(PaymentProvider provider)
{
    switch (provider) {
    case PaymentProvider::ippos: return QStringLiteral("PaymentProvider.ippos");
    case PaymentProvider::MostMoney: return QStringLiteral("PaymentProvider.MostMoney");
    case PaymentProvider::qpay: return QStringLiteral("PaymentProvider.qpay");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no default
    // case, a compiler can warn about an enumerator that lacks one.
    return QString();
}

QString toString(PaymentAction action)
{
    switch (action) {
    case PaymentAction::create: return QStringLiteral("PaymentAction.create");
    case PaymentAction::check: return QStringLiteral("PaymentAction.check");
    case PaymentAction::cancel: return QStringLiteral("PaymentAction.cancel");
    }
    return QString();
}

QString toString(DevelopmentMode mode)
{
    switch (mode) {
    case DevelopmentMode::DEVELOPMENT: return QStringLiteral("DEVELOPMENT");
    case DevelopmentMode::TESTING: return QStringLiteral("TESTING");
    case DevelopmentMode::PRODUCTION: return QStringLiteral("PRODUCTION");
    }
    return QString();
}

// On a const Json, operator[] with an absent key is undefined, so the functions below index a
// reply only after this has returned true.
bool replyHas(const Json& reply, const char* key)
{
    if (!reply.is_object())
        return false;
    auto it = reply.find(key);
    return it != reply.end() && !it->is_null();
}

QString replyStatus(const Json& reply)
{
    if (!replyHas(reply, "status_code"))
        return QString();
    const Json& code = reply["status_code"];
    // A string is taken without its JSON quotes; other values use their JSON text, so the number
    // 200 gives "200".
    return (code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString::fromStdString(code.dump())).toLower();
}

std::optional<QString> replyMessageBody(const Json& reply)
{
    if (!replyHas(reply, "msg") || !reply["msg"].is_object())
        return std::nullopt;
    const Json& msg = reply["msg"];
    auto body = msg.find("body");
    if (body == msg.end() || !body->is_string())
        return std::nullopt;
    return QString::fromStdString(body->get<std::string>());
}

bool TppResponse::isSuccess() const
{
    return statusCode.toLower() == QLatin1String("ok");
}

// delivery is not written, so the JSON cannot show that an outcome is unknown.
Json TppResponse::toJson() const
{
    Json out = Json::object();
    out["statusCode"] = statusCode.toStdString();
    out["ret"] = ret.value_or(Json());
    out["msg"] = msg ? Json(msg->toStdString()) : Json();
    return out;
}

TppResponse TppResponse::success(Json data, std::optional<QString> message)
{
    TppResponse out;
    out.statusCode = QStringLiteral("ok");
    out.ret = std::move(data);
    out.msg = std::move(message);
    return out;
}

TppResponse TppResponse::error(QString message, QString code, std::optional<Json> data)
{
    TppResponse out;
    out.statusCode = std::move(code);
    out.ret = std::move(data);
    out.msg = std::move(message);
    return out;
}

TppResponse TppResponse::failure(QString message, Delivery delivery)
{
    TppResponse out = error(std::move(message));
    out.delivery = delivery;
    return out;
}

TppResponse TppResponse::fromQirResponse(const Json& reply)
{
    if (!reply.is_object())
        return success(reply, QStringLiteral("Operation completed"));
    // A null "message" counts as absent: {"message": null, "msg": "Done"} gives "Done".
    const char* messageKey = replyHas(reply, "message") ? "message" : replyHas(reply, "msg") ? "msg" : nullptr;
    std::optional<QString> message;
    if (messageKey) {
        const Json& given = reply[messageKey];
        // Tested before get, which throws on a value that is not a string. It also comes before
        // the status is read, so a reply with status "ok" and an object as message still becomes
        // "ng".
        if (!given.is_string())
            return error(QStringLiteral("Error parsing response: the message is %1, not a text")
                             .arg(QString::fromLatin1(given.type_name())),
                         QStringLiteral("ng"), reply);
        message = QString::fromStdString(given.get<std::string>());
    }
    TppResponse out;
    out.statusCode = replyHas(reply, "status_code") ? replyStatus(reply) : QStringLiteral("ng");
    // For example, {"status_code": "OK", "message": "Paid"} gives status "ok", message "Paid" and
    // the whole map as data.
    out.ret = replyHas(reply, "data") ? reply["data"] : reply;
    out.msg = std::move(message);
    return out;
}

} // namespace zarv::third_party_payment
