/*
 * Fixes the rules for rounding money and writing it as text. roundHalfAwayFromZero scales by a
 * power of ten, rounds and divides back, while roundFixedDecimals judges the half on the stored
 * value itself, so the two can differ by one unit in the last decimal. decimalText must follow the
 * first rule, which the last test checks on many values next to a half. almostZero covers
 * comparisons that have to tolerate floating-point residue.
 */
#include "utilities/money.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

using namespace zarv;

namespace {

// Serves both rounding tests, which expect different results for some inputs: 2.675 gives 2.68 in
// one and 2.67 in the other.
struct RoundCase {
    const char* name;
    double value;
    int decimals;
    double expected;
};

} // namespace

TEST(Money, RoundHalfAwayFromZeroScalesRoundsAndUnscales)
{
    // The scaled product decides: 1.005 times 100 falls just under 100.5 and gives 1.0, while
    // 2.675 times 100 is 267.5 and gives 2.68. For 0.49999999999999994, adding 0.5 and cutting off
    // would wrongly yield 1, because that sum rounds up to 1.0.
    const RoundCase cases[] = {
        {"exact half goes up", 0.125, 2, 0.13},
        {"exact negative half goes down", -0.125, 2, -0.13},
        {"1.115 scales onto the half", 1.115, 2, 1.12},
        {"negative 1.115 goes away from zero", -1.115, 2, -1.12},
        {"2.675 scales onto the half", 2.675, 2, 2.68},
        {"1.005 scales below the half", 1.005, 2, 1.0},
        {"999.995 goes up into a new thousand", 999.995, 2, 1000.0},
        {"0.005 goes up", 0.005, 2, 0.01},
        {"whole half", 2.5, 0, 3.0},
        {"negative whole half", -2.5, 0, -3.0},
        {"just below the half", 0.49999999999999994, 0, 0.0},
        {"carry into the integer part", 0.999, 2, 1.0},
        {"eight decimals", 0.1 + 0.2, 8, 0.3},
        {"eight decimals, exact half (2^-9)", 0.001953125, 8, 0.00195313},
        {"eight decimals, scaled onto the half", 1.000000005, 8, 1.00000001},
        {"no decimals of a big amount", 123456789.5, 0, 123456790.0},
        {"refund halves", -10.005, 2, -10.01},
        {"an amount of a trillion keeps its value", 1e12, 8, 1e12},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because the last step divides two whole numbers: 268 / 100 gives
        // the double nearest to 2.68, the same one as the literal.
        EXPECT_EQ(roundHalfAwayFromZero(c.value, c.decimals), c.expected);
    }
}

TEST(Money, RoundKeepsWhatCannotBeRounded)
{
    EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(roundHalfAwayFromZero(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
    // Doubles of this size have no fractional part, so the value must come back unchanged, without
    // an error from scaling and dividing.
    EXPECT_EQ(roundHalfAwayFromZero(1e300, 2), 1e300);
}

TEST(Money, RoundFixedDecimalsJudgesTheHalfOnTheExactValue)
{
    // The stored double counts, not the decimal that was typed: 2.675 is held as about
    // 2.6749999999999998 and goes down to 2.67. 0.125 is exact in binary, so it is a true half and
    // goes up.
    const RoundCase cases[] = {
        {"1.005 lies below the half", 1.005, 2, 1.0},
        {"2.675 lies below the half", 2.675, 2, 2.67},
        {"exact half goes away from zero", 0.125, 2, 0.13},
        {"exact negative half goes away from zero", -0.125, 2, -0.13},
        {"1.115 lies below the half too", 1.115, 2, 1.11},
        {"a third", 100.0 / 3.0, 2, 33.33},
        {"carry into a new thousand", 999.996, 2, 1000.0},
        {"45.4545… of 50 / 1.1", 50 / 1.1, 2, 45.45},
        {"a small negative rounds to zero", -0.001, 2, 0.0},
        {"no decimals", 2.5, 0, 3.0},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundFixedDecimals(c.value, c.decimals), c.expected);
    }
    // 0.0 and -0.0 compare equal, so the table cannot tell them apart; the sign bit has to be
    // checked separately.
    EXPECT_FALSE(std::signbit(roundFixedDecimals(-0.001, 2)));
    EXPECT_TRUE(std::isnan(roundFixedDecimals(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(roundFixedDecimals(-std::numeric_limits<double>::infinity(), 2), -std::numeric_limits<double>::infinity());
}

TEST(Money, DecimalTextRoundsGroupsAndSigns)
{
    struct Case {
        const char* name;
        double value;
        int decimals;
        DigitGrouping grouping;
        const char* text;
    };
    // Sign and groups are settled after rounding: -0.001 becomes "0.00" without a minus, and
    // 999999.999 becomes "1,000,000.00" with a second comma.
    const Case cases[] = {
        {"grouped", 1234567.891, 2, DigitGrouping::thousands, "1,234,567.89"},
        {"plain", 1234567.891, 2, DigitGrouping::none, "1234567.89"},
        {"short integer part", 999.0, 2, DigitGrouping::thousands, "999.00"},
        {"carry adds a group", 999999.999, 2, DigitGrouping::thousands, "1,000,000.00"},
        {"999999.995 scales onto the half", 999999.995, 2, DigitGrouping::thousands, "1,000,000.00"},
        {"2.675 as the amounts round it", 2.675, 2, DigitGrouping::none, "2.68"},
        {"negative half", -1.115, 2, DigitGrouping::none, "-1.12"},
        {"negative", -1234.5, 2, DigitGrouping::thousands, "-1,234.50"},
        {"negative that rounds to zero has no sign", -0.001, 2, DigitGrouping::thousands, "0.00"},
        {"no decimals", 1234.5, 0, DigitGrouping::thousands, "1,235"},
        {"exact tie in text", 0.125, 2, DigitGrouping::none, "0.13"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 2, DigitGrouping::none, "NaN"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 2, DigitGrouping::none, "-∞"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decimalText(c.value, c.decimals, c.grouping).toStdString(), c.text);
    }
}

TEST(Money, AlmostZeroAllowsTheToleranceOnTopOfTheThreshold)
{
    // The default tolerance lies between these probes: 1e-7 of either sign counts as zero and 1e-5
    // does not.
    EXPECT_TRUE(almostZero(0.0));
    EXPECT_TRUE(almostZero(1e-7));
    EXPECT_TRUE(almostZero(-1e-7));
    EXPECT_FALSE(almostZero(1e-5));
    // 10000 - 9999.99 is 0.010000000000218279: "at most 0.01" must hold.
    EXPECT_TRUE(almostZero(10000 - 9999.99, 0.01));
    // This exceeds the threshold by 0.0001, more than the tolerance covers.
    EXPECT_FALSE(almostZero(0.0101, 0.01));
    EXPECT_FALSE(almostZero(std::numeric_limits<double>::quiet_NaN()));
}

TEST(Money, TextAndNumberAgreeNearEveryHalf)
{
    // A receipt prints what the cart computed: near every decimal half-way point the text
    // reads back as the rounded number, and that number is the nearer (or, on the half, the
    // outer) neighbour of the scaled value.
    std::mt19937_64 random(20240305);
    // The seed is fixed, so a failing probe comes back on the next run. Another standard library
    // may map the same random bits to other numbers.
    std::uniform_int_distribution<std::int64_t> units(-100000000, 100000000);
    for (int decimals = 0; decimals <= 8; ++decimals) {
        const double power = std::pow(10.0, decimals);
        for (int i = 0; i < 2000; ++i) {
            // With units 267 and two decimals this is 267.5 / 100, or 2.675.
            const double half = (double(units(random)) + 0.5) / power;
            const double below = std::nextafter(half, -HUGE_VAL);
            // The division above is itself rounded, so scaling back may land on either side of the
            // half. The two doubles just below and the one just above are therefore probed too.
            for (double probe : {half, below, std::nextafter(below, -HUGE_VAL), std::nextafter(half, HUGE_VAL)}) {
                SCOPED_TRACE(testing::Message() << std::setprecision(17) << probe << " at " << decimals);
                const double rounded = roundHalfAwayFromZero(probe, decimals);
                ASSERT_EQ(decimalText(probe, decimals).toDouble(), rounded);
                const double scaled = probe * power;
                const double whole = std::round(scaled);
                ASSERT_LE(std::fabs(whole - scaled), 0.5);
                if (std::fabs(whole - scaled) == 0.5) {
                    // The magnitude is compared, so the check holds for negative probes: -267.5
                    // must go to -268.
                    ASSERT_GT(std::fabs(whole), std::fabs(scaled)) << "a half goes away from zero";
                }
                ASSERT_EQ(rounded, whole / power);
            }
        }
    }
}
