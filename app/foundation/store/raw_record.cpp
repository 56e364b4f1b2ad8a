/*
 * Carries a record body between bytes and an ordered list of index and value pairs without knowing
 * the record's class. The adapter's read builds the list through setField, callers inspect or
 * change it, and write puts the pairs back in list order. Equality and hashing both ignore that
 * order, so equal records hash alike.
 */
#include "foundation/store/raw_record.h"

#include "foundation/store/value_codec.h"

#include <QStringList>

#include <algorithm>

namespace zarv {

// The pointer leads into `fields`, so a setField that appends a pair may leave it dangling.
const Value* RawRecord::field(quint8 index) const
{
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& pair) { return pair.first == index; });
    return it == fields.end() ? nullptr : &it->second;
}

void RawRecord::setField(quint8 index, Value value)
{
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& pair) { return pair.first == index; });
    if (it != fields.end())
        it->second = std::move(value);
    else
        fields.emplace_back(index, std::move(value));
}

bool RawRecord::operator==(const RawRecord& other) const
{
    if (typeId != other.typeId || fields.size() != other.fields.size())
        return false;
    // Checking one direction is enough because the counts match and setField keeps each index
    // unique.
    return std::all_of(fields.begin(), fields.end(), [&](const auto& pair) {
        const Value* theirs = other.field(pair.first);
        return theirs && *theirs == pair.second;
    });
}

size_t qHash(const RawRecord& record, size_t seed) noexcept
{
    // A plain sum does not depend on order: pairs 0, 1 and pairs 1, 0 with the same values give
    // the same hash, as operator== requires.
    size_t sum = 0;
    for (const auto& [index, value] : record.fields)
        sum += hashCombine(::qHash(index), qHash(value));
    return hashCombine(hashCombine(seed, ::qHash(record.typeId)), sum);
}

QString RawRecord::toString() const
{
    QStringList parts{QStringLiteral("typeId: %1").arg(typeId)};
    for (const auto& [index, value] : fields)
        parts.append(QStringLiteral("%1: %2").arg(index).arg(value.toString()));
    return QStringLiteral("RawRecord(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

nlohmann::ordered_json RawRecord::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [index, value] : fields)
        object[std::to_string(index)] = value.toJson();
    return object;
}

void RawRecordAdapter::write(ValueWriter& writer, const void* record) const
{
    const auto& raw = *static_cast<const RawRecord*>(record);
    // The count is stored in one byte: 255 still fits, while 256 would be cast to 0.
    if (raw.fields.size() > 255)
        ValueWriter::fail(QStringLiteral("Cannot write a record of %1 fields.").arg(raw.fields.size()));
    writer.writeByte(quint8(raw.fields.size()));
    for (const auto& [index, value] : raw.fields) {
        writer.writeByte(index);
        writer.writeValue(value);
    }
}

Value RawRecordAdapter::read(ValueReader& reader) const
{
    RawRecord raw;
    raw.typeId = m_typeId;
    const int count = reader.readByte();
    raw.fields.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Read in a statement of its own, since the index byte must leave the stream before its
        // value.
        const quint8 index = reader.readByte();
        // A repeated index overwrites the earlier value in place, so indices 0, 1, 0 give two
        // pairs, with the last value under 0.
        raw.setField(index, reader.readValue());
    }
    return Value::fromRecord(std::move(raw));
}

} // namespace zarv
