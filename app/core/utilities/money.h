#pragma once

#include <QString>

namespace zarv {

/// The one tolerance of money comparisons: a "remaining amount" or "fully paid" test allows
/// this much on top of its own threshold, so that 10000 - 9999.99 counts as "at most 0.01".
inline constexpr double kMoneyTolerance = 1e-6;

/// True when |value| is at most `threshold` + kMoneyTolerance. NaN is never almost zero.
bool almostZero(double value, double threshold = 0.0);

/// `value` rounded to `decimals` places (0 to 17), halves away from zero. The half is judged
/// on the exact binary value of `value`: 0.125 (exact) gives 0.13, 2.675 (stored as
/// 2.67499999…) gives 2.67, 1.115 (stored as 1.11499999…) gives 1.11. The result is the
/// double nearest to the rounded decimal. NaN and infinities come back unchanged.
double roundHalfAwayFromZero(double value, int decimals);

enum class DigitGrouping { none, thousands };

/// The decimal text of `value` rounded as roundHalfAwayFromZero does: "-" for a negative
/// result (never for a result that rounds to zero), the integer digits (with "," between
/// groups of three for DigitGrouping::thousands), then "." and exactly `decimals` digits
/// when `decimals` > 0. NaN gives "NaN", infinities "∞" and "-∞".
QString decimalText(double value, int decimals, DigitGrouping grouping = DigitGrouping::none);

} // namespace zarv
