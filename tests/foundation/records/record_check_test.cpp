// Reading stored records without making all of them: the check that a box of encoded records
// runs on every entry when it opens (it may give up, but never passes bytes that decoding
// refuses), and the reading of only some fields.
#include "sample_records.h"

#include "foundation/store/box_codecs.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

// Spaces are skipped by QByteArray::fromHex, so the cases can group type, count, index, tag and
// value.
QByteArray fromHex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Holds the registry with the sample records, used for encoding, checking and decoding alike. The
// helpers are templates so that the same sweep of damaged bytes can run on different record types.
class RecordCheck : public ::testing::Test {
protected:
    void SetUp() override { registerSamples(registry); }

    template<typename R>
    QByteArray encoded(const R& record)
    {
        const auto bytes = encodeRecord(record, registry);
        // This is an EXPECT because a fatal assertion can only be used in a function returning
        // void. After a failure the caller gets an empty array and the test goes on, already
        // marked as failed.
        EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
        return bytes.ok() ? bytes.value() : QByteArray();
    }

    /// Every way of cutting `bytes` short and of changing one of its bytes: the check may
    /// refuse any of them, but what it passes must decode.
    template<typename R>
    void expectNoRefusalPasses(const QByteArray& bytes)
    {
        // Counts what the check lets through. Without it, a check that refused everything would
        // satisfy the sweep.
        int passed = 0;
        const auto expectReads = [&](const QByteArray& changed, const std::string& how) {
            // Only one direction is tested: a refusal by the check proves nothing about decoding,
            // so it ends the case, while a pass obliges decoding to succeed.
            if (!certainlyReadable<R>(changed, registry))
                return;
            ++passed;
            const auto read = decodeStoredRecord<R>(changed, registry);
            EXPECT_TRUE(read.ok()) << how << ": the check passed bytes that decoding refuses: "
                                   << read.error().message.toStdString();
        };
        // Lengths run from 0 to one less than the full size, so the uncut record is not among
        // them.
        for (qsizetype length = 0; length < bytes.size(); ++length)
            expectReads(bytes.left(length), "cut to " + std::to_string(length));
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            // Several of these bytes have a meaning in the stored form: 00 is absent, 01 an
            // integer, 02 a real, 04 a text, 0a a list, 0b a map, 12 a date-time and 48 the type
            // of a pair. In UTF-8, 80 is a continuation byte, c3 starts a two-byte character and
            // ff never occurs, so texts get broken too.
            for (const quint8 replacement : {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x09, 0x0a, 0x0b, 0x12, 0x48, 0x80, 0xc3, 0xff}) {
                // Each change starts from a fresh copy, so exactly one position differs at a time.
                // Where the replacement equals the byte already there, the record stays whole.
                QByteArray changed = bytes;
                changed[at] = char(replacement);
                expectReads(changed, "byte " + std::to_string(at) + " set to " + std::to_string(replacement));
            }
        }
        EXPECT_GT(passed, 0) << "the check passed nothing at all";
    }

    AdapterRegistry registry;
};

// Gives every member but rate a value, so that a reader has to step over lists, maps, nested
// records and a record inside an open list. The rate is cleared explicitly because its member
// initialiser is 10, which would otherwise be stored.
Sample fullSample()
{
    return Sample{
        .text = "Бараа",
        .integer = -12,
        .real = 10.0,
        .number = Number(2.5),
        .flag = true,
        .when = DateTime::utc(2025, 3, 7, 9, 5, 1, 250),
        .map = ValueMap{{"z", 1}, {"a", ValueList{2.0, Value()}}},
        .texts = QList<QString>{"a", "сүү"},
        .maps = QList<ValueMap>{ValueMap{{"barcode", "1"}}, ValueMap{}},
        .reals = QList<double>{1.0, 0.5},
        .anything = ValueList{1, "a", Value(), Value::fromRecord(KeyValuePair{.key = "k"})},
        .open = Value(ValueMap{{"k", true}}),
        .pair = KeyValuePair{.key = "a"},
        .pairs = QList<KeyValuePair>{KeyValuePair{.value = "v"}, KeyValuePair{}},
        .rate = std::nullopt,
        .small = 3,
    };
}

} // namespace

TEST_F(RecordCheck, PassesWhatReadsAndNeverWhatDecodingRefuses)
{
    const QByteArray sample = encoded(fullSample());
    EXPECT_TRUE(certainlyReadable<Sample>(sample, registry));
    expectNoRefusalPasses<Sample>(sample);

    // Ordered has a required field, which Sample does not show, so the sweep also covers damage to
    // such a field.
    const QByteArray ordered = encoded(Ordered{.name = "A", .count = 3});
    EXPECT_TRUE(certainlyReadable<Ordered>(ordered, registry));
    expectNoRefusalPasses<Ordered>(ordered);
}

TEST_F(RecordCheck, RefusesOrGivesUpWhereDecodingFails)
{
    struct Case {
        const char* name;
        const char* bytes;
    };
    // The refusals of the stored form's own tests, and bytes that are not a Sample at all.
    const Case cases[] = {
        {"a real where an integer is declared", "e8 01 01 02 000000000000f03f"},
        {"an integer where a real is declared", "e8 01 02 01 000000000000f03f"},
        {"a text list holding an integer", "e8 01 07 0a 01000000 01 000000000000f03f"},
        {"another record where a pair is declared", "e8 01 0c ec 00"},
        {"a wrong kind inside a nested record", "e8 01 0c 48 01 00 01 000000000000f03f"},
        {"an integer too large for its member", "e8 01 0f 01 000000c00b5ae641"},
        {"an integer that is not finite", "e8 01 01 01 000000000000f07f"},
        {"a text that is not UTF-8", "e8 01 00 04 02000000 c328"},
        {"a text holding an encoded surrogate", "e8 01 00 04 03000000 eda080"},
        {"a text holding an overlong form", "e8 01 00 04 03000000 e08080"},
        {"a text cut inside a character", "e8 01 00 04 01000000 d0"},
        {"a map key that is no text", "e8 01 06 0b 01000000 01 000000000000f03f 00"},
        {"an unknown tag in an open value", "e8 01 0b 11"},
        {"a record of an unknown type in an open value", "e8 01 0b d0 00"},
        {"a truncated body", "e8 02 00 04 01000000 61"},
        {"a body without its count", "e8"},
        {"another record", "ec 02 00 00 01 00"},
        {"no record", "04 01000000 61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = fromHex(c.bytes);
        // Asserts first that decoding refuses the bytes. If a case became readable, a refusal by
        // the check would no longer show what the case is for.
        ASSERT_FALSE(decodeStoredRecord<Sample>(bytes, registry).ok()) << "the case must be a refusal";
        EXPECT_FALSE(certainlyReadable<Sample>(bytes, registry));
    }
    // One field, index 1, written with the tag 00. Absence is a valid form for an optional field
    // but not for a required one.
    const QByteArray required = fromHex("e9 01 01 00");
    ASSERT_FALSE(decodeStoredRecord<Ordered>(required, registry).ok());
    EXPECT_FALSE(certainlyReadable<Ordered>(required, registry)) << "a required field written absent";
}

TEST_F(RecordCheck, GivesUpOnWhatOnlyDecodingTells)
{
    // A custom store reader and a hand-written body: the check cannot judge them, so it
    // leaves them to decoding, which reads them.
    const QByteArray custom = encoded(Custom{.code = "x"});
    EXPECT_FALSE(certainlyReadable<Custom>(custom, registry));
    EXPECT_TRUE(decodeStoredRecord<Custom>(custom, registry).ok());
    const QByteArray handWritten = encoded(HandWritten{.code = "42"});
    EXPECT_FALSE(certainlyReadable<HandWritten>(handWritten, registry));
    EXPECT_TRUE(decodeStoredRecord<HandWritten>(handWritten, registry).ok());

    // A registry without the record's own adapter: only decoding tells.
    AdapterRegistry other;
    ASSERT_TRUE(registerRecordAdapter<KeyValuePair>(other).ok());
    // The bytes are made with the fixture's registry and are sound; only the registry handed to
    // the check lacks Sample. Knowing the nested pair type is not enough.
    EXPECT_FALSE(certainlyReadable<Sample>(encoded(fullSample()), other));
}

TEST_F(RecordCheck, ReadsOnlyTheWantedFieldsSteppingOverTheOthers)
{
    const Sample full = fullSample();
    const QByteArray bytes = encoded(full);
    // The wanted fields come first, in the middle and last, past values of every kind.
    const records::StoredFieldSet wanted = records::storedFieldSet<Sample>(&Sample::text, &Sample::pair, &Sample::small);
    EXPECT_EQ(wanted.count(), 3u);
    const auto read = decodeRecordFields<Sample>(bytes, wanted, registry);
    // Comparing the whole record also shows that no unwanted field was filled in from the bytes.
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    // The other fields keep their member initialisers (flag false, rate 10).
    EXPECT_EQ(read.value(), (Sample{.text = full.text, .pair = full.pair, .small = full.small}));

    // Index 0 is the wanted text but is tagged 01, an integer, so the reading fails and names the
    // record, member and index.
    const auto refused = decodeRecordFields<Sample>(fromHex("e8 01 00 01 000000000000f03f"), wanted, registry);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.toStdString(), "Sample.text (index 0): expected a text, found an integer");
    EXPECT_TRUE(decodeRecordFields<Sample>(fromHex("e8 01 01 02 000000000000f03f"), wanted, registry).ok())
        << "a wrong kind in a field that is not wanted is stepped over";
    // The last byte belongs to small, which is wanted, so the cut is met while reading it.
    EXPECT_FALSE(decodeRecordFields<Sample>(bytes.left(bytes.size() - 1), wanted, registry).ok());
}

TEST_F(RecordCheck, VisitsOnlyTheWantedValuesWithoutMakingTheRecord)
{
    const QByteArray bytes = encoded(fullSample());
    const records::StoredFieldSet wanted = records::storedFieldSet<Sample>(&Sample::text, &Sample::maps, &Sample::small);
    EXPECT_EQ(records::storeIndexOf<Sample>(&Sample::maps), 8);
    QList<int> visited;
    // A view owns no bytes. What it points at has to live until the comparison below.
    QByteArrayView text;
    std::optional<QList<ValueMap>> maps;
    // The visitor captures this by reference, so setting it later makes the same visitor fail on
    // its third field.
    bool refuseSmall = false;
    const auto visit = [&](quint8 index, ValueReader& reader) {
        visited.append(index);
        // Reads the tag, the length and then the raw UTF-8 bytes, in the order in which they are
        // stored, without making a QString.
        if (index == 0) {
            EXPECT_EQ(reader.readByte(), ValueTag::text);
            text = reader.readUtf8Bytes(reader.readUint32());
        } else if (index == 8) {
            // Reads the value in its general form first and then converts it to the declared type
            // of the member.
            maps = records::readStoredAs<std::optional<QList<ValueMap>>>(reader.readValue());
        } else if (refuseSmall) {
            ValueReader::fail(QStringLiteral("refused"));
        } else {
            EXPECT_EQ(reader.readValue(), Value(3));
        }
    };
    ASSERT_TRUE(visitStoredFields<Sample>(bytes, wanted, visit, registry));
    // The visitor appends to the same list on every call, so the order is checked before the
    // failing visits below.
    EXPECT_EQ(visited, (QList<int>{0, 8, 15}));
    EXPECT_EQ(text, QByteArrayView(QStringLiteral("Бараа").toUtf8()));
    EXPECT_EQ(maps, fullSample().maps);

    // A failing visitor, cut bytes and another record's bytes: false, never a throw.
    EXPECT_FALSE(visitStoredFields<Sample>(bytes.left(bytes.size() - 1), wanted, visit, registry));
    // A pair starts with the type 48 where a Sample starts with e8, so its bytes are refused for
    // this record.
    EXPECT_FALSE(visitStoredFields<Sample>(encoded(KeyValuePair{.key = "k"}), wanted, visit, registry));
    refuseSmall = true;
    EXPECT_FALSE(visitStoredFields<Sample>(bytes, wanted, visit, registry));
}
