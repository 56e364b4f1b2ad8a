#pragma once

#include "utilities/date_time.h"

#include <QString>

#include <optional>

namespace zarv {

/// Money, number and date texts shared by screens, receipts and reports. Numbers are
/// rounded to the decimals shown as every amount is (scaled, halves away from zero,
/// unscaled: utilities/money.h); "." is the decimal point and "," the grouping separator.
namespace Format {

/// "0.00" for none; otherwise groups of three digits separated by ",", at least one integer
/// digit, exactly two decimals, a leading "-" for negative numbers (1234 → "1,234.00",
/// 999.995 → "1,000.00", 2.675 → "2.68").
QString formatNum(std::optional<double> value);
/// "0.00₮" for none; otherwise formatNum followed directly by "₮".
QString formatCurrency(std::optional<double> value);
/// The Mongolian currency form without decimals and with an empty symbol: a no-break space
/// (U+00A0) and the whole number grouped by "," (1234.5 → "\u00A01,235"). Callers append "₮".
QString formatc(double value);
/// Every "," removed, the rest read as a decimal number (white space around it, an exponent,
/// "NaN" and "Infinity" accepted); 0 when it does not read.
double numericStringToDouble(const QString& text);
/// "" for none; otherwise "yyyy-MM-dd" in the value's own zone.
QString formats(const std::optional<DateTime>& value);
/// "" for none; otherwise "yyyy-MM-dd HH:mm:ss" (24-hour clock) in the value's own zone.
QString format(const std::optional<DateTime>& value);
/// Year, abbreviated month and day in the default locale: in Mongolian "2024 оны 3-р сарын 5",
/// in other locales "Mar 5, 2024".
QString date(const DateTime& value);
/// The month as the pickers name it: 3 → "3-р сар".
QString monthName(int month);
/// The text of a percentage input field: "0" below 0, "100" above 100; otherwise up to two
/// decimals without trailing zeros when the value is 0.0001 or more away from its nearest
/// whole number (12.5 → "12.5", 33.333 → "33.33"), else that whole number (12.00004 → "12").
QString groupedPercentForField(double value);
/// The text of an amount input field: "" for 0 or less; otherwise as groupedPercentForField
/// without the upper bound (1234567 → "1,234,567", 1234.5 → "1,234.5").
QString groupedAmountForField(double value);

} // namespace Format

namespace NumberUtils {

/// `value` rounded to 8 decimal places as roundHalfAwayFromZero rounds (times 10^8, halves
/// away from zero, divided by 10^8); NaN and infinities give 0. Used on line taxes,
/// discounts, totals and upload amounts (0.1 + 0.2 → 0.3, 1.000000005 → 1.00000001).
double roundToDecimals(double value);

} // namespace NumberUtils

} // namespace zarv
