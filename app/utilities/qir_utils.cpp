/*
 * Turns optional amounts, quantities and names into display text; both number formatters choose
 * between zero and two decimals through one shared fraction test.
 */
#include "utilities/qir_utils.h"

#include "utilities/money.h"

#include <cmath>

namespace zarv::QirUtils {

namespace {

bool hasFraction(double value)
{
    // NaN compares unequal even to itself, so without the finite check it would count as having a
    // fraction.
    return std::isfinite(value) && value != std::trunc(value);
}

} // namespace

QString currency(std::optional<double> amount)
{
    const double value = amount.value_or(0.0);
    return decimalText(value, hasFraction(value) ? 2 : 0, DigitGrouping::thousands) + QStringLiteral("₮");
}

QString quantity(std::optional<double> value)
{
    const double v = value.value_or(0.0);
    return decimalText(v, hasFraction(v) ? 2 : 0);
}

QString capitalize(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return QString();
    // The first character may be a surrogate pair; upper-casing it may change its length.
    const qsizetype firstLength = text->at(0).isHighSurrogate() && text->size() > 1 ? 2 : 1;
    // For a one-character text, mid() starts at the end and adds nothing.
    return text->left(firstLength).toUpper() + text->mid(firstLength);
}

} // namespace zarv::QirUtils
