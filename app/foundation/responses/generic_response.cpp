/*
 * Turns a raw backend reply into one result that callers can test, reporting malformed input as a
 * failure instead of throwing. fromResp decodes the bytes, parses them and checks the kinds of
 * "status_code" and "msg" before it fills the result; a reply that fails one of these steps leaves
 * through unreadable. retErrorMessage and messageOr later pick a text from what was stored, and
 * the first can find the backend's error keys because a failed reply is kept whole in ret.
 */
#include "foundation/responses/generic_response.h"

#include "utilities/secret_mask.h"

#include <QDebug>
#include <QStringDecoder>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Gives null for a missing key, but a pointer to a JSON null for a key that is present with null;
// fromResp relies on the difference. The pointer leads into the object and is valid only while
// that object lives unchanged.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void putOptional(Json& json, const char* key, const std::optional<QString>& value)
{
    json[key] = value ? Json(value->toStdString()) : Json(nullptr);
}

/// The reply body as UTF-8; nothing when it is not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString, so hasError has a meaning only
    // after this line. Stateless makes a sequence cut off at the end count as an error.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

/// A reply that cannot be read: the reason and the reply (masked) go to the log; the text
/// the screens show holds nothing of the reply, which may carry a token cut in half.
GenericResponse unreadable(const QString& reason, const QString& reply = QString())
{
    qDebug().noquote() << QStringLiteral("unreadable reply: ") + reason
                              + (reply.isEmpty() ? QString() : QStringLiteral(": ") + loggedBody(reply));
    Msg msg;
    msg.code = QStringLiteral("505");
    msg.body = GenericResponse::unreadableReplyMessage();
    return GenericResponse::failure(QString(), msg);
}

} // namespace

std::optional<QString> Msg::asString(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return text(value->get<std::string>());
    // Non-ASCII characters are kept as they are, and invalid UTF-8 is replaced, where the default
    // handler would throw.
    if (value->is_object() || value->is_array())
        return text(value->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return text(value->dump());
}

Msg Msg::fromJson(const Json& json)
{
    Msg m;
    m.code = asString(member(json, "code"));
    m.level = asString(member(json, "level"));
    m.body = asString(member(json, "body"));
    m.message = asString(member(json, "message"));
    // Only an absent or null "body" takes the message; an empty text stays empty.
    if (!m.body)
        m.body = m.message;
    m.module = asString(member(json, "module"));
    m.formError = asString(member(json, "formError"));
    return m;
}

Json Msg::toJson() const
{
    Json json = Json::object();
    putOptional(json, "code", code);
    putOptional(json, "level", level);
    putOptional(json, "body", body);
    putOptional(json, "message", message);
    putOptional(json, "module", module);
    putOptional(json, "form_error", formError);
    return json;
}

GenericResponse GenericResponse::failure(const QString& body, Msg msg)
{
    GenericResponse r;
    r.success = false;
    r.body = body;
    r.msg = std::move(msg);
    return r;
}

GenericResponse GenericResponse::fromResp(int httpStatus, const QByteArray& bodyBytes, PrintBody printBody)
{
    const std::optional<QString> decoded = decodeUtf8(bodyBytes);
    if (!decoded)
        return unreadable(QStringLiteral("The reply is not UTF-8 text."));
    const QString& body = *decoded;

    Json reply = Json::object();
    // The bare text OK is not JSON, so it skips the parse and counts as an empty object: with
    // status 200 it gives a success with an empty ret.
    if (body != QLatin1String("OK")) {
        // The bytes are valid UTF-8 (checked above): they are read as they came.
        reply = Json::parse(bodyBytes.cbegin(), bodyBytes.cend(), nullptr, false);
        if (reply.is_discarded())
            return unreadable(QStringLiteral("FormatException: the reply is not JSON"), body);
        if (!reply.is_object())
            return unreadable(QStringLiteral("the reply is not a JSON object"), body);
    }
    const Json* statusCode = member(reply, "status_code");
    if (statusCode && !statusCode->is_string() && !statusCode->is_null())
        return unreadable(QStringLiteral("\"status_code\" is not a text"), body);
    const Json* msgJson = member(reply, "msg");
    if (msgJson && !msgJson->is_null() && !msgJson->is_object())
        return unreadable(QStringLiteral("\"msg\" is not an object"), body);

    GenericResponse r;
    r.body = body;
    // A missing "status_code" counts as ok, but one that is null does not: {"status_code": null}
    // with status 200 is a failure.
    const bool statusOk = !statusCode || (statusCode->is_string() && statusCode->get<std::string>() == "ok");
    r.success = httpStatus == 200 && statusOk;
    if (statusCode && statusCode->is_string())
        r.statusCode = text(statusCode->get<std::string>());
    if (msgJson && msgJson->is_object())
        r.msg = Msg::fromJson(*msgJson);
    r.httpStatusCode = httpStatus;
    // PrintBody::yes also takes this path, so even a successful reply then keeps its "ret"
    // wrapped. Moving the reply ends the use of statusCode and msgJson, which point into it.
    if (httpStatus != 200 || printBody == PrintBody::yes || !r.success) {
        qDebug().noquote() << "resp body: " + loggedBody(body);
        r.ret = std::move(reply);
        return r;
    }
    // "ret" is moved out of the reply, not copied: a catalogue page holds hundreds of records.
    if (const auto ret = reply.find("ret"); ret != reply.end() && !ret->is_null()) {
        if (ret->is_array()) {
            r.ret = Json::object();
            r.ret["list"] = std::move(*ret);
        } else if (ret->is_object()) {
            r.ret = std::move(*ret);
        } else if (ret->is_number_integer() || ret->is_string()) {
            r.ret = Json{{"value", *ret}};
        }
    }
    return r;
}

Json GenericResponse::toJson() const
{
    Json json = Json::object();
    json["success"] = success;
    json["http_status_code"] = httpStatusCode ? Json(*httpStatusCode) : Json(nullptr);
    putOptional(json, "status_code", statusCode);
    json["msg"] = msg ? msg->toJson() : Json(nullptr);
    json["body"] = body.toStdString();
    json["ret"] = ret;
    return json;
}

std::optional<QString> GenericResponse::retErrorMessage() const
{
    for (const char* key : {"error_message_mn", "error"}) {
        const std::optional<QString> value = Msg::asString(member(ret, key));
        if (!value)
            continue;
        // A blank value or the text "null" does not end the search: {"error_message_mn": " ",
        // "error": "x"} gives "x".
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty() && trimmed != QLatin1String("null"))
            return trimmed;
    }
    return std::nullopt;
}

QString GenericResponse::unreadableReplyMessage()
{
    return QStringLiteral("Серверийн хариуг уншиж чадсангүй. Дахин оролдоно уу.");
}

QString GenericResponse::messageOr(const QString& fallback) const
{
    // A failure without a reply carries the transport's own text (English), for the log.
    if (msg && msg->code && (*msg->code == QLatin1String("timeout") || *msg->code == QLatin1String("000")))
        return fallback;
    return msg && msg->body && !msg->body->isEmpty() ? *msg->body : fallback;
}

} // namespace zarv
