/*
 * Pins down the texts shown for numbers, currency and dates, the texts put into input fields, the
 * reading of typed numbers, and rounding to eight decimals. Most tests run a table of inputs
 * against exact strings, so a change of rounding, grouping or sign shows up as a named case. The
 * date test also depends on the process-wide default QLocale, which it switches and puts back.
 */
#include "utilities/format.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

using namespace zarv;

TEST(Format, NumbersAndCurrency)
{
    struct Case {
        const char* name;
        std::optional<double> value;
        const char* formatNum;
        const char* formatCurrency;
    };
    // Halves are judged after scaling: 2.675 is stored slightly below the half, but times 100 it
    // is 267.5 and becomes 2.68. Rounding comes before grouping, so 999.995 gains a comma as
    // 1,000.00. A missing value reads like zero.
    const Case cases[] = {
        {"none", std::nullopt, "0.00", "0.00₮"},
        {"exact half rounds up", 0.125, "0.13", "0.13₮"},
        {"scaled onto the half, as the amounts round", 2.675, "2.68", "2.68₮"},
        {"half, carry into a new group", 999.995, "1,000.00", "1,000.00₮"},
        {"small half", 0.005, "0.01", "0.01₮"},
        {"integer", 1234, "1,234.00", "1,234.00₮"},
        {"grouped millions", 1234567.891, "1,234,567.89", "1,234,567.89₮"},
        {"negative", -5, "-5.00", "-5.00₮"},
        {"negative fraction", -1234.567, "-1,234.57", "-1,234.57₮"},
        {"zero", 0, "0.00", "0.00₮"},
        {"carry", 0.999, "1.00", "1.00₮"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format::formatNum(c.value).toStdString(), c.formatNum);
        EXPECT_EQ(Format::formatCurrency(c.value).toStdString(), c.formatCurrency);
    }
}

TEST(Format, FormatcIsTheMongolianCurrencyFormWithoutSymbol)
{
    // The no-break space stands where a symbol would, after the minus sign and before the digits.
    // There are no decimals, and a half goes away from zero: -1234.5 gives 1,235 with a minus.
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(Format::formatc(1234.5), nbsp + QStringLiteral("1,235"));
    EXPECT_EQ(Format::formatc(0), nbsp + QStringLiteral("0"));
    EXPECT_EQ(Format::formatc(1234567), nbsp + QStringLiteral("1,234,567"));
    EXPECT_EQ(Format::formatc(-1234.5), QStringLiteral("-") + nbsp + QStringLiteral("1,235"));
}

TEST(Format, NumericStringToDouble)
{
    struct Case {
        const char* text;
        double value;
    };
    // Commas and outer blanks are dropped, and the rest must be a number as a whole: "12abc" gives
    // 0, not 12. "Infinity" is accepted while "inf" gives 0.
    const Case cases[] = {
        {"1,234.50", 1234.5}, {"  42 ", 42}, {"1e3", 1000}, {"-3.5", -3.5}, {"+7", 7}, {".5", 0.5},
        {"abc", 0},           {"", 0},       {"12abc", 0},  {"inf", 0},    {"Infinity", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Format::numericStringToDouble(QString::fromUtf8(c.text)), c.value);
    }
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(Format::numericStringToDouble(QStringLiteral("NaN"))));
}

TEST(Format, DateTexts)
{
    const DateTime when = DateTime::local(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(Format::formats(when).toStdString(), "2024-03-05");
    EXPECT_EQ(Format::format(when).toStdString(), "2024-03-05 14:07:09");
    EXPECT_EQ(Format::formats(std::nullopt), QString());
    EXPECT_EQ(Format::format(std::nullopt), QString());
    // A UTC value prints its own fields without conversion to local time.
    EXPECT_EQ(Format::format(DateTime::utc(2024, 12, 31, 23, 59, 59)).toStdString(), "2024-12-31 23:59:59");

    // A default-constructed QLocale copies the current default, so it must be taken before the
    // first setDefault. Without the restore below, later tests in the process would run under
    // en_US.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("mn")));
    EXPECT_EQ(Format::date(when).toStdString(), "2024 оны 3-р сарын 5");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(Format::date(when).toStdString(), "Mar 5, 2024");
    QLocale::setDefault(previous);
}

TEST(Format, FieldTexts)
{
    struct Case {
        const char* name;
        double value;
        const char* percent;
        const char* amount;
    };
    // The percent text is limited to 0 to 100 and writes zero as "0", while the amount text is
    // empty for zero and for the negative case. Both keep up to two decimals and drop trailing
    // zeros, so 12.999 becomes "13" and 1234.5 stays "1,234.5" as an amount.
    const Case cases[] = {
        {"half percent", 12.5, "12.5", "12.5"},
        {"nearly whole", 12.00004, "12", "12"},
        {"above a hundred", 150, "100", "150"},
        {"negative", -3, "0", ""},
        {"zero", 0, "0", ""},
        {"two decimals kept", 33.333, "33.33", "33.33"},
        {"grouped amount", 1234567, "100", "1,234,567"},
        {"grouped fraction", 1234.5, "100", "1,234.5"},
        {"rounds to a whole at two decimals", 12.999, "13", "13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format::groupedPercentForField(c.value).toStdString(), c.percent);
        EXPECT_EQ(Format::groupedAmountForField(c.value).toStdString(), c.amount);
    }
}

TEST(NumberUtils, RoundToDecimals)
{
    EXPECT_EQ(NumberUtils::roundToDecimals(0.1 + 0.2), 0.3);
    // Values that are not finite become 0 here, whereas roundHalfAwayFromZero hands them back.
    EXPECT_EQ(NumberUtils::roundToDecimals(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(NumberUtils::roundToDecimals(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(NumberUtils::roundToDecimals(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(NumberUtils::roundToDecimals(0.001953125), 0.00195313); // 2^-9: an exact half
    EXPECT_EQ(NumberUtils::roundToDecimals(-0.001953125), -0.00195313);
    EXPECT_EQ(NumberUtils::roundToDecimals(1.000000005), 1.00000001); // times 10^8 is 100000000.5
    EXPECT_EQ(NumberUtils::roundToDecimals(1234.5678), 1234.5678);
    // Scaled by 10^8 this is 10^20, beyond a 64-bit integer, so rounding by way of such an integer
    // would spoil it.
    EXPECT_EQ(NumberUtils::roundToDecimals(1e12), 1e12); // no saturation of large amounts
    EXPECT_EQ(NumberUtils::roundToDecimals(-1e12), -1e12);
    EXPECT_EQ(NumberUtils::roundToDecimals(-1.115), -1.115);
    EXPECT_EQ(NumberUtils::roundToDecimals(123456.123456785), 123456.12345679);
}
