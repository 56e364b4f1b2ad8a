/*
 * Fixes how values behave in memory: the text of reals, deep equality with matching hashes, the
 * readable text form, JSON conversion and the small Number type. Integers and reals remain
 * different kinds for printing and JSON, yet compare and hash by numeric value. Most checks are
 * tables of input and expected result, so a new case is usually one more row.
 */
#include "foundation/store/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zarv;

namespace {

ValueMap mapOf(std::initializer_list<ValueMap::Entry> entries)
{
    return ValueMap(entries);
}

} // namespace

TEST(RealText, ShortestFormWithAFractionOrAnExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits are used from 1e-6 up to below 1e21, and an exponent outside that range, hence
    // 0.000001 but 1e-7. A whole number gets ".0" so it can be told from an integer. 0.1 + 0.2
    // needs all 17 digits to be read back as the same double, and negative zero keeps its sign.
    const Case cases[] = {
        {12.0, "12.0"},
        {0.25, "0.25"},
        {1500.0, "1500.0"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(realToText(c.value).toStdString(), c.text);
    }
}

TEST(Value, DeepEqualityAndHashAgree)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qint64 twoTo53 = qint64(1) << 53;
    struct Case {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // Mixed comparison has to be exact: turning 2^53 + 1 into a double first would round it to
    // 2^53 and make that row equal. NaN equals itself here, unlike in plain C++ comparison. Map
    // order does not count but list order does, and the declared kind of a list is ignored.
    const Case cases[] = {
        {"integer equals the same real", Value(5), Value(5.0), true},
        {"zero equals negative zero", Value(0.0), Value(-0.0), true},
        {"a not-a-number equals itself", Value(nan), Value(nan), true},
        {"integer and a different real", Value(5), Value(5.5), false},
        {"2^53+1 is not the real 2^53", Value(twoTo53 + 1), Value(double(twoTo53)), false},
        {"text is not a number", Value("5"), Value(5), false},
        {"flag is not an integer", Value(true), Value(1), false},
        {"absent equals absent", Value(), Value(nullptr), true},
        {"absent is not an empty list", Value(), Value(ValueList{}), false},
        {"empty list is not an empty map", Value(ValueList{}), Value(ValueMap{}), false},
        {"maps in any key order", Value(mapOf({{"a", 1}, {"b", 2.0}})), Value(mapOf({{"b", 2}, {"a", 1.0}})), true},
        {"maps with another value", Value(mapOf({{"a", 1}})), Value(mapOf({{"a", 2}})), false},
        {"maps with another key", Value(mapOf({{"a", 1}})), Value(mapOf({{"b", 1}})), false},
        {"lists in the same order", Value(ValueList{1, "x", 2.5}), Value(ValueList{1.0, "x", 2.5}), true},
        {"lists in another order", Value(ValueList{1, 2}), Value(ValueList{2, 1}), false},
        {"lists of another length", Value(ValueList{1, 2}), Value(ValueList{1, 2, 3}), false},
        {"a text list equals a list of the same texts", Value::textList({"a", "b"}), Value(ValueList{"a", "b"}), true},
        {"nested maps inside lists", Value(ValueList{Value(mapOf({{"k", ValueList{1, 2}}, {"j", "v"}}))}),
         Value(ValueList{Value(mapOf({{"j", "v"}, {"k", ValueList{1.0, 2.0}}}))}), true},
        {"date-times with the same instant and zone", Value(DateTime::utc(2025, 3, 7)), Value(DateTime::utc(2025, 3, 7)),
         true},
        {"date-times in another zone", Value(DateTime::utc(2025, 3, 7)), Value(DateTime::utc(2025, 3, 7).toLocal()),
         false},
        {"byte buffers", Value(QByteArray("ab")), Value(QByteArray("ab")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality must hold both ways round, since integer against real and real against integer
        // may take different paths.
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal) {
            // Equal values must hash alike or a hash lookup would miss them, for example 0.0 and
            // -0.0, whose bits differ. Unequal values may collide, so nothing is checked for them.
            EXPECT_EQ(qHash(c.a, 7), qHash(c.b, 7));
        }
    }
}

TEST(Value, TextForms)
{
    struct Case {
        Value value;
        const char* text;
    };
    // Texts appear without quotes or escapes, so this form cannot be parsed back. Bytes print as
    // unsigned numbers, so \xff is 255 and not -1. The seconds get three decimals, or six when
    // there are microseconds, and Z marks UTC.
    const Case cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(12), "12"},
        {Value(12.0), "12.0"},
        {Value("a, b)"), "a, b)"},
        {Value(ValueList{"a", 1, 2.5, false, Value()}), "[a, 1, 2.5, false, null]"},
        {Value(mapOf({{"k", "v"}, {"n", ValueList{}}})), "{k: v, n: []}"},
        {Value(DateTime::utc(2024, 5, 1, 14, 3, 7)), "2024-05-01 14:03:07.000Z"},
        {Value(DateTime::local(2024, 5, 1, 14, 3, 7, 0, 5)), "2024-05-01 14:03:07.000005"},
        {Value(QByteArray("\x01\xff", 2)), "[1, 255]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString().toStdString(), c.text);
    }
}

TEST(Value, JsonKeepsKindsAndKeyOrder)
{
    // ordered_json keeps keys in the order written, where the default nlohmann type would sort
    // them. The keys are deliberately out of alphabetical order so that sorting anywhere on the
    // way would show.
    const auto json = nlohmann::ordered_json::parse(
        R"({"z":1,"a":1.0,"t":"text","f":false,"n":null,"l":[1,"x",[2.5]],"o":{"y":{"q":true},"b":2}})");
    const Value value = Value::fromJson(json);
    ASSERT_EQ(value.kind(), ValueKind::map);
    const ValueMap& map = value.toMap();
    QStringList keys;
    for (const auto& [key, entry] : map)
        keys.append(key);
    EXPECT_EQ(keys, (QStringList{"z", "a", "t", "f", "n", "l", "o"}));
    EXPECT_EQ(map.find("z")->kind(), ValueKind::integer);
    EXPECT_EQ(map.find("a")->kind(), ValueKind::real);
    EXPECT_EQ(map.find("n")->kind(), ValueKind::null);
    EXPECT_EQ(map.find("l")->toList().at(2).toList().at(0).toReal(), 2.5);
    // Comparing the dumped text checks key order and number kinds together: a real that turned
    // into an integer would print 1 instead of 1.0.
    EXPECT_EQ(value.toJson().dump(), json.dump());
    EXPECT_EQ(Value(10.0).toJson().dump(), "10.0");
    EXPECT_EQ(Value(DateTime::utc(2025, 3, 7, 9, 5, 1, 250)).toJson(), "2025-03-07T09:05:01.250Z");
}

TEST(Number, KeepsItsKindAndComparesByValue)
{
    EXPECT_TRUE(Number(5).isInteger());
    EXPECT_TRUE(Number(5.0).isReal());
    EXPECT_EQ(Number(5), Number(5.0));
    EXPECT_EQ(qHash(Number(5)), qHash(Number(5.0)));
    EXPECT_NE(Number(5), Number(5.5));
    // Conversion cuts towards zero; rounding down or to the nearest integer would give -3.
    EXPECT_EQ(Number(-2.7).toInteger(), -2);
    EXPECT_EQ(Number(5).toString(), "5");
    EXPECT_EQ(Number(5.0).toString(), "5.0");
}
