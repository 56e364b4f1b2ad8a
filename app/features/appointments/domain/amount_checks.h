#pragma once

#include "utilities/money.h"

namespace zarv::AmountCheck {

// The threshold comparisons of the appointment amounts, with the money tolerance on top so
// that a difference that is exactly the threshold in decimals (100 − 99.99) is judged as
// the decimals say.

/// `value` ≤ `threshold`.
inline bool notAbove(double value, double threshold)
{
    return value <= threshold || almostZero(value - threshold);
}

/// `value` > `threshold`.
inline bool above(double value, double threshold)
{
    return !notAbove(value, threshold);
}

/// `value` < `threshold`.
inline bool below(double value, double threshold)
{
    return value < threshold && !almostZero(threshold - value);
}

} // namespace zarv::AmountCheck
