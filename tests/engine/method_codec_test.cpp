/*
 * Pins down the binary codec for values, method calls and replies from three sides. Values that
 * are encoded and decoded again must come back equal and of the same type, chosen values must give
 * exact bytes, and cut, hand-damaged or random bytes must end in a result rather than a crash.
 * Hand-written messages come from one small byte helper, and one nested value feeds both the round
 * trips and the cut-off messages. The tests share no state, so their order does not matter.
 */
#include "engine/method_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zarv::engine {
namespace {

using namespace MethodCodec;

// Takes ints so that a message can mix numbers, hex and character literals without a cast at each
// one. Every value is cut to eight bits: 0xfe stays 254, while 256 would silently become 0.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

struct ValueCase {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public testing::TestWithParam<ValueCase> {};

TEST_P(CodecRoundTrip, decodesToTheSameValue)
{
    const EncodableValue& value = GetParam().value;
    const Decoded<EncodableValue> decoded = decodeValue(encodeValue(value));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.value, value);
    // Compares the held alternative too: an int32 7 that came back as an int64 7 would fail here
    // whatever the value's own equality makes of the two.
    EXPECT_EQ(decoded.value->variant().index(), value.variant().index());
}

EncodableValue nested()
{
    // Map keys are values like any other: here a string, an int32 and a null. The list around this
    // map adds an empty list and an empty map, whose counts are 0.
    EncodableMap inner{{"name", "Сайн"}, {std::int32_t(7), std::vector<double>{0.5}}, {EncodableValue(), true}};
    return EncodableList{inner, EncodableList{}, EncodableMap{}, std::int64_t(-1), "x"};
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, CodecRoundTrip,
    testing::Values(ValueCase{"null", EncodableValue()}, ValueCase{"false", false}, ValueCase{"true", true},
                    ValueCase{"int32Min", std::numeric_limits<std::int32_t>::min()},
                    ValueCase{"int32", std::int32_t(123456)},
                    ValueCase{"int64Max", std::numeric_limits<std::int64_t>::max()},
                    ValueCase{"int64Negative", std::int64_t(-5'000'000'000)},
                    ValueCase{"double", 1500.75}, ValueCase{"negativeZero", -0.0},
                    ValueCase{"infinity", std::numeric_limits<double>::infinity()},
                    ValueCase{"emptyString", std::string()}, ValueCase{"cyrillic", "Бэлэн мөнгө"},
                    ValueCase{"longString", std::string(300, 'a')},
                    ValueCase{"bytes", std::vector<std::uint8_t>{0, 255, 10}},
                    ValueCase{"int32s", std::vector<std::int32_t>{-1, 0, 1 << 30}},
                    ValueCase{"int64s", std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(), 2}},
                    ValueCase{"doubles", std::vector<double>{0.1, -2.5}}, ValueCase{"nested", nested()}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(MethodCodec, writesTheDocumentedBytes)
{
    // Tag 3, then the four bytes of the two's complement, lowest first: -2 is 0xfffffffe, so 0xfe
    // leads.
    EXPECT_EQ(encodeValue(std::int32_t(-2)), bytes({3, 0xfe, 0xff, 0xff, 0xff}));
    // The size counts UTF-8 bytes, not characters: "é" takes two, so two characters give 3.
    EXPECT_EQ(encodeValue("hé"), bytes({6, 3, 'h', 0xc3, 0xa9}));
    // A size of 300 takes two bytes: 0xac 0x02.
    const Bytes longText = encodeValue(std::string(300, 'a'));
    // 300 is 2 × 128 + 44. The low seven bits come first with the continuation bit set (44 + 128 =
    // 0xac), then the remaining 2.
    EXPECT_EQ(Bytes(longText.begin(), longText.begin() + 3), bytes({6, 0xac, 0x02}));
    EXPECT_EQ(encodeMethodCall({"ab", true}), bytes({6, 2, 'a', 'b', 2}));
    EXPECT_EQ(encodeSuccess("ok"), bytes({0, 6, 2, 'o', 'k'}));
    // A leading 1 marks an error, followed by the code, the message and the details. The absent
    // message and the empty details are still written, as one null byte each, so the three
    // positions stay fixed.
    EXPECT_EQ(encodeError("E", std::nullopt, {}), bytes({1, 6, 1, 'E', 0, 0}));
    EXPECT_TRUE(encodeNotImplemented().empty());
}

TEST(MethodCodec, methodCallsAndRepliesRoundTrip)
{
    const MethodCall call{"getPlatformVersion", EncodableMap{{"copies", std::int32_t(2)}}};
    const Decoded<MethodCall> decodedCall = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(decodedCall) << decodedCall.error;
    EXPECT_EQ(*decodedCall.value, call);

    const Decoded<MethodReply> success = decodeReply(encodeSuccess("Windows 10+"));
    ASSERT_TRUE(success);
    EXPECT_EQ(success.value->kind, MethodReply::Kind::success);
    EXPECT_EQ(success.value->result, EncodableValue("Windows 10+"));

    const Decoded<MethodReply> error = decodeReply(encodeError("busy", "The printer is busy", std::int32_t(3)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error.value->kind, MethodReply::Kind::error);
    EXPECT_EQ(error.value->errorCode, "busy");
    EXPECT_EQ(error.value->errorMessage, "The printer is busy");
    EXPECT_EQ(error.value->errorDetails, EncodableValue(std::int32_t(3)));

    const Decoded<MethodReply> noMessage = decodeReply(encodeError("busy", std::nullopt, {}));
    ASSERT_TRUE(noMessage);
    EXPECT_FALSE(noMessage.value->errorMessage.has_value());

    const Decoded<MethodReply> notImplemented = decodeReply({});
    ASSERT_TRUE(notImplemented);
    EXPECT_EQ(notImplemented.value->kind, MethodReply::Kind::notImplemented);
}

TEST(MethodCodec, everyTruncationOfAMessageIsADecodeError)
{
    const Bytes whole = encodeMethodCall({"print", nested()});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const Decoded<MethodCall> decoded = decodeMethodCall(std::span(whole.data(), n));
        EXPECT_FALSE(decoded);
        EXPECT_EQ(decoded.failure, DecodeFailure::malformed);
    }
    const Bytes reply = encodeSuccess(nested());
    // Starts at 1 because a reply of no bytes is complete: it means "not implemented".
    for (std::size_t n = 1; n < reply.size(); ++n)
        EXPECT_FALSE(decodeReply(std::span(reply.data(), n))) << n;
}

TEST(MethodCodec, garbageIsADecodeErrorNeverACrash)
{
    struct Case {
        const char* name;
        Bytes message;
    };
    // A list holding a list holding ... 50 000 deep: far deeper than allowed.
    Bytes deep;
    // Each turn adds a list tag and the count 1, so 100 000 bytes open 50 000 lists around the one
    // null pushed last. A decoder that recursed without a limit could run out of stack here.
    for (int i = 0; i < 50'000; ++i)
        deep.insert(deep.end(), {11, 1});
    deep.push_back(0);
    // The sizes are chosen to outrun the message: ff ff ff ff 0f reads as 4 294 967 295 with one
    // byte left, and 0x7f doubles would need 1016 bytes where 8 follow. They must be refused by
    // comparing with what is left, before memory is reserved. The UTF-8 cases are a broken
    // sequence, "/" written in two bytes, and the surrogate U+D800.
    const Case cases[] = {
        {"unknownTag", bytes({13})},
        {"bytesLeftOver", bytes({0, 0})},
        {"sizeBeyondTheMessage", bytes({6, 0xff, 0xff, 0xff, 0xff, 0x0f, 'a'})},
        {"sizeOfSixBytes", bytes({7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
        {"countOfDoublesBeyondTheMessage", bytes({10, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"hugeListCount", bytes({11, 0xff, 0xff, 0xff, 0xff, 0x0f})},
        {"invalidUtf8", bytes({6, 2, 0xc3, 0x28})},
        {"overlongUtf8", bytes({6, 2, 0xc0, 0xaf})},
        {"surrogateInUtf8", bytes({6, 3, 0xed, 0xa0, 0x80})},
        {"tooDeep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded<EncodableValue> decoded = decodeValue(c.message);
        EXPECT_FALSE(decoded);
        EXPECT_FALSE(decoded.error.empty());
        EXPECT_FALSE(decodeMethodCall(c.message));
    }
    // Not a reply at all: an unknown kind, and an error whose code is not a string.
    EXPECT_FALSE(decodeReply(bytes({2, 0})));
    // Kind 1 is a known error reply, but an int32 (tag 3) sits where the code string belongs.
    EXPECT_FALSE(decodeReply(bytes({1, 3, 1, 0, 0, 0, 0, 0})));
    // Nesting up to the limit still decodes.
    EncodableValue value;
    for (int i = 0; i < kMaxDepth; ++i)
        value = EncodableList{value};
    EXPECT_TRUE(decodeValue(encodeValue(value)));
}

TEST(MethodCodec, randomBytesDecodeOrFailButNeverReadPastTheEnd)
{
    // The fixed seed repeats the same messages on every run with the same standard library, so a
    // failure can be run again.
    std::mt19937 random(81);
    std::uniform_int_distribution<int> length(0, 48);
    // Small tags are likelier, so that many messages get past the first byte.
    std::uniform_int_distribution<int> byte(0, 15);
    std::uniform_int_distribution<int> anyByte(0, 255);
    int decoded = 0;
    for (int i = 0; i < 20'000; ++i) {
        Bytes message(static_cast<std::size_t>(length(random)));
        for (auto& b : message)
            b = static_cast<std::uint8_t>(random() % 3 ? byte(random) : anyByte(random));
        // Decoding a copy of exactly the message's size: a read past its end would show
        // under the sanitizers and as garbage here.
        const Bytes exact(message);
        decoded += decodeValue(exact) ? 1 : 0;
        decodeMethodCall(exact);
        decodeReply(exact);
    }
    // Guards the test itself: if no message decoded at all, the random bytes would only be
    // exercising the rejection of the first tag.
    EXPECT_GT(decoded, 0);
}

TEST(MethodCodec, aMethodCallNamedByANonStringSaysSo)
{
    // A well-formed int32 where the name belongs, and nothing after it. The name's type decides
    // the failure kind, although the arguments are missing as well.
    const Decoded<MethodCall> decoded = decodeMethodCall(bytes({3, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(decoded);
    EXPECT_EQ(decoded.failure, DecodeFailure::methodNameNotString);
}

} // namespace
} // namespace zarv::engine
