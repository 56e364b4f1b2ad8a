#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// How the gift-card replies are read: every field of a programme or a card goes through
/// one of these, so that a value of the wrong kind never fails the reading.
namespace GiftCardValues {
/// An integer stays; a text is parsed as an integer; anything else (a real such as 7.0
/// included) is 0.
qint64 intValue(const nlohmann::ordered_json& json);
/// None for null and false; an integer stays; otherwise the text parsed as an integer,
/// none when it does not parse.
std::optional<qint64> nullableIntValue(const nlohmann::ordered_json& json);
/// A number stays; a text is parsed as a number; anything else is 0.
double numValue(const nlohmann::ordered_json& json);
/// The trimmed text form; "-" for an empty text, "null" and "false".
QString stringValue(const nlohmann::ordered_json& json);
/// The trimmed text form; none for an empty text, "null" and "false".
std::optional<QString> nullableStringValue(const nlohmann::ordered_json& json);
/// True only for the JSON value true.
bool flagValue(const nlohmann::ordered_json& json);
} // namespace GiftCardValues

/// A loyalty gift-card programme of the ERP side.
struct GiftCardProgram {
    qint64 id = 0;
    QString name = QStringLiteral("-");

    ZARV_RECORD(GiftCardProgram)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, 0, "id").readJsonWith(&GiftCardValues::intValue),
            ZARV_FIELD(name, 1, "name").readJsonWith(&GiftCardValues::stringValue),
        };
    }
};

/// One gift card with its holder and remaining value.
struct GiftCardRecord {
    qint64 id = 0;
    QString code = QStringLiteral("-");
    double points = 0;
    qint64 programId = 0;
    QString programName = QStringLiteral("-");
    QString partnerName = QStringLiteral("-");
    bool active = false;
    /// As received, trimmed; none when empty.
    std::optional<QString> expirationDate{};

    ZARV_RECORD(GiftCardRecord)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, 0, "id").readJsonWith(&GiftCardValues::intValue),
            ZARV_FIELD(code, 1, "code").readJsonWith(&GiftCardValues::stringValue),
            ZARV_FIELD(points, 2, "points").readJsonWith(&GiftCardValues::numValue),
            ZARV_FIELD(programId, 3, "program_id").readJsonWith(&GiftCardValues::intValue),
            ZARV_FIELD(programName, 4, "program_name").readJsonWith(&GiftCardValues::stringValue),
            ZARV_FIELD(partnerName, 5, "partner_name").readJsonWith(&GiftCardValues::stringValue),
            ZARV_FIELD(active, 6, "active").readJsonWith(&GiftCardValues::flagValue),
            ZARV_FIELD(expirationDate, 7, "expiration_date").readJsonWith(&GiftCardValues::nullableStringValue),
        };
    }

    /// Whether the expiration date (a date, or a date with a time) lies before now on the
    /// injected clock; a date alone expires at the start of its day; an unreadable date
    /// never expires.
    bool isExpired() const;
    /// The remaining value as money: "12,500.00₮".
    QString formattedPoints() const;
};

} // namespace zarv
