/*
 * Pins the binary form of values in both directions: values are encoded and compared with a table
 * of hex bytes, encoded and decoded again, and finally broken input is decoded to check the exact
 * error text. A value starts with a tag byte that decides how the payload after it is read. Lists
 * of one fixed kind store bare payloads, while open lists and maps store a tag before every
 * element. Changing an expected byte row means changing the stored format, not just a test.
 */
#include "foundation/store/raw_record.h"
#include "foundation/store/value_codec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zarv;

namespace {

std::string hexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// QByteArray::fromHex skips characters that are not hex digits, so the table can group bytes by
// field. Passing the result through hexOf gives one space per byte, the same spacing as the
// encoded side.
std::string normalised(const char* text)
{
    return hexOf(QByteArray::fromHex(text));
}

} // namespace

TEST(ValueCodec, WritesEveryKindByteForByte)
{
    // Above 2^53 a double can no longer hold every integer. 2^53 + 1 lies halfway between two
    // doubles and rounds to 2^53, so it shows the loss that comes with storing integers as
    // doubles.
    const qint64 twoTo53 = qint64(1) << 53;
    struct Case {
        const char* name;
        Value value;
        const char* bytes;
    };
    // Numbers and lengths are little-endian: the double 1.0 is 3ff0000000000000, written as
    // 000000000000f03f. A text length counts UTF-8 bytes, not characters, so "aö" has length 3.
    // Date-times are a double of whole milliseconds plus a UTC byte; -500 us is floored to -1 ms,
    // not cut to 0. A list declared integer or text keeps its compact tag only while every element
    // fits, otherwise it becomes the open list with tag 0a.
    const Case cases[] = {
        {"absent", Value(), "00"},
        {"true", Value(true), "03 01"},
        {"false", Value(false), "03 00"},
        {"integer as a double", Value(1), "01 000000000000f03f"},
        {"negative integer", Value(-2), "01 00000000000000c0"},
        {"2^53 + 1 travels as 2^53", Value(twoTo53 + 1), "01 0000000000004043"},
        {"real", Value(2.0), "02 0000000000000040"},
        {"text in UTF-8", Value(QStringLiteral("aö")), "04 03000000 61c3b6"},
        {"empty text", Value(QString()), "04 00000000"},
        {"byte buffer", Value(QByteArray("\x01\xff", 2)), "05 02000000 01ff"},
        {"integer list", Value(ValueList{1, 2}, ListKind::integer), "06 02000000 000000000000f03f 0000000000000040"},
        {"real list", Value(ValueList{0.5}, ListKind::real), "07 01000000 000000000000e03f"},
        {"flag list", Value(ValueList{true, false}, ListKind::boolean), "08 02000000 0100"},
        {"text list", Value::textList({"a", "bc"}), "09 02000000 01000000 61 02000000 6263"},
        {"text list with an absent element", Value(ValueList{"a", Value()}, ListKind::text),
         "0a 02000000 04 01000000 61 00"},
        {"list of open kind holding texts only", Value(ValueList{"a"}), "0a 01000000 04 01000000 61"},
        {"integer list holding a real falls back to tag 10", Value(ValueList{1, 2.5}, ListKind::integer),
         "0a 02000000 01 000000000000f03f 02 0000000000000440"},
        {"empty list of open kind", Value(ValueList{}), "0a 00000000"},
        {"map", Value(ValueMap{{"k", 1}, {"a", Value()}}), "0b 02000000 04 01000000 6b 01 000000000000f03f 04 01000000 61 00"},
        {"+500 us UTC", Value(DateTime::fromMicrosecondsSinceEpoch(500, true)), "12 0000000000000000 01"},
        {"-500 us UTC", Value(DateTime::fromMicrosecondsSinceEpoch(-500, true)), "12 000000000000f0bf 01"},
        {"1 ms local", Value(DateTime::fromMillisecondsSinceEpoch(1)), "12 000000000000f03f 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = encodeValue(c.value);
        ASSERT_TRUE(encoded.ok()) << encoded.error().message.toStdString();
        EXPECT_EQ(hexOf(encoded.value()), normalised(c.bytes));
    }
}

TEST(ValueCodec, ReadsBackTheKindThatWasWritten)
{
    const qint64 twoTo53 = qint64(1) << 53;
    struct Case {
        const char* name;
        Value written;
        Value read;
        // Rows that are not lists, and lists of open kind, leave this at any, which is also what
        // the decoded value must report.
        ListKind listKind = ListKind::any;
    };
    // The expected value differs from the written one where the format loses detail: -1500 us is
    // floored to -2 ms, which reads back as -2000 us.
    const Case cases[] = {
        {"integer", Value(-7), Value(-7)},
        {"real holding a whole number", Value(3.0), Value(3.0)},
        {"2^53 + 1 reads back as 2^53", Value(twoTo53 + 1), Value(twoTo53)},
        {"flag", Value(true), Value(true)},
        {"text", Value(QStringLiteral("Бараа")), Value(QStringLiteral("Бараа"))},
        {"text list", Value::textList({"a", ""}), Value::textList({"a", ""}), ListKind::text},
        {"integer list", Value(ValueList{1, -2}, ListKind::integer), Value(ValueList{1, -2}), ListKind::integer},
        {"nested lists and maps", Value(ValueList{Value(ValueMap{{"x", ValueList{1, "y"}}}), Value()}),
         Value(ValueList{Value(ValueMap{{"x", ValueList{1, "y"}}}), Value()})},
        {"microseconds are dropped, milliseconds floored",
         Value(DateTime::fromMicrosecondsSinceEpoch(-1500, false)), Value(DateTime::fromMicrosecondsSinceEpoch(-2000, false))},
        {"UTC flag survives", Value(DateTime::utc(2025, 3, 7, 9, 5, 1, 250)), Value(DateTime::utc(2025, 3, 7, 9, 5, 1, 250))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = encodeValue(c.written);
        ASSERT_TRUE(encoded.ok());
        const auto decoded = decodeValue(encoded.value());
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(decoded.value(), c.read);
        // Equality treats an integer and a real of the same value as equal, and ignores the
        // declared kind of a list, so both kinds need their own checks. Without them, 3.0 could
        // come back as the integer 3 unnoticed.
        EXPECT_EQ(decoded.value().kind(), c.read.kind());
        EXPECT_EQ(decoded.value().listKind(), c.listKind);
    }
}

TEST(ValueCodec, ReadingFailsWithTheStoreTexts)
{
    // Each round opens an open list (tag 0a) with a count of one, so the 600 lists sit inside each
    // other and the final 00 is the innermost element. The input is complete and well formed, so
    // only the depth limit of 512 can reject it.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "0a01000000";
    deep += "00";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // Tags are hex in the input but decimal in the message: 0c is 12, 13 is 19 and 63 is 99. The
    // huge count ffffffff is followed by a single element, so the read must end with the ordinary
    // shortage error.
    const Case cases[] = {
        {"nothing at all", QByteArray::fromHex(""), "Not enough bytes available."},
        {"a double cut short", QByteArray::fromHex("01 0000"), "Not enough bytes available."},
        {"a text longer than the buffer", QByteArray::fromHex("04 05000000 6162"), "Not enough bytes available."},
        {"a length cut short", QByteArray::fromHex("04 0500"), "Not enough bytes available."},
        {"a huge list count", QByteArray::fromHex("0a ffffffff 00"), "Not enough bytes available."},
        {"a date-time without its zone byte", QByteArray::fromHex("12 0000000000000000"), "Not enough bytes available."},
        {"an unused tag", QByteArray::fromHex("0c"), "Cannot read, unknown typeId: 12. Did you forget to register an adapter?"},
        {"a tag between the tables", QByteArray::fromHex("13"), "Cannot read, unknown typeId: 19. Did you forget to register an adapter?"},
        {"a record without an adapter", QByteArray::fromHex("63 00"),
         "Cannot read, unknown typeId: 99. Did you forget to register an adapter?"},
        {"text that is not UTF-8", QByteArray::fromHex("04 01000000 ff"), "Cannot read a text that is not UTF-8."},
        {"a map key that is no text", QByteArray::fromHex("0b 01000000 01 000000000000f03f 00"),
         "Cannot read a map key that is an integer; map keys are texts."},
        {"an integer that is not a number", QByteArray::fromHex("01 000000000000f87f"), "Cannot read an integer from NaN."},
        {"nesting deeper than 512 levels", QByteArray::fromHex(QByteArray::fromStdString(deep)),
         "Cannot read values nested deeper than 512 levels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A registry with nothing added is passed explicitly, so the result for tag 99 cannot
        // depend on adapters registered elsewhere in the test program.
        AdapterRegistry empty;
        const auto decoded = decodeValue(c.bytes, empty);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().message.toStdString(), c.message);
    }
}

TEST(ValueCodec, ANonZeroFlagByteReadsAsTrue)
{
    // The writer produces only 00 or 01 for a flag; the reader accepts 07 as well and yields a
    // plain true.
    const auto decoded = decodeValue(QByteArray::fromHex("03 07"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), Value(true));
}

TEST(ValueCodec, WritingARecordWithoutAnAdapterFails)
{
    AdapterRegistry empty;
    const Value record = Value::fromRecord(RawRecord{5, {{0, Value("a")}}});
    // The record is an element of a list, so the error has to travel from the nested write out
    // through the list to the caller.
    const auto encoded = encodeValue(Value(ValueList{record}), empty);
    ASSERT_FALSE(encoded.ok());
    EXPECT_EQ(encoded.error().message.toStdString(),
              "Cannot write, unknown type: RawRecord. Did you forget to register an adapter?");
}
