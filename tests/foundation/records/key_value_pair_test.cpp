/*
 * Checks the key and value pair in its forms: JSON, readable text and stored bytes. The first test
 * takes one table of pairs through them, reading the JSON and the bytes back to an equal pair. The
 * others cover JSON that is incomplete or of the wrong kind, and equality with copying. An absent
 * text and an empty text must stay distinct throughout.
 */
#include "foundation/records/key_value_pair.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

class KeyValuePairTest : public ::testing::Test {
protected:
    // A failed registration ends the set-up with a fatal failure, so the test body does not run
    // with an empty registry.
    void SetUp() override { ASSERT_TRUE(registerRecordAdapter<KeyValuePair>(registry).ok()); }
    AdapterRegistry registry;
};

} // namespace

TEST_F(KeyValuePairTest, EveryFormOfEachPair)
{
    // The body is hex without the leading type byte, which the loop puts in front. In "both", the
    // length 10000000 is little-endian for 16: eight Cyrillic letters of two UTF-8 bytes each. An
    // absent text has only the tag 00, while an empty one has the tag 04 and the length 0.
    struct Case {
        const char* name;
        KeyValuePair pair;
        const char* json;
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {"key without value", KeyValuePair{.key = "a"}, R"({"key":"a","value":null})", "02 00 04 01000000 61 01 00",
         "KeyValuePair(key: a, value: null)"},
        {"both", KeyValuePair{.key = "active", .value = "Идэвхтэй"}, R"({"key":"active","value":"Идэвхтэй"})",
         "02 00 04 06000000 616374697665 01 04 10000000 d098d0b4d18dd0b2d185d182d18dd0b9",
         "KeyValuePair(key: active, value: Идэвхтэй)"},
        {"neither", KeyValuePair{}, R"({"key":null,"value":null})", "02 00 00 01 00", "KeyValuePair(key: null, value: null)"},
        {"empty texts are not absent", KeyValuePair{.key = "", .value = ""}, R"({"key":"","value":""})",
         "02 00 04 00000000 01 04 00000000", "KeyValuePair(key: , value: )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pair.toJson().dump(), c.json);
        EXPECT_EQ(c.pair.toString().toStdString(), c.text);

        const auto bytes = encodeRecord(c.pair, registry);
        ASSERT_TRUE(bytes.ok());
        // fromHex skips the spaces in the body, so they only group the bytes for the reader.
        EXPECT_EQ(bytes.value(), QByteArray::fromHex(QByteArray("48") + c.body)) << bytes.value().toHex(' ').toStdString();

        const auto stored = decodeRecord<KeyValuePair>(bytes.value(), registry);
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
        EXPECT_EQ(stored.value(), c.pair);
        // Equal pairs must have equal hashes, or a hash container could miss a pair that was read
        // back.
        EXPECT_EQ(qHash(stored.value()), qHash(c.pair));

        const auto read = KeyValuePair::fromJson(Json::parse(c.json));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value(), c.pair);
    }
}

TEST_F(KeyValuePairTest, JsonReading)
{
    struct Case {
        const char* json;
        std::optional<KeyValuePair> expected; // empty: the reading fails
    };
    // A missing key leaves its text absent and an unknown key is ignored, but a value of another
    // kind, or a document that is no object, fails the reading.
    const Case cases[] = {
        {R"({"key":"a"})", KeyValuePair{.key = "a"}},
        {R"({"value":"v","extra":1})", KeyValuePair{.value = "v"}},
        {R"({})", KeyValuePair{}},
        {R"({"key":1})", std::nullopt},
        {R"({"key":"a","value":true})", std::nullopt},
        {R"("a")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = KeyValuePair::fromJson(Json::parse(c.json));
        // The assertion also guards the next step: past it, an expected pair means that the
        // reading succeeded and has a value.
        ASSERT_EQ(read.ok(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(read.value(), *c.expected);
        }
    }
}

TEST_F(KeyValuePairTest, EqualityByBothTexts)
{
    const KeyValuePair pair{.key = "a", .value = "b"};
    EXPECT_EQ(pair, (KeyValuePair{.key = "a", .value = "b"}));
    EXPECT_NE(pair, (KeyValuePair{.key = "a"}));
    EXPECT_NE(pair, (KeyValuePair{.key = "b", .value = "a"}));
    EXPECT_NE(KeyValuePair{.key = ""}, KeyValuePair{});
    EXPECT_EQ(copyWith(pair), pair);
    // Passing nullopt through with() clears the member, which differs from not naming it: the call
    // above names nothing and keeps both texts.
    EXPECT_EQ(copyWith(pair, with(&KeyValuePair::value, std::nullopt)), (KeyValuePair{.key = "a"}));
}
