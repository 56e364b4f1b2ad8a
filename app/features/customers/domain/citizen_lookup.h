#pragma once

// Reading the answers of the citizen registry lookup and of the partner upsert, and the
// register-number rules of the customer dialog. Pure functions, no side effects.

#include <QDate>
#include <QRegularExpression>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {
struct GenericResponse;
}

namespace zarv::CustomerForm {

using Json = nlohmann::ordered_json;

/// "^[А-ЯӨҮа-яөү]{2}\d{8}$": two Cyrillic letters (Ё and ё excluded), eight ASCII digits.
const QRegularExpression& personRegisterRegex();
/// "^\d{7}$": exactly seven ASCII digits.
const QRegularExpression& companyRegisterRegex();
/// The 35 capital letters of the register-number grid, Ё included.
const QStringList& registerLetters();

/// None for none; a text trimmed; any other value as text, trimmed; blank gives none.
std::optional<QString> stringFromDynamic(const Json* value);
/// An object as it is; anything else none.
std::optional<Json> asStringKeyedMap(const Json* value);

/// The citizen ID-card map of a registry answer: the "response" under
/// "WS100101_getCitizenIDCardInfo" (or "ws100101_…") of `root`, of its "response" map or of
/// any map inside that, else under any key naming WS100101 or CitizenIDCard.
std::optional<Json> extractCitizenIdCardResponse(const Json* root);
/// The card's Base64 photo: none for "[omitted]" or blank; a data URL gives the part after
/// its first comma (none when that is blank).
std::optional<QString> extractCitizenImageBase64(const Json* card);
/// The text for a refused lookup: the registry's own "errorMessage" of the first operation
/// of an "xyp_upstream_error", else "error_message_mn", else `fallback`, else
/// "OTP буруу байна. Дахин оролдоно уу".
QString resolveXypErrorText(const Json& reply, const std::optional<QString>& fallback);
/// "Серверийн хариуг уншиж чадсангүй. Дахин оролдоно уу": a registry answer that came but
/// could not be read.
QString unreadableReplyText();
/// Whether a registry answer could not be read: an envelope that was no JSON (msg.code
/// "505"), or a "success" of its result that is not a flag.
bool isUnreadableReply(const GenericResponse& reply);
/// Why the one-time-code request sent no code, or none when it was sent. An unreadable
/// answer gives unreadableReplyText. A failed envelope: its body's "error_message_mn", else
/// its error message, else "OTP илгээхэд алдаа гарлаа". A successful envelope whose result
/// says "success" false (the refusal the back-office sends inside "ret"): the registry's or
/// the back-office's text by resolveXypErrorText, with the result's "message" or its error
/// message, else "OTP илгээхэд алдаа гарлаа", as the fallback.
std::optional<QString> otpRequestRefusalText(const GenericResponse& sent);

/// An ERP relation id: an integer, the first of an [id, name] pair, an object's "id", or a
/// numeric text; none when unreadable.
std::optional<qint64> coerceOdooRelationId(const Json* value);
/// "male", "female", "other" (any case) as they are; other texts through
/// mapCitizenGenderToSelection; none for blank.
std::optional<QString> normalizePartnerGender(const std::optional<QString>& text);
/// "Эрэгтэй", "male", "M", "m" → "male"; "Эмэгтэй", "female", "F", "f" → "female"; else "other".
QString mapCitizenGenderToSelection(const QString& text);
/// The non-blank address parts (province, district, sub-district, street, apartment, door)
/// joined by one space; none when all are blank or `parts` is not a map.
std::optional<QString> formatStructuredAddressLine(const Json* parts);
/// The partner suggestion with every usable entry of the layer's "resolved" map over it.
Json mergeAddressLayer(const Json* addressLayer, const Json* suggestion);
/// A date from an ISO date or date-time (the part before a blank first), then
/// "yyyy/MM/dd", "yyyy-MM-dd" or "dd/MM/yyyy", each strictly.
std::optional<QDate> parseFlexibleDate(const std::optional<QString>& text);

/// The first present of "id", "partner_id", "value" as an integer.
std::optional<qint64> extractPartnerId(const Json& map);
/// `map` when it names a partner id; else the map or plain id under "result" or "ret" (one
/// level further under "ret" or "result"); else `map`.
Json deepExtractPartnerData(const Json& map);

} // namespace zarv::CustomerForm
