/*
 * Turns method calls and replies into tagged bytes and back. Encoding appends to the buffer of a
 * Writer, which recurses through lists and maps. Decoding runs a Reader over the message; its
 * methods return false on failure and keep an error text, which malformed() copies into the
 * result. Apart from the empty reply, a message decodes only if its last value ends exactly where
 * the message does.
 */
#include "engine/method_codec.h"

#include <bit>
#include <cstring>

namespace zarv::engine {

namespace {

// These numbers are the wire format, shared by Writer and Reader; changing one breaks exchange
// with a peer that keeps the old numbering.
enum Tag : std::uint8_t {
    tagNull = 0,
    tagFalse = 1,
    tagTrue = 2,
    tagInt32 = 3,
    tagInt64 = 4,
    tagDouble = 5,
    tagString = 6,
    tagBytes = 7,
    tagInt32List = 8,
    tagInt64List = 9,
    tagDoubleList = 10,
    tagList = 11,
    tagMap = 12,
};

// The first byte of a reply is one of these kinds, not a tag, so a 0 there means success and not
// null.
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kError = 1;

class Writer {
public:
    Bytes bytes;

    void byte(std::uint8_t b) { bytes.push_back(b); }

    // Writes seven bits at a time, lowest first, with the high bit set while more follow. 300 is
    // written as ac 02: the low bits 0x2c with 0x80 added, then 2. The do loop makes 0 come out as
    // one zero byte.
    void size(std::size_t n)
    {
        auto v = static_cast<std::uint32_t>(n);
        do {
            std::uint8_t b = v & 0x7f;
            v >>= 7;
            if (v)
                b |= 0x80;
            byte(b);
        } while (v);
    }

    // Shifting the value out byte by byte gives little-endian output whatever the byte order of
    // the machine. The int32 -2 becomes fe ff ff ff.
    template <class T>
    void fixed(T v)
    {
        std::uint64_t raw = 0;
        if constexpr (std::is_same_v<T, double>)
            raw = std::bit_cast<std::uint64_t>(v);
        else
            raw = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            byte(static_cast<std::uint8_t>(raw >> (8 * i)));
    }

    // The tag is written once for the whole list; the elements follow without tags of their own,
    // unlike those of an EncodableList.
    template <class T>
    void fixedList(std::uint8_t tag, const std::vector<T>& list)
    {
        byte(tag);
        size(list.size());
        for (T v : list)
            fixed(v);
    }

    void text(const std::string& s)
    {
        byte(tagString);
        size(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }

    // Picks the encoding from the alternative the variant holds, so an int64 stays an int64 on the
    // wire even when its value would fit in 32 bits.
    void value(const EncodableValue& v)
    {
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(tagNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? tagTrue : tagFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(tagInt32);
                    fixed(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(tagInt64);
                    fixed(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(tagDouble);
                    fixed(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    text(x);
                } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                    byte(tagBytes);
                    size(x.size());
                    bytes.insert(bytes.end(), x.begin(), x.end());
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    fixedList(tagInt32List, x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    fixedList(tagInt64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    fixedList(tagDoubleList, x);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(tagList);
                    size(x.size());
                    for (const EncodableValue& item : x)
                        value(item);
                } else {
                    // A new alternative in the variant stops the build here instead of being
                    // written as a map.
                    static_assert(std::is_same_v<T, EncodableMap>);
                    byte(tagMap);
                    size(x.size());
                    for (const auto& [key, item] : x) {
                        value(key);
                        value(item);
                    }
                }
            },
            v.variant());
    }
};

// Accepts only well-formed UTF-8, an empty string included. The lead byte gives the number of
// continuation bytes, and each of those adds six bits to the code point: e2 82 ac starts with 2,
// becomes 0x82, then 0x20ac.
bool validUtf8(std::span<const std::uint8_t> s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xe0) == 0xc0) {
            extra = 1;
            cp = b & 0x1f;
        } else if ((b & 0xf0) == 0xe0) {
            extra = 2;
            cp = b & 0x0f;
        } else if ((b & 0xf8) == 0xf0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must all fit, which also keeps s[i + k] in
        // range. With two bytes left, a lead that needs two more is refused.
        if (s.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Indexed by the number of continuation bytes: the smallest code point that needs that
        // length. It refuses overlong forms, such as c0 80 for 0. Surrogates and values above
        // 0x10ffff are refused as well.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

/// Reads values; every read checks the bytes left first, so no input reads past the end and
/// no size allocates more than the message could hold.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : m_in(in) {}

    bool atEnd() const { return m_pos == m_in.size(); }
    const std::string& error() const { return m_error; }

    // Keeps only the first failure, with the position reached at that moment. It returns false so
    // that callers can fail and return in one statement.
    bool fail(std::string what)
    {
        if (m_error.empty())
            m_error = std::move(what) + " at byte " + std::to_string(m_pos);
        return false;
    }

    bool byte(std::uint8_t& out)
    {
        if (m_pos >= m_in.size())
            return fail("truncated message");
        out = m_in[m_pos++];
        return true;
    }

    // Reverses Writer::size: ac 02 gives 0x2c plus 2 shifted by 7, which is 300. The loop ends
    // after shift 28, so a fifth byte that still has its high bit set is an error.
    bool size(std::size_t& out)
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // Five bytes carry 35 bits, so the value can still exceed the 32-bit range.
                if (v > 0xffffffffu)
                    return fail("size out of range");
                out = static_cast<std::size_t>(v);
                return true;
            }
        }
        return fail("size longer than five bytes");
    }

    /// A count of items of at least `itemBytes` each, checked against the bytes left.
    bool count(std::size_t& out, std::size_t itemBytes)
    {
        if (!size(out))
            return false;
        // Dividing the bytes left avoids the overflow that multiplying the count could cause. With
        // 9 bytes left and 4-byte items, at most 2 are allowed, so a count of 3 fails before any
        // list is allocated.
        if (out > (m_in.size() - m_pos) / itemBytes)
            return fail("size larger than the message");
        return true;
    }

    // Needs all bytes of the value to be present and moves the position only then. The subtraction
    // cannot wrap because m_pos never passes the end of the input.
    template <class T>
    bool fixed(T& out)
    {
        if (m_in.size() - m_pos < sizeof(T))
            return fail("truncated message");
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            raw |= std::uint64_t(m_in[m_pos + i]) << (8 * i);
        m_pos += sizeof(T);
        if constexpr (std::is_same_v<T, double>)
            out = std::bit_cast<double>(raw);
        else
            out = static_cast<T>(static_cast<std::make_unsigned_t<T>>(raw));
        return true;
    }

    template <class T>
    bool fixedValue(EncodableValue& out)
    {
        T v{};
        if (!fixed(v))
            return false;
        out = v;
        return true;
    }

    template <class T>
    bool fixedList(EncodableValue& out)
    {
        std::size_t n = 0;
        if (!count(n, sizeof(T)))
            return false;
        std::vector<T> list(n);
        // The results can be ignored, since count() has already made sure that all n elements are
        // there.
        for (T& v : list)
            fixed(v);
        out = std::move(list);
        return true;
    }

    // Reads one tag and its payload, calling itself for the contents of lists and maps. `out` is
    // assigned only once the whole value has been read, so a failure leaves it as it was.
    bool value(EncodableValue& out, int depth = 0)
    {
        std::uint8_t tag = 0;
        if (!byte(tag))
            return false;
        switch (tag) {
        case tagNull:
            out = std::monostate{};
            return true;
        case tagFalse:
        case tagTrue:
            out = tag == tagTrue;
            return true;
        case tagInt32:
            return fixedValue<std::int32_t>(out);
        case tagInt64:
            return fixedValue<std::int64_t>(out);
        case tagDouble:
            return fixedValue<double>(out);
        case tagString:
        case tagBytes: {
            std::size_t n = 0;
            if (!count(n, 1))
                return false;
            // count() has shown that n bytes are left, so the span stays inside the message.
            const auto span = m_in.subspan(m_pos, n);
            m_pos += n;
            if (tag == tagBytes) {
                out = std::vector<std::uint8_t>(span.begin(), span.end());
                return true;
            }
            // The position is already past the string here, so the error names the byte after it.
            if (!validUtf8(span))
                return fail("string is not UTF-8");
            out = std::string(span.begin(), span.end());
            return true;
        }
        case tagInt32List:
            return fixedList<std::int32_t>(out);
        case tagInt64List:
            return fixedList<std::int64_t>(out);
        case tagDoubleList:
            return fixedList<double>(out);
        case tagList:
        case tagMap: {
            // Bounds the recursion, and with it the stack a message can use. The outermost list is
            // at depth 0, so 64 nested lists are read and a 65th fails; a plain value inside the
            // 64th is still accepted.
            if (depth >= MethodCodec::kMaxDepth)
                return fail("nested too deep");
            std::size_t n = 0;
            // The smallest item is a lone tag byte, such as null, so a list item takes at least
            // one byte and a map entry at least two.
            if (!count(n, tag == tagList ? 1 : 2))
                return false;
            if (tag == tagList) {
                EncodableList list;
                list.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    if (!value(list.emplace_back(), depth + 1))
                        return false;
                }
                out = std::move(list);
                return true;
            }
            EncodableMap map;
            for (std::size_t i = 0; i < n; ++i) {
                EncodableValue key;
                EncodableValue item;
                if (!value(key, depth + 1) || !value(item, depth + 1))
                    return false;
                // When a key comes twice the later value wins, so the map can hold fewer entries
                // than the count said.
                map.insert_or_assign(std::move(key), std::move(item));
            }
            out = std::move(map);
            return true;
        }
        default:
            // Steps back so that the error names the position of the tag itself.
            --m_pos;
            return fail("unknown tag " + std::to_string(tag));
        }
    }

    bool end()
    {
        return atEnd() || fail("bytes left after the message");
    }

private:
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    std::string m_error;
};

template <class T>
Decoded<T> succeeded(T value)
{
    return {std::move(value), DecodeFailure::none, {}};
}

// Call it only after a reader method has failed, otherwise the error text is empty.
template <class T>
Decoded<T> malformed(const Reader& reader)
{
    return {std::nullopt, DecodeFailure::malformed, reader.error()};
}

} // namespace

namespace MethodCodec {

Bytes encodeValue(const EncodableValue& value)
{
    Writer w;
    w.value(value);
    // The buffer is a member of w, so without the move the return would copy it.
    return std::move(w.bytes);
}

Decoded<EncodableValue> decodeValue(std::span<const std::uint8_t> message)
{
    Reader r(message);
    EncodableValue value;
    // The check for leftover bytes runs only after the value was read, so it cannot hide an
    // earlier error.
    if (!r.value(value) || !r.end())
        return malformed<EncodableValue>(r);
    return succeeded(std::move(value));
}

Bytes encodeMethodCall(const MethodCall& call)
{
    Writer w;
    w.text(call.method);
    w.value(call.arguments);
    return std::move(w.bytes);
}

// Reads the name as a general value first, to tell a broken message from a sound value of the
// wrong type.
Decoded<MethodCall> decodeMethodCall(std::span<const std::uint8_t> message)
{
    Reader r(message);
    EncodableValue name;
    if (!r.value(name))
        return malformed<MethodCall>(r);
    auto* method = name.getIf<std::string>();
    // Returns before the arguments are read, so this failure is reported even if the bytes after
    // the name are malformed.
    if (!method)
        return {std::nullopt, DecodeFailure::methodNameNotString, "method name is not a string"};
    MethodCall call{*method, {}};
    if (!r.value(call.arguments) || !r.end())
        return malformed<MethodCall>(r);
    return succeeded(std::move(call));
}

Bytes encodeSuccess(const EncodableValue& result)
{
    Writer w;
    w.byte(kSuccess);
    w.value(result);
    return std::move(w.bytes);
}

Bytes encodeError(const std::string& code, const std::optional<std::string>& message, const EncodableValue& details)
{
    Writer w;
    w.byte(kError);
    w.text(code);
    // A missing message is written as null, which keeps it distinct from an empty string.
    if (message)
        w.text(*message);
    else
        w.byte(tagNull);
    w.value(details);
    return std::move(w.bytes);
}

Bytes encodeNotImplemented()
{
    return {};
}

Decoded<MethodReply> decodeReply(std::span<const std::uint8_t> message)
{
    // A fresh reply has the kind notImplemented, so an empty message returns it unchanged.
    MethodReply reply;
    if (message.empty())
        return succeeded(std::move(reply));
    Reader r(message);
    std::uint8_t kind = 0;
    // Cannot fail, because the empty message was handled above.
    r.byte(kind);
    if (kind == kSuccess) {
        reply.kind = MethodReply::Kind::success;
        if (!r.value(reply.result) || !r.end())
            return malformed<MethodReply>(r);
        return succeeded(std::move(reply));
    }
    if (kind != kError) {
        r.fail("unknown reply kind " + std::to_string(kind));
        return malformed<MethodReply>(r);
    }
    reply.kind = MethodReply::Kind::error;
    EncodableValue code;
    EncodableValue text;
    // All three values and the end are checked before their types, so a truncated reply is
    // reported as such and not as a type error.
    if (!r.value(code) || !r.value(text) || !r.value(reply.errorDetails) || !r.end())
        return malformed<MethodReply>(r);
    auto* codeText = code.getIf<std::string>();
    auto* messageText = text.getIf<std::string>();
    // The code must be a string, while the message may also be null. A null leaves errorMessage
    // unset.
    if (!codeText || (!messageText && !text.isNull())) {
        r.fail("error code or message of the wrong type");
        return malformed<MethodReply>(r);
    }
    reply.errorCode = *codeText;
    if (messageText)
        reply.errorMessage = *messageText;
    return succeeded(std::move(reply));
}

} // namespace MethodCodec

} // namespace zarv::engine
