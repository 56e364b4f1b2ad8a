/*
 * Turns numbers and dates into texts for display and input fields, and reads number texts back
 * into doubles. Number texts get their rounding and grouping from decimalText; formatCurrency
 * builds on formatNum, format on formats, and both input-field functions end in groupedForField
 * once they have dealt with their own limits. Nothing here keeps state, so the functions can be
 * called in any order.
 */
#include "utilities/format.h"

#include "utilities/money.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace zarv {

namespace {

const QChar kNoBreakSpace(0x00A0);

// Pads but does not cut: 5 gives "05", while 123 would stay "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

/// "#,##0.##" with at most two decimals when the value is off its nearest whole number by
/// 0.0001 or more, "#,##0" of that whole number otherwise.
QString groupedForField(double value)
{
    const double nearest = roundHalfAwayFromZero(value, 0);
    if (std::fabs(value - nearest) >= 0.0001) {
        QString text = decimalText(value, 2, DigitGrouping::thousands);
        // The decimal point stops this loop, so zeros of the whole part survive: 1200.004 becomes
        // "1,200.00", then "1,200.", then "1,200".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }
    return decimalText(nearest, 0, DigitGrouping::thousands);
}

} // namespace

namespace Format {

QString formatNum(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("0.00");
    return decimalText(*value, 2, DigitGrouping::thousands);
}

QString formatCurrency(std::optional<double> value)
{
    return formatNum(value) + QStringLiteral("₮");
}

QString formatc(double value)
{
    QString digits = decimalText(value, 0, DigitGrouping::thousands);
    // The sign goes before the no-break space: -1234.5 gives "-", the space, then "1,235".
    if (digits.startsWith(QLatin1Char('-')))
        return QStringLiteral("-") + kNoBreakSpace + digits.mid(1);
    return kNoBreakSpace + digits;
}

double numericStringToDouble(const QString& text)
{
    // Commas go wherever they stand, without a check of the grouping: "1,234.50" and "12,34.50"
    // both read as 1234.5.
    const QString trimmed = QString(text).remove(QLatin1Char(',')).trimmed();
    if (trimmed == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (trimmed == QLatin1String("Infinity") || trimmed == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (trimmed == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    const QByteArray bytes = trimmed.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (begin != end && *begin == '+')
        ++begin;
    // Only plain decimal forms: from_chars alone would also take "inf" and "nan".
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.' || *begin == '-'))
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text must be consumed and fit a double: "12abc" stops early and "1e999" is out of
    // range, so both give 0.
    if (result.ec != std::errc() || result.ptr != end)
        return 0.0;
    return value;
}

QString formats(const std::optional<DateTime>& value)
{
    if (!value)
        return QString();
    const DateTime::Parts p = value->parts();
    return QStringLiteral("%1-%2-%3").arg(p.year, 4, 10, QLatin1Char('0')).arg(twoDigits(p.month), twoDigits(p.day));
}

QString format(const std::optional<DateTime>& value)
{
    if (!value)
        return QString();
    const DateTime::Parts p = value->parts();
    return formats(value) + QStringLiteral(" %1:%2:%3").arg(twoDigits(p.hour), twoDigits(p.minute), twoDigits(p.second));
}

QString monthName(int month)
{
    return QString::number(month) + QStringLiteral("-р сар");
}

QString date(const DateTime& value)
{
    const DateTime::Parts p = value.parts();
    // A default-constructed QLocale follows QLocale::setDefault, or the system locale if none was
    // set.
    const QLocale locale;
    const QString month = locale.monthName(p.month, QLocale::ShortFormat);
    if (locale.language() == QLocale::Mongolian)
        return QStringLiteral("%1 оны %2ын %3").arg(p.year).arg(month).arg(p.day);
    return QStringLiteral("%1 %2, %3").arg(month).arg(p.day).arg(p.year);
}

QString groupedPercentForField(double value)
{
    if (value < 0)
        return QStringLiteral("0");
    if (value > 100)
        return QStringLiteral("100");
    return groupedForField(value);
}

QString groupedAmountForField(double value)
{
    // A tiny positive amount passes this test and shows as "0", not as an empty field: 0.00001 is
    // within 0.0001 of 0.
    if (value <= 0)
        return QString();
    return groupedForField(value);
}

} // namespace Format

namespace NumberUtils {

double roundToDecimals(double value)
{
    // roundHalfAwayFromZero hands NaN and infinities back unchanged, so they are replaced here.
    if (!std::isfinite(value))
        return 0.0;
    return roundHalfAwayFromZero(value, 8);
}

} // namespace NumberUtils

} // namespace zarv
