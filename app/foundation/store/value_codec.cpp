/*
 * Turns values into a tagged byte format and back. Encoding enters through encodeWith, where
 * writeValue appends a tag and payload and calls itself for nested values, while a record's body
 * goes to the adapter the registry finds. Decoding mirrors this: readPayload picks a branch by tag
 * and advances one shared position after a check on the bytes left. checkPayload and skipValue
 * walk the same layout without building the value, so a change to one tag's payload has to be made
 * in the writer and in all three walks. Errors travel as exceptions up to encodeWith and
 * decodeWith, which turn them into results.
 */
#include "foundation/store/value_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace zarv {

namespace {

// Lists, maps and records each take one level, plain values none: 512 nested lists pass and the
// 513th fails. The limit bounds the recursion, and with it the stack that a small but deeply
// nested input can use.
constexpr int kMaxDepth = 512;

const QString& notEnoughBytes()
{
    static const QString text = QStringLiteral("Not enough bytes available.");
    return text;
}

// Reports the tag as stored, not the type id: a record with type id 8 and no adapter is named as
// 40.
QString unknownTypeId(int tag)
{
    return QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(tag);
}

/// The list tag for `list`: 10 whenever an element is absent (or does not fit the declared
/// element kind), else the compact tag of its element kind.
quint8 listTag(const Value& list)
{
    const ListKind kind = list.listKind();
    if (kind == ListKind::any)
        return ValueTag::list;
    // An empty list never enters this loop, so it keeps its compact tag and its element kind
    // survives a round trip.
    for (const Value& element : list.toList()) {
        const ValueKind k = element.kind();
        // A real list accepts every element that counts as a number. Such elements are written as
        // bare doubles, so an integer 3 among them reads back as the real 3.0.
        const bool fits = (kind == ListKind::integer && k == ValueKind::integer)
            || (kind == ListKind::real && element.isNumber()) || (kind == ListKind::boolean && k == ValueKind::boolean)
            || (kind == ListKind::text && k == ValueKind::text);
        // One misfit moves the whole list to tag 10, since a compact list has no room for a tag
        // per element. It then reads back with kind any.
        if (!fits)
            return ValueTag::list;
    }
    switch (kind) {
    case ListKind::integer: return ValueTag::integerList;
    case ListKind::real: return ValueTag::realList;
    case ListKind::boolean: return ValueTag::booleanList;
    case ListKind::text: return ValueTag::textList;
    case ListKind::any: break;
    }
    return ValueTag::list;
}

// Converting a double outside the qint64 range is undefined in C++, so NaN and the infinities fail
// and values too large or too small are held to the limits before the cast is reached.
qint64 integerFromDouble(double value)
{
    if (!std::isfinite(value))
        ValueReader::fail(QStringLiteral("Cannot read an integer from %1.").arg(realToText(value)));
    // The largest qint64, 2^63 - 1, has no double of its own and is rounded to 2^63 when written.
    // With >= that stored value reads back as the maximum again.
    if (value >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    // Strictly less, because -2^63 is both an exact double and a valid qint64, so the cast below
    // can take it.
    if (value < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(value);
}

/// The milliseconds since the epoch of a stored time, held to the times a DateTime can hold
/// (its microseconds fit in 64 bits; only a damaged file has one beyond), as an integer is
/// held to 64 bits.
qint64 timeMillisecondsFromDouble(double value)
{
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    // The order matters: a stored 1e300 first becomes the largest qint64 and is then cut to
    // 9223372036854775, which times 1000 still fits in 64 bits. NaN and the infinities fail
    // instead of being clamped.
    return std::clamp(integerFromDouble(value), -kLimit, kLimit);
}

/// True when every byte is below 0x80: such bytes are UTF-8 and read as Latin-1 alike.
bool isAscii(QByteArrayView bytes)
{
    // The cast to quint8 is needed where char is signed: 0xC3 would be -61 there and pass as
    // ASCII. Empty input counts as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return quint8(byte) < 0x80; });
}

/// True when `bytes` are well-formed UTF-8 made only of one- to three-byte forms that every
/// UTF-8 decoder reads as they are: no overlong form, no surrogate, none of the noncharacters
/// at the end of the three-byte range (U+FDD0 to U+FDEF, U+FFFE, U+FFFF: EF B7 and EF BF are
/// left to the decoder) and no four-byte form. False means only decoding tells.
bool plainlyWellFormedUtf8(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const quint8*>(bytes.data());
    const quint8* const end = at + bytes.size();
    const auto continuation = [](quint8 byte) { return (byte & 0xC0) == 0x80; };
    while (at < end) {
        const quint8 lead = *at;
        if (lead < 0x80) {
            // A lead of 0xC0 or 0xC1 matches no branch below, as it could only start an overlong
            // form of a character under 0x80.
            ++at;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // The length test stands first so that at[1] is not read past the end when a text
            // stops in the middle of a character.
            if (end - at < 2 || !continuation(at[1]))
                return false;
            at += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (end - at < 3 || !continuation(at[1]) || !continuation(at[2]))
                return false;
            // The second byte settles these cases: E0 80 80 would be an overlong form and ED A0 80
            // the surrogate U+D800, while E2 82 AC (U+20AC) passes.
            if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] >= 0xA0)
                || (lead == 0xEF && (at[1] == 0xB7 || at[1] == 0xBF)))
                return false;
            at += 3;
        } else {
            return false;
        }
    }
    return true;
}

/// Depth of the values being read, undone on every exit.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth)
    {
        if (++m_depth > kMaxDepth) {
            // When a constructor throws, the destructor does not run, so the level is given back
            // here. Otherwise the reader's count would stay one too high.
            --m_depth;
            ValueReader::fail(QStringLiteral("Cannot read values nested deeper than %1 levels.").arg(kMaxDepth));
        }
    }
    ~DepthGuard() { --m_depth; }
    // A copy would lower the count a second time when destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    // Refers to the reader's own counter, so values that an adapter reads through the same reader
    // add to the same depth.
    int& m_depth;
};

} // namespace

// ---- ValueWriter -----------------------------------------------------------------------

void ValueWriter::writeUint32(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void ValueWriter::writeCount(qsizetype count)
{
    // The sign is tested first, as a negative count cast to quint64 would turn into a huge one.
    // The largest count that fits is 4294967295.
    if (count < 0 || quint64(count) > std::numeric_limits<quint32>::max())
        fail(QStringLiteral("Cannot write a count of %1.").arg(count));
    writeUint32(quint32(count));
}

void ValueWriter::writeDouble(double value)
{
    // Copies the bit pattern rather than converting the number, so -0.0 and NaN bits reach the
    // buffer as they are. 1.0 is stored as six zero bytes, then F0 3F.
    const quint64 le = qToLittleEndian(std::bit_cast<quint64>(value));
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void ValueWriter::writeUtf8(const QString& text)
{
    // The length written is that of the UTF-8 bytes, not of the QString: U+00E9 is one unit in the
    // QString but is stored as 02 00 00 00 C3 A9.
    const QByteArray utf8 = text.toUtf8();
    writeCount(utf8.size());
    m_bytes.append(utf8);
}

void ValueWriter::writeBool(bool flag)
{
    writeByte(ValueTag::boolean);
    writeByte(flag ? 1 : 0);
}

void ValueWriter::writeInteger(qint64 integer)
{
    writeByte(ValueTag::integer);
    // Beyond 2^53 neighbouring integers share a double: 9007199254740993 is stored, and read back,
    // as 9007199254740992.
    writeDouble(double(integer));
}

void ValueWriter::writeReal(double real)
{
    writeByte(ValueTag::real);
    writeDouble(real);
}

void ValueWriter::writeText(const QString& text)
{
    writeByte(ValueTag::text);
    writeUtf8(text);
}

void ValueWriter::writeBytes(const QByteArray& bytes)
{
    writeHeader(ValueTag::bytes, bytes.size());
    m_bytes.append(bytes);
}

void ValueWriter::writeDateTime(const DateTime& dateTime)
{
    writeByte(ValueTag::dateTime);
    // The payload has a fixed size, 8 bytes of time and 1 flag byte; skipValue relies on these 9
    // bytes.
    writeDouble(double(dateTime.millisecondsSinceEpoch()));
    writeByte(dateTime.isUtc() ? 1 : 0);
}

void ValueWriter::writeHeader(quint8 tag, qsizetype count)
{
    writeByte(tag);
    writeCount(count);
}

void ValueWriter::writeRecord(std::type_index type, const void* record, const QString& typeName,
                              std::optional<int> ownTypeId)
{
    const std::shared_ptr<const RecordAdapter> adapter = m_registry.writerFor(type, ownTypeId);
    if (!adapter)
        fail(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(typeName));
    // Type id 3 gives tag 35. Ids from 0 to 223 give the tags 32 to 255, which fit in one byte.
    writeByte(quint8(ValueTag::firstRecord + adapter->typeId()));
    adapter->write(*this, record);
}

void ValueWriter::writeValue(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::null: writeNull(); return;
    case ValueKind::boolean: writeBool(value.toBool()); return;
    case ValueKind::integer: writeInteger(value.toInteger()); return;
    case ValueKind::real: writeReal(value.toReal()); return;
    case ValueKind::text: writeText(value.toText()); return;
    case ValueKind::bytes: writeBytes(value.toBytes()); return;
    case ValueKind::dateTime: writeDateTime(value.toDateTime()); return;
    case ValueKind::list: {
        const ValueList& items = value.toList();
        // The tag is settled before anything is written, because it stands ahead of the elements
        // and fixes the layout of them all. The integers 1 and 2 take 21 bytes with tag 6 (1 + 4 +
        // 2 * 8) and would take 23 with tag 10.
        const quint8 tag = listTag(value);
        writeHeader(tag, items.size());
        for (const Value& element : items) {
            switch (tag) {
            case ValueTag::integerList:
            case ValueTag::realList: writeDouble(element.toReal()); break;
            case ValueTag::booleanList: writeByte(element.toBool() ? 1 : 0); break;
            case ValueTag::textList: writeUtf8(element.toText()); break;
            default: writeValue(element); break;
            }
        }
        return;
    }
    case ValueKind::map: {
        const ValueMap& map = value.toMap();
        writeHeader(ValueTag::map, map.size());
        for (const auto& [key, entry] : map) {
            // Keys carry their own text tag, which both readPayload and checkPayload look for.
            writeText(key);
            writeValue(entry);
        }
        return;
    }
    case ValueKind::record: {
        const RecordValue* record = value.recordValue();
        writeRecord(record->recordType(), record->data(), record->typeName(), record->ownTypeId());
        return;
    }
    }
}

// ---- ValueReader -----------------------------------------------------------------------

void ValueReader::failNotEnoughBytes()
{
    fail(notEnoughBytes());
}

QString ValueReader::readUtf8(quint32 byteLength)
{
    const QByteArrayView utf8 = readUtf8Bytes(byteLength);
    // ASCII bytes need no decoder and cannot fail, so they take this shorter way with the same
    // result.
    if (isAscii(utf8))
        return QString::fromLatin1(utf8);
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // call. ConvertInitialBom keeps a leading byte order mark as a character of the text, where
    // the decoder would otherwise drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError would be asked before any byte was decoded.
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        fail(QStringLiteral("Cannot read a text that is not UTF-8."));
    return text;
}

Value ValueReader::readValue()
{
    return readPayload(readByte());
}

qint64 ValueReader::readIntegerPayload()
{
    return integerFromDouble(readDouble());
}

void ValueReader::checkUtf8(quint32 byteLength)
{
    const QByteArrayView utf8 = readUtf8Bytes(byteLength);
    // Two cheap scans settle ordinary text. A false from the second is no verdict yet: four-byte
    // characters, for example, are valid but end up at the decoder below.
    if (isAscii(utf8) || plainlyWellFormedUtf8(utf8))
        return;
    // The decoder of readUtf8, writing into a buffer of this thread instead of a new text.
    thread_local std::vector<QChar> units;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // appendToBuffer does not check the room it has, so the buffer is sized to the decoder's upper
    // bound first. Shrinking a vector keeps its memory, so a thread allocates only for a text
    // longer than those before.
    units.resize(size_t(decoder.requiredSpace(utf8.size())));
    decoder.appendToBuffer(units.data(), utf8);
    if (decoder.hasError())
        fail(QStringLiteral("Cannot read a text that is not UTF-8."));
}

void ValueReader::checkPayload(quint8 tag)
{
    switch (tag) {
    case ValueTag::null: return;
    // Goes through the integer conversion, not just past 8 bytes, because NaN and the infinities
    // must fail here as they do in readPayload. For a real they are accepted.
    case ValueTag::integer: readIntegerPayload(); return;
    case ValueTag::real: readDouble(); return;
    case ValueTag::boolean: readByte(); return;
    case ValueTag::text: checkUtf8(readUint32()); return;
    case ValueTag::bytes: {
        const quint32 count = readUint32();
        need(qsizetype(count));
        m_position += qsizetype(count);
        return;
    }
    case ValueTag::integerList:
    case ValueTag::realList:
    case ValueTag::booleanList:
    case ValueTag::textList:
    case ValueTag::list: {
        const quint32 count = readListCount(tag);
        DepthGuard depth(m_depth);
        for (quint32 i = 0; i < count; ++i) {
            switch (tag) {
            case ValueTag::integerList: readIntegerPayload(); break;
            case ValueTag::realList: readDouble(); break;
            case ValueTag::booleanList: readByte(); break;
            case ValueTag::textList: checkUtf8(readUint32()); break;
            default: checkPayload(readByte()); break;
            }
        }
        return;
    }
    case ValueTag::map: {
        const quint32 count = readUint32();
        // An entry takes at least two bytes, a tag for the key and one for the value. The count is
        // widened before doubling, so that 3000000000 * 2 does not wrap in 32 bits.
        need(qsizetype(count) * 2);
        DepthGuard depth(m_depth);
        for (quint32 i = 0; i < count; ++i) {
            const quint8 keyTag = readByte();
            if (keyTag != ValueTag::text) {
                // The wrong key is read in full so that the error matches readPayload: a damaged
                // key fails with its own error, an intact one with its kind.
                const Value key = readPayload(keyTag);
                fail(QStringLiteral("Cannot read a map key that is %1; map keys are texts.").arg(key.kindName()));
            }
            checkUtf8(readUint32());
            checkPayload(readByte());
        }
        return;
    }
    case ValueTag::dateTime:
        // The clamp that readPayload applies to times is not needed here, as it changes only the
        // value and raises no error.
        readIntegerPayload();
        readByte();
        return;
    // Records and unknown tags go on to readPayload below, which runs the adapter or fails.
    default: break;
    }
    (void)readPayload(tag);
}

quint32 ValueReader::readListCount(quint8 tag)
{
    const quint32 count = readUint32();
    // The fewest bytes an element can take: a double, the length of an empty text, or a single
    // byte. Three integers need 24 bytes.
    const qint64 minElementSize = tag == ValueTag::integerList || tag == ValueTag::realList ? 8
        : tag == ValueTag::textList                                                          ? 4
                                                                                             : 1;
    // Readers rely on this check before reserving memory: a count of 4000000000 with 20 bytes left
    // fails here instead of asking for that many elements. The product is computed in 64 bits, so
    // it cannot wrap.
    need(qsizetype(count * minElementSize));
    return count;
}

quint8 ValueReader::peekTag()
{
    need(1);
    return quint8(m_bytes[m_position]);
}

void ValueReader::skipValue()
{
    const quint8 tag = readByte();
    const auto skip = [this](qsizetype count) {
        need(count);
        m_position += count;
    };
    switch (tag) {
    case ValueTag::null: return;
    case ValueTag::integer:
    case ValueTag::real: skip(8); return;
    case ValueTag::boolean: skip(1); return;
    case ValueTag::text:
    case ValueTag::bytes:
    // For these three tags the number read is also the number of bytes that follow, as a boolean
    // takes one byte.
    case ValueTag::booleanList: skip(qsizetype(readUint32())); return;
    case ValueTag::integerList:
    case ValueTag::realList: skip(qsizetype(readUint32()) * 8); return;
    case ValueTag::dateTime: skip(9); return;
    case ValueTag::textList: {
        const quint32 count = readUint32();
        need(qsizetype(count) * 4);
        for (quint32 i = 0; i < count; ++i)
            skip(qsizetype(readUint32()));
        return;
    }
    case ValueTag::list:
    case ValueTag::map: {
        const quint32 count = readUint32();
        // A map is stepped over as twice as many values, keys included: 3 entries are 6 values.
        // The kind of a key is not looked at.
        const qsizetype values = tag == ValueTag::map ? qsizetype(count) * 2 : qsizetype(count);
        need(values);
        DepthGuard depth(m_depth);
        for (qsizetype i = 0; i < values; ++i)
            skipValue();
        return;
    }
    default: break;
    }
    // Leaves the tags 12 to 17 and 19 to 31, which have no layout to step over.
    if (tag < ValueTag::firstRecord)
        fail(unknownTypeId(tag));
    DepthGuard depth(m_depth);
    // The layout assumed for a record body is one count byte, then for each field one byte and a
    // tagged value. An adapter that writes a different body would leave the position at the wrong
    // place.
    const int count = readByte();
    for (int i = 0; i < count; ++i) {
        readByte();
        skipValue();
    }
}

Value ValueReader::readPayload(quint8 tag)
{
    switch (tag) {
    case ValueTag::null: return Value();
    case ValueTag::integer: return Value(integerFromDouble(readDouble()));
    case ValueTag::real: return Value(readDouble());
    case ValueTag::boolean: return Value(readByte() != 0);
    case ValueTag::text: return Value(readUtf8(readUint32()));
    case ValueTag::bytes: {
        const quint32 count = readUint32();
        need(qsizetype(count));
        // This constructor copies the bytes, so the value does not depend on the buffer staying
        // alive.
        QByteArray bytes(m_bytes.data() + m_position, qsizetype(count));
        m_position += qsizetype(count);
        return Value(std::move(bytes));
    }
    case ValueTag::integerList:
    case ValueTag::realList:
    case ValueTag::booleanList:
    case ValueTag::textList:
    case ValueTag::list: {
        const quint32 count = readListCount(tag);
        DepthGuard depth(m_depth);
        ValueList items;
        items.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            switch (tag) {
            case ValueTag::integerList: items.append(Value(integerFromDouble(readDouble()))); break;
            case ValueTag::realList: items.append(Value(readDouble())); break;
            case ValueTag::booleanList: items.append(Value(readByte() != 0)); break;
            case ValueTag::textList: items.append(Value(readUtf8(readUint32()))); break;
            default: items.append(readValue()); break;
            }
        }
        // The kind comes from the tag alone, so a list written with tag 10 reads back as any,
        // whatever kind it was declared with.
        const ListKind kind = tag == ValueTag::integerList ? ListKind::integer
            : tag == ValueTag::realList                    ? ListKind::real
            : tag == ValueTag::booleanList                 ? ListKind::boolean
            : tag == ValueTag::textList                    ? ListKind::text
                                                           : ListKind::any;
        return Value(std::move(items), kind);
    }
    case ValueTag::map: {
        const quint32 count = readUint32();
        need(qsizetype(count) * 2);
        DepthGuard depth(m_depth);
        ValueMap map;
        map.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            // Key and value are read in separate statements because C++ does not fix the order in
            // which arguments are evaluated. Two reads inside one call could take the value's
            // bytes for the key.
            const Value key = readValue();
            if (key.kind() != ValueKind::text)
                fail(QStringLiteral("Cannot read a map key that is %1; map keys are texts.").arg(key.kindName()));
            map.insert(key.toText(), readValue());
        }
        return Value(std::move(map));
    }
    case ValueTag::dateTime: {
        const qint64 milliseconds = timeMillisecondsFromDouble(readDouble());
        const bool utc = readByte() != 0;
        return Value(DateTime::fromMillisecondsSinceEpoch(milliseconds, utc));
    }
    default: break;
    }
    if (tag < ValueTag::firstRecord)
        fail(unknownTypeId(tag));
    // Undoes the offset added by writeRecord: tag 35 looks up type id 3. The shared pointer keeps
    // the adapter alive while it reads.
    const std::shared_ptr<const RecordAdapter> adapter = m_registry.adapterFor(tag - ValueTag::firstRecord);
    if (!adapter)
        fail(unknownTypeId(tag));
    // The adapter reads its fields through this same reader, so records within records count
    // towards the limit too.
    DepthGuard depth(m_depth);
    return adapter->read(*this);
}

// ---- Entry points ----------------------------------------------------------------------

Result<QByteArray, CodecError> encodeWith(const std::function<void(ValueWriter&)>& write,
                                          const AdapterRegistry& registry)
{
    try {
        ValueWriter writer(registry);
        write(writer);
        return writer.takeBytes();
    } catch (const CodecFailure& failed) {
        // CodecFailure has to be caught ahead of std::exception, its base class, which would
        // otherwise take it too. Here the message is passed on as a QString, without the way
        // through UTF-8.
        return failure(CodecError{failed.message()});
    } catch (const std::exception& failed) {
        // Takes other standard exceptions, such as std::bad_alloc or one thrown by an adapter. The
        // bytes written so far are dropped with the writer.
        return failure(CodecError{QString::fromUtf8(failed.what())});
    }
}

Result<Value, CodecError> decodeWith(QByteArrayView bytes, const std::function<Value(ValueReader&)>& read,
                                     const AdapterRegistry& registry)
{
    try {
        ValueReader reader(bytes, registry);
        // The reader only views the bytes, so they have to stay alive until this call returns.
        return read(reader);
    } catch (const CodecFailure& failed) {
        return failure(CodecError{failed.message()});
    } catch (const std::exception& failed) {
        return failure(CodecError{QString::fromUtf8(failed.what())});
    }
}

Result<QByteArray, CodecError> encodeValue(const Value& value, const AdapterRegistry& registry)
{
    // Capturing by reference is enough, since encodeWith runs the function before it returns and
    // does not keep it.
    return encodeWith([&](ValueWriter& writer) { writer.writeValue(value); }, registry);
}

Result<Value, CodecError> decodeValue(QByteArrayView bytes, const AdapterRegistry& registry)
{
    return decodeWith(bytes, [](ValueReader& reader) { return reader.readValue(); }, registry);
}

} // namespace zarv
