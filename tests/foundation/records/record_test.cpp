/*
 * Exercises records in memory, with no registry or bytes: equality and hashing, comparison by
 * content, debug text and copying with changes. Plain records such as Sample compare field by
 * field, whereas an Identity equals only itself, and a Holder shows what follows for a record that
 * points to one. records::equalContent and equalValues with content depth look past that identity.
 * The larger tests walk a table of named rows, with the name on the trace when a row fails.
 */
#include "sample_records.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zarv;
using namespace zarv::test;

TEST(Record, EqualityAndHashFollowTheValueRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Sample a;
        Sample b;
        bool equal;
    };
    // Numbers compare by value across kinds, so 5 equals 5.0 even deep inside lists and maps. Two
    // reals need more than a look at their bits or the built-in operator: 0.0 and -0.0 differ in
    // the sign bit but count as equal, and not-a-number, which C++ holds unequal to itself, equals
    // itself here. Key order in a map does not matter, order in a list does. An absent field is
    // not equal to an empty list or to false. The date-time pair is one instant, yet marking it
    // local makes it unequal.
    const Case cases[] = {
        {"defaults", Sample{}, Sample{}, true},
        {"5 equals 5.0 in an either-number", Sample{.number = Number(5)}, Sample{.number = Number(5.0)}, true},
        {"5 equals 5.0 in an open field", Sample{.open = Value(5)}, Sample{.open = Value(5.0)}, true},
        {"0.0 equals -0.0", Sample{.real = 0.0}, Sample{.real = -0.0}, true},
        {"not-a-number equals itself", Sample{.real = nan}, Sample{.real = nan}, true},
        {"different reals", Sample{.real = 1.0}, Sample{.real = 1.5}, false},
        {"maps in any key order", Sample{.map = ValueMap{{"a", 1}, {"b", 2}}}, Sample{.map = ValueMap{{"b", 2}, {"a", 1}}},
         true},
        {"lists in another order", Sample{.texts = QList<QString>{"a", "b"}}, Sample{.texts = QList<QString>{"b", "a"}},
         false},
        {"absent list and empty list", Sample{.texts = std::nullopt}, Sample{.texts = QList<QString>{}}, false},
        {"absent flag and false", Sample{.flag = std::nullopt}, Sample{.flag = false}, false},
        {"nested records by content", Sample{.pair = KeyValuePair{.key = "k"}}, Sample{.pair = KeyValuePair{.key = "k"}},
         true},
        {"nested records that differ", Sample{.pair = KeyValuePair{.key = "k"}}, Sample{.pair = KeyValuePair{.value = "k"}},
         false},
        {"lists of maps deep", Sample{.maps = QList<ValueMap>{ValueMap{{"x", ValueList{1, 2}}, {"y", "z"}}}},
         Sample{.maps = QList<ValueMap>{ValueMap{{"y", "z"}, {"x", ValueList{1.0, 2.0}}}}}, true},
        {"open lists keep order", Sample{.open = Value(ValueList{1, 2})}, Sample{.open = Value(ValueList{2, 1})}, false},
        {"date-times in another zone", Sample{.when = DateTime::utc(2025, 1, 1)},
         Sample{.when = DateTime::utc(2025, 1, 1).toLocal()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // The hash must agree wherever equality does, which the rows with 5 and 5.0 or 0.0 and
        // -0.0 put to the test. Unequal records may still collide, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(qHash(c.a), qHash(c.b));
        }
    }
    const Sample withNan{.real = nan};
    EXPECT_EQ(withNan, withNan);
}

TEST(Record, IdentityRecordsEqualOnlyThemselves)
{
    const Identity item{.name = "x"};
    // Copying makes a new identity, so the copy differs from item although its name is the same.
    const Identity sameContent = item;
    EXPECT_EQ(item, item);
    EXPECT_NE(item, sameContent);
    EXPECT_EQ(qHash(item), qHash(item));

    // Holders built from one shared item are equal; from two items of equal content they are not.
    const auto shared = std::make_shared<Identity>(Identity{.name = "x"});
    const Holder first{.item = shared, .index = 1};
    const Holder second{.item = shared, .index = 1};
    const Holder separate{.item = std::make_shared<Identity>(Identity{.name = "x"}), .index = 1};
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    EXPECT_NE(first, separate);
    EXPECT_EQ(Holder{}, Holder{});

    // Two values holding the very same record object are equal, as the store's values are.
    const Value held = Value::fromRecord(item);
    const Value copyOfHeld = held;
    EXPECT_EQ(held, copyOfHeld);
    // fromRecord makes a new object from item on this call, whereas copying a Value keeps the one
    // it holds.
    EXPECT_NE(held, Value::fromRecord(item));
}

TEST(Record, ContentEqualityLooksThroughIdentityRecords)
{
    const auto item = std::make_shared<Identity>(Identity{.name = "x"});
    const auto sameContent = std::make_shared<Identity>(Identity{.name = "x"});
    const auto other = std::make_shared<Identity>(Identity{.name = "y"});
    struct Case {
        const char* name;
        Holder a;
        Holder b;
        bool equal;        // operator==: shared identity records by their pointer
        bool equalContent; // records::equalContent
    };
    const Case cases[] = {
        {"the same item", Holder{.item = item, .index = 1}, Holder{.item = item, .index = 1}, true, true},
        {"separate items with the same content", Holder{.item = item, .index = 1},
         Holder{.item = sameContent, .index = 1}, false, true},
        {"items that differ", Holder{.item = item}, Holder{.item = other}, false, false},
        {"an item and none", Holder{.item = item}, Holder{}, false, false},
        {"neither holds an item", Holder{.index = 2}, Holder{.index = 2}, true, true},
        {"same items, other index", Holder{.item = item, .index = 1}, Holder{.item = sameContent, .index = 2}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(records::equalContent(c.a, c.b), c.equalContent);
        // Content hashes have to match even where == is false, as for two items both named x; both
        // calls take the same 7 so that the results can be compared.
        if (c.equalContent) {
            EXPECT_EQ(records::hashContent(c.a, 7), records::hashContent(c.b, 7));
        }
    }
    // Directly on identity records and on lists of them.
    EXPECT_TRUE(records::equalContent(*item, *sameContent));
    EXPECT_FALSE(records::equalContent(*item, *other));
    const QList<Identity> list{Identity{.name = "a"}, Identity{.name = "b"}};
    // Both lists are built from copies, so none of their elements is identical to one in list.
    // Content depth still finds copied equal and swapped not, as position counts; without it the
    // elements compare by identity and even copied differs.
    const QList<Identity> copied = {list[0], list[1]};
    const QList<Identity> swapped = {list[1], list[0]};
    EXPECT_TRUE(records::equalValues<records::Depth::content>(list, copied));
    EXPECT_FALSE(records::equalValues<records::Depth::content>(list, swapped));
    EXPECT_FALSE(records::equalValues(list, copied));
}

TEST(Record, DebugText)
{
    struct Case {
        const char* name;
        QString text;
        const char* expected;
    };
    // The texts are for reading and cannot be parsed back reliably: a, b) goes in without quotes.
    // A whole real keeps its decimal, 12.0 against the integer 12. The local time prints three
    // decimals, while five microseconds in UTC print six and a Z. password and token show *** even
    // when absent, so the text does not tell whether they are set. section takes the part at index
    // 5, counting from zero, which is when, since the fields before it hold no comma.
    const Case cases[] = {
        {"every field, absent ones as null", Sample{.flag = std::nullopt, .rate = std::nullopt}.toString(),
         "Sample(text: null, integer: null, real: null, number: null, flag: null, when: null, map: null, texts: null, "
         "maps: null, reals: null, anything: null, open: null, pair: null, pairs: null, rate: null, small: null)"},
        {"values in their text forms",
         Sample{.text = "a, b)",
                .integer = 12,
                .real = 12.0,
                .number = Number(1500),
                .when = DateTime::local(2024, 5, 1, 14, 3, 7),
                .map = ValueMap{{"k", "v"}, {"n", Value()}},
                .texts = QList<QString>{"a", "b"},
                .reals = QList<double>{0.25},
                .open = Value(1e21),
                .pair = KeyValuePair{.key = "a"},
                .pairs = QList<KeyValuePair>{}}
             .toString(),
         "Sample(text: a, b), integer: 12, real: 12.0, number: 1500, flag: false, when: 2024-05-01 14:03:07.000, "
         "map: {k: v, n: null}, texts: [a, b], maps: null, reals: [0.25], anything: null, open: 1e+21, "
         "pair: KeyValuePair(key: a, value: null), pairs: [], rate: 10.0, small: null)"},
        {"a UTC time with microseconds", Sample{.when = DateTime::utc(2024, 5, 1, 14, 3, 7, 0, 5)}.toString().section(", ", 5, 5),
         "when: 2024-05-01 14:03:07.000005Z"},
        {"masked fields whatever they hold", Custom{.user = "u", .password = "secret", .token = std::nullopt}.toString(),
         "Custom(user: u, password: ***, token: ***, ids: null, code: null, byKey: null, gaps: null)"},
        {"a map of records and a list with gaps",
         Custom{.byKey = TextMap<KeyValuePair>{{"p", KeyValuePair{.value = "v"}}},
                .gaps = QList<std::optional<QString>>{"a", std::nullopt}}
             .toString(),
         "Custom(user: null, password: ***, token: ***, ids: null, code: null, "
         "byKey: {p: KeyValuePair(key: null, value: v)}, gaps: [a, null])"},
        {"an identity record", Identity{.name = "x"}.toString(), "Identity(name: x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.toStdString(), c.expected);
    }
}

TEST(Record, CopyWithTellsNotGivenFromGivenAsEmpty)
{
    const Sample original{.text = "a", .integer = 1, .texts = QList<QString>{"x"}};
    EXPECT_EQ(copyWith(original), original);

    // with(...) marks a field as given even when its value is nullopt, so text is cleared, whereas
    // integer, not named, keeps its 1. texts becomes an empty list, which is not the same as an
    // absent one.
    const Sample emptied = copyWith(original, with(&Sample::text, std::nullopt), with(&Sample::texts, QList<QString>{}));
    EXPECT_EQ(emptied, (Sample{.integer = 1, .texts = QList<QString>{}}));
    EXPECT_EQ(original.text, "a");

    const Sample changed = copyWith(original, with(&Sample::integer, 2));
    EXPECT_EQ(changed, (Sample{.text = "a", .integer = 2, .texts = QList<QString>{"x"}}));
}
