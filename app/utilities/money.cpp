#include "utilities/money.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zarv {

namespace {

constexpr int kMaxDecimals = 17;

constexpr std::array<double, kMaxDecimals + 1> kPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

int clampedDecimals(int decimals)
{
    return decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
}

/// Whether the exact value of `magnitude` (>= 0) lies exactly half-way between two
/// multiples of 10^-decimals, that is whether magnitude * 2 * 10^decimals is an odd integer.
/// magnitude * 2^(decimals+1) is exact; the product with 5^decimals is checked with its
/// exact residual.
bool isExactTie(double magnitude, int decimals)
{
    double fivePower = 1.0;
    for (int i = 0; i < decimals; ++i)
        fivePower *= 5.0;
    const double scaledByTwo = std::ldexp(magnitude, decimals + 1);
    const double product = scaledByTwo * fivePower;
    if (!std::isfinite(product) || std::fma(scaledByTwo, fivePower, -product) != 0.0)
        return false;
    return product == std::floor(product) && std::fmod(product, 2.0) == 1.0;
}

/// The digits of `magnitude` (finite, >= 0) with `decimals` places, as "123.45" without
/// grouping; an exact binary tie at the last place goes away from zero. decimalText hands it
/// values that roundHalfAwayFromZero has rounded already, which print as they are; only a value
/// too large to round can still lie on a tie.
std::string roundedDigits(double magnitude, int decimals)
{
    // Ties to even and ties away differ only on exact ties; lifting an exact tie by one unit
    // in the last place makes the correctly rounded conversion round it up.
    const double source = isExactTie(magnitude, decimals) ? std::nextafter(magnitude, HUGE_VAL) : magnitude;
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), source,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

bool isAllZeros(const std::string& digits)
{
    for (char c : digits) {
        if (c != '0' && c != '.')
            return false;
    }
    return true;
}

QString grouped(const std::string& digits)
{
    const std::size_t point = digits.find('.');
    const std::size_t integerLength = point == std::string::npos ? digits.size() : point;
    QString text;
    text.reserve(int(digits.size() + integerLength / 3));
    for (std::size_t i = 0; i < integerLength; ++i) {
        if (i > 0 && (integerLength - i) % 3 == 0)
            text += QLatin1Char(',');
        text += QLatin1Char(digits[i]);
    }
    if (point != std::string::npos)
        text += QLatin1String(digits.data() + point, qsizetype(digits.size() - point));
    return text;
}

} // namespace

bool almostZero(double value, double threshold)
{
    return std::fabs(value) <= threshold + kMoneyTolerance;
}

double roundHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const double power = kPowersOfTen[std::size_t(clampedDecimals(decimals))];
    const double scaled = value * power;
    // From 2^52 on every double is a whole number at this scale: there is nothing to round,
    // and unscaling would only add an error of its own.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p52)
        return value;
    return std::round(scaled) / power;
}

double roundFixedDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const std::string digits = roundedDigits(std::fabs(value), clampedDecimals(decimals));
    double magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    return value < 0 && magnitude != 0 ? -magnitude : magnitude;
}

QString decimalText(double value, int decimals, DigitGrouping grouping)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    decimals = clampedDecimals(decimals);
    const std::string digits = roundedDigits(std::fabs(roundHalfAwayFromZero(value, decimals)), decimals);
    QString text = grouping == DigitGrouping::thousands ? grouped(digits) : QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    if (value < 0 && !isAllZeros(digits))
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace zarv
