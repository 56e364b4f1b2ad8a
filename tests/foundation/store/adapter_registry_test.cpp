/*
 * Checks which adapter a registry uses for a type id when reading and for a record type when
 * writing, and the bytes that result. A small typed record and the generic raw record share an id
 * in several tests, so that one can replace or overlay the other. The stored bytes are a tag, a
 * field count and then pairs of index and value, and the raw record keeps pairs whose index the
 * typed one does not know.
 */
#include "foundation/store/adapter_registry.h"
#include "foundation/store/raw_record.h"
#include "foundation/store/value_codec.h"

#include <gtest/gtest.h>

using namespace zarv;

namespace {

/// A hand-written record and adapter, as a record with a departure from the generic stored
/// form would have: one text field at index 0.
struct Label {
    static constexpr const char* recordName = "Label";
    QString text;
    bool operator==(const Label&) const = default;
    QString toString() const { return QStringLiteral("Label(text: %1)").arg(text); }
};
size_t qHash(const Label& label, size_t seed = 0)
{
    return qHash(label.text, seed);
}

class LabelAdapter final : public RecordAdapter {
public:
    explicit LabelAdapter(int typeId = 24) : m_typeId(typeId) {}
    int typeId() const override { return m_typeId; }
    std::type_index recordType() const override { return typeid(Label); }
    QString typeName() const override { return QStringLiteral("Label"); }
    // The record arrives without its type, so the cast is only valid for a Label. That is the type
    // recordType() names, and the two must stay in step.
    void write(ValueWriter& writer, const void* record) const override
    {
        // The count comes first, then each index before its value. The read method relies on
        // exactly this order.
        writer.writeByte(1);
        writer.writeByte(0);
        writer.writeText(static_cast<const Label*>(record)->text);
    }
    Value read(ValueReader& reader) const override
    {
        Label label;
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int index = reader.readByte();
            // The value is read even when its index is unknown. Skipping it would leave the reader
            // in the middle of a value, and the next index would be wrong.
            const Value value = reader.readValue();
            if (index == 0)
                label.text = value.toText();
        }
        return Value::fromRecord(label);
    }

private:
    int m_typeId;
};

} // namespace

TEST(AdapterRegistry, OneAdapterPerIdUnlessMarkedAsAReplacement)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registry.registerAdapter(std::make_shared<LabelAdapter>(24)).ok());

    // A second adapter for a taken id is refused even though its class differs, and the first one
    // stays in place.
    const auto second = registry.registerAdapter(std::make_shared<RawRecordAdapter>(24));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message.toStdString(), "There is already a TypeAdapter for typeId 24.");
    EXPECT_EQ(registry.adapterFor(24)->recordType(), std::type_index(typeid(Label)));

    ASSERT_TRUE(registry.registerAdapter(std::make_shared<RawRecordAdapter>(24), AdapterRegistry::Registration::replacement)
                    .ok());
    EXPECT_EQ(registry.adapterFor(24)->recordType(), std::type_index(typeid(RawRecord)));
    // The replaced adapter no longer writes its records.
    EXPECT_EQ(registry.writerFor(typeid(Label)), nullptr);
    const auto refused = encodeValue(Value::fromRecord(Label{"x"}), registry);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.toStdString(),
              "Cannot write, unknown type: Label. Did you forget to register an adapter?");

    // Registering the typed adapter again restores it.
    ASSERT_TRUE(registry.registerAdapter(std::make_shared<LabelAdapter>(24), AdapterRegistry::Registration::replacement)
                    .ok());
    EXPECT_TRUE(encodeValue(Value::fromRecord(Label{"x"}), registry).ok());
}

TEST(AdapterRegistry, TypeIdsRunFrom0To223)
{
    struct Case {
        int typeId;
        bool accepted;
    };
    const Case cases[] = {{0, true}, {223, true}, {-1, false}, {224, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // A new registry for each case, so a refusal can only come from the id's range and not
        // from an id already taken.
        AdapterRegistry registry;
        const auto result = registry.registerAdapter(std::make_shared<RawRecordAdapter>(c.typeId));
        EXPECT_EQ(result.ok(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(result.error().message, QStringLiteral("Type id %1 is outside 0 to 223.").arg(c.typeId));
        }
    }
}

TEST(AdapterRegistry, TheHighestTypeIdUsesTag255)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registry.registerAdapter(std::make_shared<LabelAdapter>(223)).ok());
    const auto encoded = encodeValue(Value::fromRecord(Label{"a"}), registry);
    ASSERT_TRUE(encoded.ok());
    // The tag is 223 + 32 = 255, or ff, the largest value a byte can hold. Then come one field,
    // index 0, the text marker 04, the length 1 in four bytes with the lowest first, and the
    // letter a.
    EXPECT_EQ(encoded.value(), QByteArray::fromHex("ff 01 00 04 01000000 61"));
    const auto decoded = decodeValue(encoded.value(), registry);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded.value().recordIf<Label>(), Label{"a"});
}

TEST(AdapterRegistry, AdaptersCompareByClassAndHashByTypeId)
{
    const RawRecordAdapter raw24(24);
    const RawRecordAdapter otherRaw24(24);
    const LabelAdapter label24(24);
    EXPECT_TRUE(raw24 == otherRaw24);
    EXPECT_EQ(qHash(raw24), qHash(otherRaw24));
    EXPECT_FALSE(raw24 == label24);
    // The hash depends on the id alone, so it equals the hash of the plain number 24.
    EXPECT_EQ(qHash(raw24), qHash(24));
}

TEST(AdapterRegistry, AnOverlayGivesOneReadingItsOwnAdapter)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registry.registerAdapter(std::make_shared<LabelAdapter>(24)).ok());
    // The overlay keeps a pointer to its parent, so the parent is declared first and outlives it.
    AdapterRegistry rawItems(&registry);
    // Id 24 is already taken in the parent, yet no replacement mark is needed, because the overlay
    // has its own registrations.
    ASSERT_TRUE(rawItems.registerAdapter(std::make_shared<RawRecordAdapter>(24)).ok());

    // A body with an index that the typed record does not know and a flag at index 48.
    const QByteArray stored = QByteArray::fromHex("38 03 00 04 01000000 61 30 03 01 07 00");
    // The bytes start with tag 38, which is 56 = 24 + 32, and a count of 3. The pairs are index 0
    // with the text "a", index 48 (hex 30) with true and index 7 with null.
    const auto raw = decodeValue(stored, rawItems);
    ASSERT_TRUE(raw.ok()) << raw.error().message.toStdString();
    const RawRecord* record = raw.value().recordIf<RawRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->typeId, 24);
    ASSERT_NE(record->field(48), nullptr);
    EXPECT_EQ(*record->field(48), Value(true));
    // The fields print in stored order, 48 before 7, and are not sorted by index. Writing the same
    // bytes back depends on that.
    EXPECT_EQ(record->toString().toStdString(), "RawRecord(typeId: 24, 0: a, 48: true, 7: null)");

    // Written back through the overlay it gives the very same bytes; a repaired copy differs
    // only where it was repaired.
    EXPECT_EQ(encodeValue(raw.value(), rawItems).value(), stored);
    // The repair is made on a copy, because the pointer leads into the decoded value and is const.
    RawRecord repaired = *record;
    repaired.setField(48, Value());
    // Setting index 48 to null keeps its pair and its place: 30 03 01 becomes 30 00, and the count
    // stays 3.
    EXPECT_EQ(encodeValue(Value::fromRecord(repaired), rawItems).value(), QByteArray::fromHex("38 03 00 04 01000000 61 30 00 07 00"));

    // The parent still reads typed records, and the overlay does not write them.
    const auto typed = decodeValue(stored, registry);
    ASSERT_TRUE(typed.ok());
    // The typed adapter reads past indices 48 and 7 and keeps only the text, so writing this
    // record again would lose them.
    EXPECT_EQ(*typed.value().recordIf<Label>(), Label{"a"});
    EXPECT_FALSE(encodeValue(Value::fromRecord(Label{"a"}), rawItems).ok());
    EXPECT_TRUE(encodeValue(Value::fromRecord(Label{"a"}), registry).ok());
}

TEST(AdapterRegistry, ARawRecordKeepsALaterPairForTheSameIndexInThePlaceOfTheFirst)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registry.registerAdapter(std::make_shared<RawRecordAdapter>(3)).ok());
    // Tag 23 is 35 = 3 + 32. The three pairs are 1 with "a", 2 with null and 1 with "b". The last
    // overwrites the first where it stands, which leaves two fields with index 1 still in front.
    const auto decoded = decodeValue(QByteArray::fromHex("23 03 01 04 01000000 61 02 00 01 04 01000000 62"), registry);
    ASSERT_TRUE(decoded.ok());
    const RawRecord* record = decoded.value().recordIf<RawRecord>();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->fields.size(), 2u);
    EXPECT_EQ(record->fields[0].first, 1);
    EXPECT_EQ(record->fields[0].second, Value("b"));
}
