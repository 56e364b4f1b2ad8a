#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// The message inside a backend reply. `body` is the text screens show; `code` carries the
/// pipeline's own failure codes ("timeout", "000", "505").
struct Msg {
    std::optional<QString> code;
    std::optional<QString> level;
    std::optional<QString> body;
    std::optional<QString> message;
    std::optional<QString> module;
    std::optional<QString> formError;

    /// Reads each field with `asString`; "body" falls back to "message"; the form errors
    /// are read from "formError".
    static Msg fromJson(const nlohmann::ordered_json& json);
    /// Keys "code", "level", "body", "message", "module", "form_error", in this order.
    nlohmann::ordered_json toJson() const;
    /// Absent or null → absent; a text → itself; an object or list → its JSON text;
    /// numbers and flags → their plain text ("5", "true").
    static std::optional<QString> asString(const nlohmann::ordered_json* value);

    static Msg withBody(const QString& body)
    {
        Msg m;
        m.body = body;
        return m;
    }
    bool operator==(const Msg&) const = default;
};

/// The result of every backend call: whether it succeeded, the payload and the message.
/// Built from a reply by fromResp, or by the HTTP pipeline where no usable reply exists.
struct GenericResponse {
    bool success = false;
    QString body;
    std::optional<int> httpStatusCode;
    std::optional<QString> statusCode;
    std::optional<Msg> msg;
    /// The payload: the unwrapped "ret" of a successful reply ({"list": …} for a list,
    /// {"value": …} for an integer or a text), or the whole reply of a failed one.
    nlohmann::ordered_json ret = nlohmann::ordered_json::object();

    enum class PrintBody { no, yes };
    /// Turns one HTTP reply into an envelope; never throws. An unreadable reply gives a
    /// failure with msg.code "505" and unreadableReplyMessage() as msg.body; the reason and
    /// the reply, masked, go to the log.
    static GenericResponse fromResp(int httpStatus, const QByteArray& bodyBytes, PrintBody printBody = PrintBody::no);
    /// A failure without a reply (offline, time-out, transport error).
    static GenericResponse failure(const QString& body, Msg msg);

    /// Keys "success", "http_status_code", "status_code", "msg", "body", "ret", in this order.
    nlohmann::ordered_json toJson() const;
    /// The backend's own error text: "error_message_mn", else "error", of `ret`, when it
    /// is not blank and not "null".
    std::optional<QString> retErrorMessage() const;
    /// The text to show for a failure: msg.body when present, else `fallback`; `fallback`
    /// also for a failure without a reply (msg.code "timeout" or "000"), whose body is the
    /// transport's text.
    QString messageOr(const QString& fallback) const;
    /// "Серверийн хариуг уншиж чадсангүй. Дахин оролдоно уу.": the body of a reply that
    /// cannot be read.
    static QString unreadableReplyMessage();
};

} // namespace zarv
