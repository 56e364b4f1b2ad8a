/*
 * Converts loosely typed JSON values into the fields of the gift-card records, and works out the
 * expiry and the money text of a card. The converters reduce a value to its trimmed text where its
 * kind does not already fit, then parse that text, falling back to a default or to none instead of
 * failing. The plain integer and string readers rest on their nullable counterparts and add only
 * the default.
 */
#include "features/gift_cards/domain/gift_card_records.h"

#include "utilities/clock.h"
#include "utilities/date_time.h"
#include "utilities/format.h"

namespace zarv {

ZARV_RECORD_DEFINITIONS(GiftCardProgram)
ZARV_RECORD_DEFINITIONS(GiftCardRecord)

namespace GiftCardValues {
namespace {

/// The value's text form: a text as it is, anything else as JSON (numbers, flags).
QString textOf(const nlohmann::ordered_json& json)
{
    if (json.is_null())
        return {};
    if (json.is_string())
        return QString::fromStdString(json.get<std::string>());
    return QString::fromStdString(json.dump());
}

// The JSON flag false reaches this as the text "false" by way of dump(), so the flag and the word
// are treated alike.
bool meansNothing(const QString& trimmed)
{
    return trimmed.isEmpty() || trimmed == QLatin1String("null") || trimmed == QLatin1String("false");
}

} // namespace

qint64 intValue(const nlohmann::ordered_json& json)
{
    return nullableIntValue(json).value_or(0);
}

std::optional<qint64> nullableIntValue(const nlohmann::ordered_json& json)
{
    // The number 0 does not equal false in this comparison, so it goes on and is read as 0.
    if (json.is_null() || json == false)
        return std::nullopt;
    if (json.is_number_integer())
        return json.get<qint64>();
    bool ok = false;
    // " 42 " gives 42; "7.0", "abc" and the flag true do not parse and give none.
    const qint64 parsed = textOf(json).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

double numValue(const nlohmann::ordered_json& json)
{
    if (json.is_number())
        return json.get<double>();
    bool ok = false;
    const double parsed = textOf(json).trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
}

QString stringValue(const nlohmann::ordered_json& json)
{
    return nullableStringValue(json).value_or(QStringLiteral("-"));
}

std::optional<QString> nullableStringValue(const nlohmann::ordered_json& json)
{
    const QString trimmed = textOf(json).trimmed();
    if (meansNothing(trimmed))
        return std::nullopt;
    // Numbers and true pass as their JSON text: 15 gives "15".
    return trimmed;
}

bool flagValue(const nlohmann::ordered_json& json)
{
    return json.is_boolean() && json.get<bool>();
}

} // namespace GiftCardValues

bool GiftCardRecord::isExpired() const
{
    if (!expirationDate)
        return false;
    const std::optional<DateTime> expires = DateTime::parse(*expirationDate);
    // Compared with the clock at each call, so the answer can change while the record does not.
    return expires && expires->isBefore(Clock::instance().now());
}

QString GiftCardRecord::formattedPoints() const
{
    return Format::formatCurrency(points);
}

} // namespace zarv
