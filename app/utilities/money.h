#pragma once

#include <QString>

namespace zarv {

/// The one tolerance of money comparisons: a "remaining amount" or "fully paid" test allows
/// this much on top of its own threshold, so that 10000 - 9999.99 counts as "at most 0.01".
inline constexpr double kMoneyTolerance = 1e-6;

/// True when |value| is at most `threshold` + kMoneyTolerance. NaN is never almost zero.
bool almostZero(double value, double threshold = 0.0);

/// `value` rounded to `decimals` places (0 to 17) as the amounts of the system are rounded
/// everywhere: scaled by 10^decimals, rounded to the nearest whole number with halves away
/// from zero, and scaled back (std::round(value * 10^d) / 10^d). The half is judged on the
/// scaled product: 1.115 gives 1.12 and 2.675 gives 2.68 (their products are 111.5 and 267.5),
/// 1.000000005 to 8 places gives 1.00000001, -1.115 gives -1.12, while 1.005 gives 1.0 (its
/// product is 100.49999999999999). A value too large to have digits at that place, NaN and
/// the infinities come back unchanged.
double roundHalfAwayFromZero(double value, int decimals);

/// `value` rounded to `decimals` places (0 to 17) on its exact binary value, as its fixed
/// decimal text shows it: the nearest multiple of 10^-decimals, an exact half away from zero,
/// read back as a number. Unlike roundHalfAwayFromZero the half is judged on the value
/// itself, not on a scaled product: 1.005 gives 1.0 and 2.675 gives 2.67 (both lie just
/// below the half), 0.125 gives 0.13 and -0.125 gives -0.13 (exact halves). NaN and the
/// infinities come back unchanged.
double roundFixedDecimals(double value, int decimals);

enum class DigitGrouping { none, thousands };

/// The decimal text of `value` rounded as roundHalfAwayFromZero does: "-" for a negative
/// result (never for a result that rounds to zero), the integer digits (with "," between
/// groups of three for DigitGrouping::thousands), then "." and exactly `decimals` digits
/// when `decimals` > 0. NaN gives "NaN", infinities "∞" and "-∞".
QString decimalText(double value, int decimals, DigitGrouping grouping = DigitGrouping::none);

} // namespace zarv
