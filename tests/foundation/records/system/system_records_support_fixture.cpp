/*
 * Turns hex text into bytes and back, and takes stored records apart into a tag and pairs so that
 * tests can change one pair and join them again. splitRecord and joinRecord follow the same
 * layout: tag, pair count, then an index byte and a tagged value per pair. The fixture fills the
 * registry both of them need.
 */
#include "system_records_support.h"

#include "foundation/records/key_value_pair.h"
#include "foundation/records/system/system_record_adapters.h"

namespace zarv::test {

QByteArray hex(const char* text)
{
    QByteArray digits(text);
    digits.replace(' ', "");
    return QByteArray::fromHex(digits);
}

std::string hexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

QList<int> StoredBody::indices() const
{
    QList<int> out;
    for (const auto& pair : pairs)
        out.append(pair.first);
    return out;
}

Value StoredBody::at(int index) const
{
    // A stored null and a missing index both come back as a null value; indices() tells them
    // apart.
    for (const auto& pair : pairs)
        if (pair.first == index)
            return pair.second;
    return Value();
}

StoredBody StoredBody::without(int index) const
{
    StoredBody out{.tag = tag, .pairs = {}};
    for (const auto& pair : pairs)
        if (pair.first != index)
            out.pairs.append(pair);
    return out;
}

StoredBody StoredBody::with(int index, const Value& value) const
{
    StoredBody out = without(index);
    // The new pair goes to the end, so replacing any but the last pair changes the order of the
    // indices.
    out.pairs.append({index, value});
    return out;
}

StoredBody splitRecord(const QByteArray& bytes, const AdapterRegistry& registry)
{
    StoredBody body;
    try {
        ValueReader reader(bytes, registry);
        body.tag = reader.readByte();
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int index = reader.readByte();
            body.pairs.append({index, reader.readValue()});
        }
        EXPECT_EQ(reader.remaining(), 0) << "bytes after the body";
    } catch (const CodecFailure& failed) {
        // The failure is recorded without stopping the test, and the caller gets the pairs read
        // before the bad one.
        ADD_FAILURE() << "malformed body: " << failed.message().toStdString();
    }
    return body;
}

QByteArray joinRecord(const StoredBody& body, const AdapterRegistry& registry)
{
    ValueWriter writer(registry);
    writer.writeByte(body.tag);
    // Count and index take one byte each, so a body can describe at most 255 pairs.
    writer.writeByte(quint8(body.pairs.size()));
    for (const auto& [index, value] : body.pairs) {
        writer.writeByte(quint8(index));
        writer.writeValue(value);
    }
    return writer.takeBytes();
}

void SystemRecordsTest::SetUp()
{
    // The system registration does not include KeyValuePair, so it is added separately. A failed
    // assertion here keeps the test body from running.
    ASSERT_TRUE(registerRecordAdapter<KeyValuePair>(registry).ok());
    const auto registered = registerSystemRecordAdapters(registry);
    ASSERT_TRUE(registered.ok()) << registered.error().message.toStdString();
}

} // namespace zarv::test
