/*
 * Checks how records are read from and written to JSON. Tables of small documents show which kinds
 * a field accepts and the exact message when one is refused, and whole records then fix the key
 * order, the defaults and the date-time form. Records with their own keys, readers or omission
 * rules follow, two of them declared here for that purpose. Written JSON is mostly compared as
 * text, because key order and the difference between 10 and 10.0 matter.
 */
#include "sample_records.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Json::parse throws on malformed text, so the documents must be valid JSON. The Result reports
// only what the record itself refuses.
Result<Sample, JsonReadError> readSample(const char* json)
{
    return Sample::fromJson(Json::parse(json));
}

} // namespace

TEST(RecordJson, ReadingTableAcceptsWhatTheFieldKindAccepts)
{
    struct Case {
        const char* name;
        const char* json;
        Sample expected;
    };
    // Cutting toward zero is told apart from rounding down by the negative case: -2.7 gives -2,
    // not -3. The default is the member initialiser and not always absence, so a null or missing
    // rate gives 10 and a null flag gives false.
    const Case cases[] = {
        {"an integer into a real field becomes a real", R"({"real": 10})", Sample{.real = 10.0}},
        {"a real into an integer field is cut toward zero", R"({"integer": 12.9})", Sample{.integer = 12}},
        {"a negative real is cut toward zero", R"({"integer": -2.7})", Sample{.integer = -2}},
        {"a missing key gives the default", R"({})", Sample{}},
        {"null gives the default", R"({"flag": null, "rate": null, "text": null})", Sample{}},
        {"a missing rate is 10", R"({"real": 1.5})", Sample{.real = 1.5, .rate = 10.0}},
        {"a given rate replaces the default", R"({"rate": 2})", Sample{.rate = 2.0}},
        {"an unknown key is ignored", R"({"text": "a", "whatever": [1, {"x": 2}]})", Sample{.text = "a"}},
        {"a flag", R"({"flag": true})", Sample{.flag = true}},
        {"an ISO date-time", R"({"when": "2025-03-07T09:05:01.250"})",
         Sample{.when = DateTime::local(2025, 3, 7, 9, 5, 1, 250)}},
        {"a map keeps its values unconverted", R"({"map": {"b": 1, "a": [true, null]}})",
         Sample{.map = ValueMap{{"b", 1}, {"a", ValueList{true, Value()}}}}},
        {"a list of texts", R"({"texts": ["a", ""]})", Sample{.texts = QList<QString>{"a", ""}}},
        {"a list of maps", R"({"maps": [{"barcode": "1"}, {}]})",
         Sample{.maps = QList<ValueMap>{ValueMap{{"barcode", "1"}}, ValueMap{}}}},
        {"a list of numbers as reals", R"({"reals": [1, 2.5]})", Sample{.reals = QList<double>{1.0, 2.5}}},
        {"a list of any kind, unconverted", R"({"anything": [1, "a", null, {"k": 1}]})",
         Sample{.anything = ValueList{1, "a", Value(), Value(ValueMap{{"k", 1}})}}},
        {"an open field takes any value", R"({"open": [1, "x"]})", Sample{.open = Value(ValueList{1, "x"})}},
        {"a nested record", R"({"pair": {"key": "k", "value": "v"}})",
         Sample{.pair = KeyValuePair{.key = "k", .value = "v"}}},
        {"a nested record with one key", R"({"pair": {"key": "k"}})", Sample{.pair = KeyValuePair{.key = "k"}}},
        {"a list of nested records, in order", R"({"pairs": [{"key": "1"}, {"value": "2"}]})",
         Sample{.pairs = QList<KeyValuePair>{KeyValuePair{.key = "1"}, KeyValuePair{.value = "2"}}}},
        {"an int member", R"({"small": 7.9})", Sample{.small = 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readSample(c.json);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        // The whole record is compared, so a value landing in another member, or a changed
        // default, fails the case as well.
        EXPECT_EQ(read.value(), c.expected);
    }
}

TEST(RecordJson, AValueOfAnotherKindFailsTheWholeReading)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // A message names the record, the member and its JSON key, then the problem. For nesting, the
    // outer path comes first, followed by the element number counted from 0 and the inner record's
    // own path. The flag cases show that 0, 1 and "true" are not taken as flags. 3000000000 is
    // refused for small because an int ends at 2147483647, and 1e30 exceeds even a 64-bit integer.
    const Case cases[] = {
        {R"({"integer": "12"})", R"(Sample.integer ("integer"): expected a number, found a text)"},
        {R"({"real": "12"})", R"(Sample.real ("real"): expected a number, found a text)"},
        {R"({"number": "12"})", R"(Sample.number ("number"): expected a number, found a text)"},
        {R"({"flag": 0})", R"(Sample.flag ("flag"): expected a flag, found a number)"},
        {R"({"flag": 1})", R"(Sample.flag ("flag"): expected a flag, found a number)"},
        {R"({"flag": "true"})", R"(Sample.flag ("flag"): expected a flag, found a text)"},
        {R"({"text": 5})", R"(Sample.text ("text"): expected a text, found a number)"},
        {R"({"when": "07.03.2025"})", R"(Sample.when ("when"): "07.03.2025" is not an ISO 8601 date-time)"},
        {R"({"when": 5})", R"(Sample.when ("when"): expected an ISO 8601 date-time, found a number)"},
        {R"({"map": [1]})", R"(Sample.map ("map"): expected an object, found an array)"},
        {R"({"texts": "a"})", R"(Sample.texts ("texts"): expected an array, found a text)"},
        {R"({"texts": ["a", 1]})", R"(Sample.texts ("texts"): element 1: expected a text, found a number)"},
        {R"({"texts": ["a", null]})", R"(Sample.texts ("texts"): element 1: expected a text, found null)"},
        {R"({"maps": [{}, "x"]})", R"(Sample.maps ("maps"): element 1: expected an object, found a text)"},
        {R"({"reals": [1, true]})", R"(Sample.reals ("reals"): element 1: expected a number, found a flag)"},
        {R"({"pair": {"key": 5}})", R"(Sample.pair ("pair"): KeyValuePair.key ("key"): expected a text, found a number)"},
        {R"({"pair": "k"})", R"(Sample.pair ("pair"): expected an object, found a text)"},
        {R"({"pairs": [{"key": "1"}, {"value": false}]})",
         R"(Sample.pairs ("pairs"): element 1: KeyValuePair.value ("value"): expected a text, found a flag)"},
        {R"({"small": 3000000000})", R"(Sample.small ("small"): the integer 3000000000 is out of range)"},
        {R"({"integer": 1e30})", R"(Sample.integer ("integer"): the number 1e+30 is out of range for an integer)"},
        {R"([1, 2])", "Sample: expected an object, found an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = readSample(c.json);
        // One wrong value fails the whole record, even when other elements are good, as in the
        // list whose first pair is valid.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message.toStdString(), c.message);
    }
}

TEST(RecordJson, AnEitherNumberKeepsItsKind)
{
    // The parser keeps 5 and 5.0 apart as integer and float, and the member must carry that
    // difference through to writing.
    const auto integer = readSample(R"({"number": 5})");
    const auto real = readSample(R"({"number": 5.0})");
    ASSERT_TRUE(integer.ok() && real.ok());
    EXPECT_TRUE(integer.value().number->isInteger());
    EXPECT_TRUE(real.value().number->isReal());
    EXPECT_EQ(integer.value().toJson()["number"].dump(), "5");
    EXPECT_EQ(real.value().toJson()["number"].dump(), "5.0");
}

TEST(RecordJson, WritesEveryKeyInDeclarationOrder)
{
    // An empty Sample still writes every key. Absent members give null, while flag and rate show
    // their initialisers, false and 10.0.
    EXPECT_EQ(Sample{}.toJson().dump(),
              R"({"text":null,"integer":null,"real":null,"number":null,"flag":false,"when":null,"map":null,)"
              R"("texts":null,"maps":null,"reals":null,"anything":null,"open":null,"pair":null,"pairs":null,)"
              R"("rate":10.0,"small":null})");

    // The map lists z before a to show that insertion order is kept and keys are not sorted. The
    // empty list of pairs must be written as [] and not as null.
    const Sample full{
        .text = "Бараа",
        .integer = 12,
        .real = 10.0,
        .number = Number(1500),
        .flag = true,
        .when = DateTime::local(2025, 3, 7, 9, 5, 1, 250),
        .map = ValueMap{{"z", 1}, {"a", 2.0}},
        .texts = QList<QString>{"a"},
        .maps = QList<ValueMap>{ValueMap{{"k", "v"}}},
        .reals = QList<double>{1.0, 0.5},
        .anything = ValueList{1, "a", Value()},
        .open = Value(true),
        .pair = KeyValuePair{.key = "a"},
        .pairs = QList<KeyValuePair>{},
        .rate = 2.0,
        .small = 3,
    };
    EXPECT_EQ(full.toJson().dump(),
              R"({"text":"Бараа","integer":12,"real":10.0,"number":1500,"flag":true,"when":"2025-03-07T09:05:01.250",)"
              R"("map":{"z":1,"a":2.0},"texts":["a"],"maps":[{"k":"v"}],"reals":[1.0,0.5],"anything":[1,"a",null],)"
              R"("open":true,"pair":{"key":"a","value":null},"pairs":[],"rate":2.0,"small":3})");
    // Reads the written form back and compares by content. A local date-time is used because the
    // text then has no suffix and is read as local again.
    const auto back = Sample::fromJson(full.toJson());
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), full);
}

TEST(RecordJson, DateTimesInTheStatedIsoForm)
{
    struct Case {
        DateTime when;
        const char* text;
    };
    // The fraction has three digits unless there are microseconds: 250 ms and 7 us give .250007.
    // Zero milliseconds are still written as .000, and only a UTC value ends in Z.
    const Case cases[] = {
        {DateTime::local(2025, 3, 7, 9, 5, 1, 250), "2025-03-07T09:05:01.250"},
        {DateTime::local(2025, 3, 7, 9, 5, 1, 250, 7), "2025-03-07T09:05:01.250007"},
        {DateTime::utc(2025, 3, 7, 9, 5, 1), "2025-03-07T09:05:01.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json json = Sample{.when = c.when}.toJson();
        EXPECT_EQ(json["when"], c.text);
        // Reading must restore both the microseconds and the difference between local and UTC,
        // since the text is the only carrier of either.
        EXPECT_EQ(Sample::fromJson(json).value().when, c.when);
    }
}

TEST(RecordJson, KeysOmissionsAndOwnReaders)
{
    // Three rules meet in this record: name and count are written under other keys, storedOnly
    // never reaches the JSON, and an absent note is left out, whereas an absent count is written
    // as null.
    const Ordered ordered{.name = "A", .count = 3, .localOnly = "l", .storedOnly = "s"};
    EXPECT_EQ(ordered.toJson().dump(), R"({"display_name":"A","item_count":3,"local_only":"l"})");
    EXPECT_EQ((Ordered{.name = "A", .note = "n"}.toJson().dump()),
              R"({"display_name":"A","note":"n","item_count":null,"local_only":null})");
    // The storedOnly key is ignored on reading, as any unknown key is, so the expected record
    // leaves that member at its default. The missing item_count leaves count absent.
    const auto read = Ordered::fromJson(Json::parse(R"({"display_name": "B", "local_only": "x", "storedOnly": "y"})"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), (Ordered{.name = "B", .localOnly = "x"}));

    struct Case {
        const char* json;
        std::optional<QList<QString>> ids;
    };
    // The reader for ids is lenient where ordinary fields are strict. Elements become texts, so 12
    // gives "12" and null gives "null"; a text is itself parsed as JSON. Anything that yields no
    // array gives an empty list, and only null or a missing key leaves the member absent.
    const Case cases[] = {
        {R"({"ids": [12, "A7", null]})", QList<QString>{"12", "A7", "null"}},
        {R"({"ids": "[12, \"A7\"]"})", QList<QString>{"12", "A7"}},
        {R"({"ids": "not json"})", QList<QString>{}},
        {R"({"ids": {"a": 1}})", QList<QString>{}},
        {R"({"ids": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto custom = Custom::fromJson(Json::parse(c.json));
        // Even unusable ids must not fail the record, so each case has to succeed before its list
        // is compared.
        ASSERT_TRUE(custom.ok());
        EXPECT_EQ(custom.value().ids, c.ids);
    }
    EXPECT_EQ(Custom{.user = "u"}.toJson().dump(),
              R"({"user":"u","password":null,"ids":null,"code":null,"by_key":null,"gaps":null})");
}

namespace {

// A record with a byte buffer as its only member. The field is marked notStored, so it takes part
// in JSON alone.
struct Blob {
    std::optional<QByteArray> bytes{};

    ZARV_RECORD(Blob)
    static constexpr auto fields() { return FieldList{ZARV_FIELD(bytes, notStored, "bytes")}; }
};
ZARV_RECORD_DEFINITIONS(Blob)

} // namespace

TEST(RecordJson, ByteBuffersTravelAsArraysOfBytes)
{
    // The length is passed explicitly because the first byte is zero and would otherwise end the
    // literal as a C string.
    const Blob blob{.bytes = QByteArray("\x00\xff", 2)};
    EXPECT_EQ(blob.toJson().dump(), R"({"bytes":[0,255]})");
    EXPECT_EQ(Blob::fromJson(blob.toJson()).value(), blob);
    // 256 is one more than a byte can hold. It is refused rather than wrapped round to 0.
    const auto refused = Blob::fromJson(Json::parse(R"({"bytes":[256]})"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.toStdString(), R"(Blob.bytes ("bytes"): the integer 256 is out of range)");
}

namespace {

/// A record whose JSON form leaves out every empty field.
struct Sparse {
    std::optional<QString> name{};
    std::optional<double> total{};
    std::optional<QList<QString>> tags{};
    std::optional<KeyValuePair> pair{};

    ZARV_RECORD(Sparse)
    static constexpr bool jsonOmitsEmpty = true;
    // The order of this list is the order in which the keys are written. The omission flag above
    // applies to the record as a whole, so no field needs a mark of its own.
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(total, notStored, "total"),
            ZARV_FIELD(tags, notStored, "tags"),
            ZARV_FIELD(pair, notStored, "pair"),
        };
    }
};
ZARV_RECORD_DEFINITIONS(Sparse)

} // namespace

TEST(RecordJson, ARecordCanLeaveOutEveryEmptyField)
{
    struct Case {
        const char* name;
        Sparse record;
        const char* json;
    };
    // Empty here means absent: an empty list is still written as []. The flag does not reach into
    // nested records, so the pair keeps its "value":null although Sparse would leave such a key
    // out.
    const Case cases[] = {
        {"nothing set", Sparse{}, "{}"},
        {"an empty list is not an absent one", Sparse{.name = "a", .tags = QList<QString>{}}, R"({"name":"a","tags":[]})"},
        {"a nested record writes its own form", Sparse{.total = 2.0, .pair = KeyValuePair{.key = "k"}},
         R"({"total":2.0,"pair":{"key":"k","value":null}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.toJson().dump(), c.json);
        // A key that was left out reads back as an absent member, so omission loses nothing and
        // the round trip gives an equal record.
        const auto back = Sparse::fromJson(c.record.toJson());
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.value(), c.record);
    }
}
