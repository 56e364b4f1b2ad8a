/*
 * Checks money rounding, decimal text and the near-zero test on doubles. Rounding goes by the
 * exact binary value, so an amount that looks like a half in decimal may be stored just below or
 * above it. Hand-picked cases come first; then a slow reference that works on the decimal digits
 * is compared with both the rounding and the text on random values around half-way points.
 */
#include "core/utilities/money.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

using namespace zarv;

namespace {

struct RoundCase {
    const char* name;
    double value;
    int decimals;
    double expected;
};

} // namespace

TEST(Money, RoundHalfAwayFromZeroJudgesTheExactBinaryValue)
{
    const RoundCase cases[] = {
        {"exact half goes up", 0.125, 2, 0.13},
        {"exact negative half goes down", -0.125, 2, -0.13},
        {"2.675 is stored below the half", 2.675, 2, 2.67},
        {"1.115 is stored below the half although x*100 rounds to 111.5", 1.115, 2, 1.11},
        {"1.005 is stored below the half", 1.005, 2, 1.0},
        {"999.995 is stored above the half", 999.995, 2, 1000.0},
        {"0.005 is stored above the half", 0.005, 2, 0.01},
        {"whole half", 2.5, 0, 3.0},
        {"negative whole half", -2.5, 0, -3.0},
        {"just below the half", 0.49999999999999994, 0, 0.0},
        {"carry into the integer part", 0.999, 2, 1.0},
        {"eight decimals", 0.1 + 0.2, 8, 0.3},
        {"eight decimals, exact half (2^-9)", 0.001953125, 8, 0.00195313},
        {"eight decimals, stored below the half although x*1e8 rounds to it", 1.000000005, 8, 1.0},
        {"no decimals of a big amount", 123456789.5, 0, 123456790.0},
        {"refund halves", -10.005, 2, -10.01},
    };
    // Compared with plain equality, so the result must be the very double that the expected
    // literal denotes. Shortcuts fail here: 0.49999999999999994 + 0.5 gives 1.0 in double
    // arithmetic, so adding a half and cutting off would return 1 instead of 0.
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundHalfAwayFromZero(c.value, c.decimals), c.expected);
    }
}

TEST(Money, RoundKeepsWhatCannotBeRounded)
{
    EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(roundHalfAwayFromZero(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
    // A double this large has no fractional part, so there is nothing to round.
    EXPECT_EQ(roundHalfAwayFromZero(1e300, 2), 1e300);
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
    // Rounding comes before grouping and sign: 999999.999 becomes 1000000.00 and so gains a third
    // group, and -0.001 becomes zero and so loses its minus.
    const Case cases[] = {
        {"grouped", 1234567.891, 2, DigitGrouping::thousands, "1,234,567.89"},
        {"plain", 1234567.891, 2, DigitGrouping::none, "1234567.89"},
        {"short integer part", 999.0, 2, DigitGrouping::thousands, "999.00"},
        {"carry adds a group", 999999.999, 2, DigitGrouping::thousands, "1,000,000.00"},
        {"999999.995 is stored below the half", 999999.995, 2, DigitGrouping::thousands, "999,999.99"},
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
    EXPECT_TRUE(almostZero(0.0));
    // 1e-7 passes and 1e-5 does not, so the default limit lies between them.
    EXPECT_TRUE(almostZero(1e-7));
    EXPECT_TRUE(almostZero(-1e-7));
    EXPECT_FALSE(almostZero(1e-5));
    // 10000 - 9999.99 is 0.010000000000218279: "at most 0.01" must hold.
    EXPECT_TRUE(almostZero(10000 - 9999.99, 0.01));
    // Beyond 0.01 by 1e-4, which is more than the tolerance gives away.
    EXPECT_FALSE(almostZero(0.0101, 0.01));
    // NaN does not count as zero, so a failed calculation is not taken for a settled amount.
    EXPECT_FALSE(almostZero(std::numeric_limits<double>::quiet_NaN()));
}

namespace {

/// The rounding worked out on the full decimal expansion of the double (exact for these
/// magnitudes), digit by digit.
double referenceRound(double value, int decimals)
{
    char buffer[512];
    // 200 decimals show these values in full: the smallest probes, near 5e-9, need about 80. The
    // sign is left out here and put back at the end.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, 200).ptr;
    std::string digits(buffer, end);
    const std::size_t point = digits.find('.');
    // The kept digits without the point: 2.675 at two decimals gives "267", with "4999..." left in
    // `rest`.
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, std::size_t(decimals));
    const std::string rest = digits.substr(point + 1 + std::size_t(decimals));
    // One digit decides, because the expansion is exact: a first dropped digit of 5 or more means
    // at least half, and an exact half goes away from zero.
    const bool up = rest[0] >= '5';
    if (up) {
        // Adds one in decimal: trailing nines become zeros and the digit before them goes up,
        // "099" to "100". If all digits were nines, a leading 1 is added, "999" to "1000".
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[std::size_t(i)] == '9')
            kept[std::size_t(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[std::size_t(i)];
    }
    // Puts the point back; with no decimals it lands at the end, as in "3.", which `from_chars`
    // accepts.
    kept.insert(kept.size() - std::size_t(decimals), ".");
    double magnitude = 0;
    std::from_chars(kept.data(), kept.data() + kept.size(), magnitude);
    return std::copysign(magnitude, value);
}

} // namespace

TEST(Money, RoundAgreesWithTheDecimalExpansionNearEveryHalf)
{
    // A fixed seed, so a failing value comes back on the next run.
    std::mt19937_64 random(20240305);
    std::uniform_int_distribution<std::int64_t> units(-100000000, 100000000);
    for (int decimals = 0; decimals <= 8; ++decimals) {
        const double power = std::pow(10.0, decimals);
        for (int i = 0; i < 2000; ++i) {
            // A decimal half-way point and its neighbours a few units in the last place away.
            const double half = (double(units(random)) + 0.5) / power;
            const double below = std::nextafter(half, -HUGE_VAL);
            // Four probes: the half, the two doubles below it and the one above.
            for (double probe : {half, below, std::nextafter(below, -HUGE_VAL), std::nextafter(half, HUGE_VAL)}) {
                // 17 significant digits identify a double uniquely, so the failing probe can be
                // reproduced from the message.
                SCOPED_TRACE(testing::Message() << std::setprecision(17) << probe << " at " << decimals);
                ASSERT_EQ(roundHalfAwayFromZero(probe, decimals), referenceRound(probe, decimals));
                ASSERT_EQ(decimalText(probe, decimals).toDouble(), referenceRound(probe, decimals));
            }
        }
    }
}
