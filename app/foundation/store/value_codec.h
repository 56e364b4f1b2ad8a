#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value.h"
#include "utilities/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <bit>
#include <exception>
#include <functional>

namespace zarv {

/// Why a value could not be encoded or decoded. `message` is the store's text, for example
/// "Not enough bytes available." or "Cannot read, unknown typeId: 99. Did you forget to
/// register an adapter?".
struct CodecError {
    QString message;
};

/// An exception that carries the text of an error, for the error channels inside the codecs.
class MessageException : public std::exception {
public:
    explicit MessageException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The error channel inside a running encode or decode (adapters, field readers): thrown by
/// ValueWriter::fail and ValueReader::fail and caught by encodeValue, decodeValue,
/// encodeWith and decodeWith, which hand it out as a CodecError. It never leaves them.
class CodecFailure : public MessageException {
public:
    using MessageException::MessageException;
};

/// The tags of the tagged value encoding. Every count and length is a 4-byte unsigned
/// little-endian integer, every number an 8-byte little-endian IEEE-754 double.
namespace ValueTag {
constexpr quint8 null = 0;        // no payload
constexpr quint8 integer = 1;     // the integer as a double
constexpr quint8 real = 2;        // the double
constexpr quint8 boolean = 3;     // one byte, 1 or 0 (any non-zero reads as true)
constexpr quint8 text = 4;        // byte length, UTF-8 bytes
constexpr quint8 bytes = 5;       // count, one byte each
constexpr quint8 integerList = 6; // count, a double each
constexpr quint8 realList = 7;    // count, a double each
constexpr quint8 booleanList = 8; // count, one byte each
constexpr quint8 textList = 9;    // count, byte length and UTF-8 bytes each
constexpr quint8 list = 10;       // count, a tagged value each
constexpr quint8 map = 11;        // count, tagged key and tagged value per entry
constexpr quint8 dateTime = 18;   // milliseconds since the epoch (floored) as a double, then 1 UTC / 0 local
constexpr quint8 firstRecord = 32; // 32 + type id, then the record's body
} // namespace ValueTag

/// Appends tagged values to a byte buffer. Nested records are written by the adapter that
/// `registry` gives for their type.
class ValueWriter {
public:
    explicit ValueWriter(const AdapterRegistry& registry = AdapterRegistry::global()) : m_registry(registry) {}

    const AdapterRegistry& registry() const { return m_registry; }
    const QByteArray& bytes() const { return m_bytes; }
    QByteArray takeBytes() { return std::move(m_bytes); }

    // Raw payload parts.
    void writeByte(quint8 byte) { m_bytes.append(char(byte)); }
    void writeUint32(quint32 value);
    void writeCount(qsizetype count);
    void writeDouble(double value);
    /// Byte length, then the UTF-8 bytes.
    void writeUtf8(const QString& text);

    // Tagged values.
    void writeValue(const Value& value);
    void writeNull() { writeByte(ValueTag::null); }
    void writeBool(bool flag);
    /// Tag 1: the integer travels as a double, so it keeps its exact value up to 2^53.
    void writeInteger(qint64 integer);
    void writeReal(double real);
    void writeText(const QString& text);
    void writeBytes(const QByteArray& bytes);
    void writeDateTime(const DateTime& dateTime);
    /// The tag and the count of a list or map; the caller writes the elements.
    void writeHeader(quint8 tag, qsizetype count);
    /// Tag 32 + type id and the body of `record`, by the adapter registered for `type`; fails
    /// with "Cannot write, unknown type: <typeName>. Did you forget to register an adapter?"
    void writeRecord(std::type_index type, const void* record, const QString& typeName,
                     std::optional<int> ownTypeId = {});
    template<ValueRecord R>
    void writeRecord(const R& record)
    {
        writeRecord(typeid(R), &record, QString::fromLatin1(R::recordName));
    }

    [[noreturn]] static void fail(QString message) { throw CodecFailure(std::move(message)); }

private:
    const AdapterRegistry& m_registry;
    QByteArray m_bytes;
};

/// Consumes tagged values from a byte buffer. Nested records are read by the adapter that
/// `registry` gives for their type id.
class ValueReader {
public:
    explicit ValueReader(QByteArrayView bytes, const AdapterRegistry& registry = AdapterRegistry::global())
        : m_bytes(bytes), m_registry(registry)
    {}

    const AdapterRegistry& registry() const { return m_registry; }
    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    // Raw payload parts; each fails with "Not enough bytes available." past the end.
    quint8 readByte()
    {
        need(1);
        return quint8(m_bytes[m_position++]);
    }
    quint32 readUint32()
    {
        need(4);
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.data() + m_position);
        m_position += 4;
        return value;
    }
    double readDouble()
    {
        need(8);
        const quint64 bits = qFromLittleEndian<quint64>(m_bytes.data() + m_position);
        m_position += 8;
        return std::bit_cast<double>(bits);
    }
    QString readUtf8(quint32 byteLength);
    /// The next `byteLength` bytes of a text as they are stored, not checked as UTF-8: for
    /// comparing a stored text with a known one without making it.
    QByteArrayView readUtf8Bytes(quint32 byteLength)
    {
        need(qsizetype(byteLength));
        const QByteArrayView utf8 = m_bytes.sliced(m_position, qsizetype(byteLength));
        m_position += qsizetype(byteLength);
        return utf8;
    }

    /// One tagged value. Fails on a truncated buffer, on an unknown tag ("Cannot read,
    /// unknown typeId: <tag>. Did you forget to register an adapter?"), on text that is not
    /// UTF-8, on a map key that is not a text, and on nesting deeper than 512 levels.
    Value readValue();
    /// The tag of the next value, without consuming it; fails past the end.
    quint8 peekTag();
    /// The payload of an integer (tag 1): its double cut to an integer, as readValue reads it.
    qint64 readIntegerPayload();
    /// Steps over `byteLength` bytes of text, failing where readUtf8 would; makes no text.
    void checkUtf8(quint32 byteLength);
    /// Steps over the payload of a value whose tag was read, failing where readValue would
    /// (for the same bytes and the same registry), without making the value; only a record
    /// is made, by its adapter, and dropped. For checking bytes that are kept encoded.
    void checkPayload(quint8 tag);
    /// Steps over one tagged value without making it, for readers that want only some of a
    /// record's fields of bytes that were read whole before. Checks only what it needs to
    /// find the value's end: lengths, tags below 32 and the nesting depth; a record (tag 32 +
    /// type id) is stepped over by the record body's layout, whatever its adapter.
    void skipValue();

    [[noreturn]] static void fail(QString message) { throw CodecFailure(std::move(message)); }

private:
    Value readPayload(quint8 tag);
    /// The element count of a list with tag `tag`, checked against the bytes left.
    quint32 readListCount(quint8 tag);
    void need(qsizetype count)
    {
        if (count < 0 || count > remaining()) [[unlikely]]
            failNotEnoughBytes();
    }
    [[noreturn]] static void failNotEnoughBytes();

    QByteArrayView m_bytes;
    const AdapterRegistry& m_registry;
    qsizetype m_position = 0;
    int m_depth = 0;
};

/// The bytes of one tagged value (tag, then payload). Never throws.
Result<QByteArray, CodecError> encodeValue(const Value& value,
                                           const AdapterRegistry& registry = AdapterRegistry::global());
/// One tagged value from the start of `bytes` (bytes after it are ignored). Never throws.
Result<Value, CodecError> decodeValue(QByteArrayView bytes, const AdapterRegistry& registry = AdapterRegistry::global());

/// Runs `write` on a fresh writer and hands out its bytes, or the failure it raised.
Result<QByteArray, CodecError> encodeWith(const std::function<void(ValueWriter&)>& write,
                                          const AdapterRegistry& registry = AdapterRegistry::global());
/// Runs `read` on a reader over `bytes` and hands out its value, or the failure it raised.
Result<Value, CodecError> decodeWith(QByteArrayView bytes, const std::function<Value(ValueReader&)>& read,
                                     const AdapterRegistry& registry = AdapterRegistry::global());

} // namespace zarv
