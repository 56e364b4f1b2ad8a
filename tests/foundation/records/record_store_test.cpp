/*
 * Checks how records become bytes and come back: the layout written, what a reader accepts and the
 * exact message when it refuses. The fixture gives each test fresh registries, through which a
 * record is encoded or bytes spelled out in hex are decoded. A body opens with a type byte, 32
 * plus the type id, then a pair count, then index, tag and value for each pair. Bytes and messages
 * are compared literally, so a change to the stored form breaks these tests.
 */
#include "sample_records.h"

#include "foundation/store/raw_record.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

std::string hexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

class RecordStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSamples(registry);
        registerLongForm(longRegistry);
    }

    template<typename R>
    QByteArray encoded(const R& record, const AdapterRegistry& with)
    {
        // A failed encode is recorded but does not end the test, since ASSERT cannot be used in a
        // function that returns a value. The caller then gets an empty array.
        const auto bytes = encodeRecord(record, with);
        EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
        return bytes.ok() ? bytes.value() : QByteArray();
    }
    template<typename R>
    QByteArray encoded(const R& record)
    {
        return encoded(record, registry);
    }

    // Bytes written as LongForm are read back as ShortForm and the reverse, so both answer to one
    // type id. The registry passed in decides which of them reads.
    AdapterRegistry registry;
    AdapterRegistry longRegistry;
};

} // namespace

TEST_F(RecordStore, EveryKindReadsBackEqual)
{
    const Sample full{
        .text = "Бараа",
        .integer = -12,
        .real = 10.0,
        .number = Number(2.5),
        .flag = true,
        .when = DateTime::utc(2025, 3, 7, 9, 5, 1, 250),
        .map = ValueMap{{"z", 1}, {"a", ValueList{2.0, Value()}}},
        .texts = QList<QString>{"a", ""},
        .maps = QList<ValueMap>{ValueMap{{"barcode", "1"}}, ValueMap{}},
        .reals = QList<double>{1.0, 0.5},
        .anything = ValueList{1, "a", Value()},
        .open = Value(ValueMap{{"k", true}}),
        .pair = KeyValuePair{.key = "a"},
        .pairs = QList<KeyValuePair>{KeyValuePair{.value = "v"}, KeyValuePair{}},
        .rate = std::nullopt,
        .small = 3,
    };
    const auto back = decodeRecord<Sample>(encoded(full), registry);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), full);
    // Equality takes 5 and 5.0 as the same number, so the comparison above does not show whether
    // the number kept its kind.
    EXPECT_TRUE(back.value().number->isReal());

    const Custom custom{
        .user = "u",
        .byKey = TextMap<KeyValuePair>{{"p2", KeyValuePair{.key = "2"}}, {"p1", KeyValuePair{.key = "1"}}},
        .gaps = QList<std::optional<QString>>{"a", std::nullopt},
    };
    const auto customBack = decodeRecord<Custom>(encoded(custom), registry);
    ASSERT_TRUE(customBack.ok()) << customBack.error().message.toStdString();
    EXPECT_EQ(customBack.value(), custom);
    EXPECT_EQ(customBack.value().byKey->begin()->first, "p2");
}

TEST_F(RecordStore, BodyIsTheCountThenIndexAndValueInWriteOrder)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    // In the first row e9 is the type byte and 04 the pair count. Index 3 comes first with tag 1,
    // an integer held as the eight little-endian bytes of the double 3.0; index 1 follows with tag
    // 4, a four-byte length of 1 and 41 for A; 2 and 4 are absent, tag 0. A tag 9 list gives its
    // texts without tags of their own, while tag 10 puts one before each element, which is what
    // lets it hold an absent one.
    const Case cases[] = {
        {"own write order, gap at index 0, unstored field left out",
         encoded(Ordered{.name = "A", .count = 3, .localOnly = "l"}),
         "e9 04 03 01 0000000000000840 01 04 01000000 41 02 00 04 00"},
        {"every field written, empty ones as tag 0", encoded(ShortForm{}), "ec 02 00 00 01 00"},
        {"a text list without an absent element takes tag 9",
         encoded(Custom{.gaps = QList<std::optional<QString>>{"a"}}),
         "ed 07 00 00 01 00 02 00 03 00 04 00 05 00 06 09 01000000 01000000 61"},
        {"a text list with an absent element takes tag 10",
         encoded(Custom{.gaps = QList<std::optional<QString>>{"a", std::nullopt}}),
         "ed 07 00 00 01 00 02 00 03 00 04 00 05 00 06 0a 02000000 04 01000000 61 00"},
        {"a map of records takes tag 11, each record 32 + its type id",
         encoded(Custom{.byKey = TextMap<KeyValuePair>{{"k", KeyValuePair{}}}}),
         "ed 07 00 00 01 00 02 00 03 00 04 00 05 0b 01000000 04 01000000 6b 48 02 00 00 01 00 06 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexOf(c.bytes), hexOf(hex(c.expected)));
    }
}

TEST_F(RecordStore, ListsKeepTheirDeclaredElementKind)
{
    AdapterRegistry raw(&registry);
    ASSERT_TRUE(raw.registerAdapter(std::make_shared<RawRecordAdapter>(Sample::storeTypeId)).ok());
    const auto decoded = decodeValue(encoded(Sample{.texts = QList<QString>{"a"}, .anything = ValueList{"a"}}), raw);
    ASSERT_TRUE(decoded.ok());
    const RawRecord* body = decoded.value().recordIf<RawRecord>();
    ASSERT_NE(body, nullptr);
    // Absent fields are written as well, so indices 0 to 15 are all there. Both lists hold just
    // the text a, yet index 7 reads as a text list and index 10 as an open one: the member's
    // declared type decides, not the contents.
    EXPECT_EQ(body->fields.size(), 16u);
    EXPECT_EQ(body->field(7)->listKind(), ListKind::text);
    EXPECT_EQ(body->field(10)->listKind(), ListKind::any);
}

TEST_F(RecordStore, ReaderAcceptsOlderAndNewerForms)
{
    const auto fromLonger = decodeRecord<ShortForm>(
        encoded(LongForm{.a = "x", .b = 2, .c = "c", .d = QList<QString>{"d"}}, longRegistry), registry);
    ASSERT_TRUE(fromLonger.ok()) << fromLonger.error().message.toStdString();
    EXPECT_EQ(fromLonger.value(), (ShortForm{.a = "x", .b = 2}));

    const auto fromShorter = decodeRecord<LongForm>(encoded(ShortForm{.a = "x", .b = 2}), longRegistry);
    ASSERT_TRUE(fromShorter.ok()) << fromShorter.error().message.toStdString();
    EXPECT_EQ(fromShorter.value(), (LongForm{.a = "x", .b = 2}));
}

TEST_F(RecordStore, ReadingBodies)
{
    struct Case {
        const char* name;
        const char* bytes;
        Sample expected;
    };
    // A decoded Sample does not start from the defaults of a new one, flag false and rate 10.0, so
    // the rows set both to absent unless the body supplies them. In the second row 63 is index 99,
    // unknown to Sample, but its flag value still has to be read to find where the next pair
    // begins. In the fifth the eight bytes are the double 5.0, and tag 1 makes it the integer 5.
    const Case cases[] = {
        {"no defaults on the stored path", "e8 00", Sample{.flag = std::nullopt, .rate = std::nullopt}},
        {"an unknown index is ignored", "e8 02 63 03 01 00 04 01000000 61",
         Sample{.text = "a", .flag = std::nullopt, .rate = std::nullopt}},
        {"pairs in any order", "e8 02 0e 02 000000000000f03f 00 04 01000000 61",
         Sample{.text = "a", .flag = std::nullopt, .rate = 1.0}},
        {"a later pair for the same index wins", "e8 02 00 04 01000000 61 00 04 01000000 62",
         Sample{.text = "b", .flag = std::nullopt, .rate = std::nullopt}},
        {"an integer into an either-number", "e8 01 03 01 0000000000001440",
         Sample{.number = Number(5), .flag = std::nullopt, .rate = std::nullopt}},
        {"a text list written element by element", "e8 01 07 0a 01000000 04 01000000 61",
         Sample{.flag = std::nullopt, .texts = QList<QString>{"a"}, .rate = std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeRecord<Sample>(hex(c.bytes), registry);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        EXPECT_EQ(read.value(), c.expected);
    }
}

TEST_F(RecordStore, AWrongKindOrAMissingRequiredFieldFailsTheReading)
{
    struct Case {
        const char* name;
        const char* bytes;
        const char* message;
    };
    // Number kinds are not converted: a stored real 1.0 is refused for integer although it is
    // whole, and an integer 1 for real. An error in a nested record names only the innermost
    // field. A required field fails alike when its index is missing and when it is written with
    // tag 0. The cut bodies promise more than they hold, such as a count of 2 with one pair or a
    // text length of 5 with one byte.
    const Case cases[] = {
        {"a flag where an integer is declared", "ec 02 00 04 01000000 61 01 03 01",
         "ShortForm.b (index 1): expected an integer, found a flag"},
        {"a real where an integer is declared", "e8 01 01 02 000000000000f03f",
         "Sample.integer (index 1): expected an integer, found a real"},
        {"an integer where a real is declared", "e8 01 02 01 000000000000f03f",
         "Sample.real (index 2): expected a real, found an integer"},
        {"a text list holding an integer", "e8 01 07 0a 01000000 01 000000000000f03f",
         "Sample.texts (index 7): element 0: expected a text, found an integer"},
        {"another record where a pair is declared", "e8 01 0c ec 00",
         "Sample.pair (index 12): expected a KeyValuePair record, found a ShortForm record"},
        {"a wrong kind inside a nested record", "e8 01 0c 48 01 00 01 000000000000f03f",
         "KeyValuePair.key (index 0): expected a text, found an integer"},
        {"an integer too large for its member", "e8 01 0f 01 000000c00b5ae641",
         "Sample.small (index 15): the integer 3000000000 is out of range"},
        {"a required field missing", "e9 01 03 01 0000000000000840", "Ordered.name (index 1) is required but absent."},
        {"a required field written absent", "e9 01 01 00", "Ordered.name (index 1) is required but absent."},
        {"a truncated body", "ec 02 00 04 01000000 61", "Not enough bytes available."},
        {"a body cut inside a value", "ec 02 00 04 05000000 61", "Not enough bytes available."},
        {"a body without its count", "ec", "Not enough bytes available."},
        {"a nested record cut short", "e8 01 0c 48 02 00 00", "Not enough bytes available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hex(c.bytes);
        const auto value = decodeValue(bytes, registry);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().message.toStdString(), c.message);
    }
}

TEST_F(RecordStore, OwnStoreReaderAndUnknownTypes)
{
    // Custom reads code by its own rule: an integer is accepted and becomes the text 5, with no
    // decimal part, and a text is kept.
    const auto fromInteger = decodeRecord<Custom>(hex("ed 01 04 01 0000000000001440"), registry);
    ASSERT_TRUE(fromInteger.ok()) << fromInteger.error().message.toStdString();
    EXPECT_EQ(fromInteger.value().code, "5");
    const auto fromText = decodeRecord<Custom>(hex("ed 01 04 04 01000000 78"), registry);
    ASSERT_TRUE(fromText.ok());
    EXPECT_EQ(fromText.value().code, "x");

    // Registering Sample does not bring in the adapter for its pair member. An absent pair needs
    // none, so the gap shows only once a KeyValuePair has to be written.
    AdapterRegistry withoutPairs;
    ASSERT_TRUE(registerRecordAdapter<Sample>(withoutPairs).ok());
    EXPECT_TRUE(encodeRecord(Sample{}, withoutPairs).ok());
    const auto refused = encodeRecord(Sample{.pair = KeyValuePair{}}, withoutPairs);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.toStdString(),
              "Cannot write, unknown type: KeyValuePair. Did you forget to register an adapter?");

    const auto other = decodeRecord<Sample>(encoded(ShortForm{}), registry);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message.toStdString(), "Expected a Sample record, found a ShortForm record.");
}

TEST_F(RecordStore, AHandWrittenBodyTakesThePlaceOfTheTable)
{
    // The hand-written body stores the text 42 as the integer 42 at index 0 and leaves tableOnly
    // out, so the record read back equals one that was never given the 7.
    const QByteArray bytes = encoded(HandWritten{.code = "42", .tableOnly = 7});
    EXPECT_EQ(hexOf(bytes), hexOf(hex("ee 01 00 01 0000000000004540")));
    const auto back = decodeRecord<HandWritten>(bytes, registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), HandWritten{.code = "42"});
    const auto refused = decodeRecord<HandWritten>(hex("ee 01 00 03 01"), registry);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.toStdString(), "HandWritten.code: expected an integer, found a flag");
    EXPECT_EQ(Value::fromRecord(HandWritten{}).toString(), "Instance of 'HandWritten'");
}

TEST_F(RecordStore, AdaptersOfTheSameRecordAreEqual)
{
    const RecordAdapterFor<Sample> a;
    const RecordAdapterFor<Sample> b;
    const RecordAdapterFor<ShortForm> c;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.typeId(), 200);
    EXPECT_EQ(a.typeName(), "Sample");

    AdapterRegistry twice;
    ASSERT_TRUE(registerRecordAdapter<Sample>(twice).ok());
    // A second registration of the same record is refused unless replacement is asked for
    // explicitly.
    EXPECT_FALSE(registerRecordAdapter<Sample>(twice).ok());
    EXPECT_TRUE(registerRecordAdapter<Sample>(twice, AdapterRegistry::Registration::replacement).ok());
}
