#pragma once

#include "engine/encodable_value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarv::engine {

/// The method codec of the host's channels. A value is one tag byte followed by its payload:
///
/// | tag | value   | payload                                                          |
/// |-----|---------|------------------------------------------------------------------|
/// | 0   | null    | none                                                             |
/// | 1/2 | bool    | none (1 false, 2 true)                                           |
/// | 3   | int32   | 4 bytes, little-endian two's complement                          |
/// | 4   | int64   | 8 bytes, little-endian two's complement                          |
/// | 5   | double  | 8 bytes, little-endian IEEE 754                                  |
/// | 6   | string  | size, then that many bytes of UTF-8                              |
/// | 7   | bytes   | size, then the bytes                                             |
/// | 8   | int32s  | count, then 4 bytes each                                         |
/// | 9   | int64s  | count, then 8 bytes each                                         |
/// | 10  | doubles | count, then 8 bytes each                                         |
/// | 11  | list    | count, then each value                                           |
/// | 12  | map     | count, then each key value followed by its value                 |
///
/// Sizes and counts are unsigned LEB128 (7 bits a byte, low bits first, at most 5 bytes).
/// Lists and maps nest at most kMaxDepth deep.
///
/// A method call is the method name as a string value followed by the arguments value. A reply
/// is byte 0 followed by the result value (success), byte 1 followed by the error code
/// (string), the error message (string or null) and the details value (error), or no bytes
/// at all ("not implemented"). A message must end where its last value ends.
using Bytes = std::vector<std::uint8_t>;

struct MethodCall {
    std::string method;
    EncodableValue arguments;

    bool operator==(const MethodCall&) const = default;
};

struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    /// The result of a success.
    EncodableValue result;
    std::string errorCode;
    std::optional<std::string> errorMessage;
    EncodableValue errorDetails;

    bool operator==(const MethodReply&) const = default;
};

/// Why a message could not be decoded.
enum class DecodeFailure {
    none,
    /// Truncated, an unknown tag, bytes left over, invalid UTF-8, nesting too deep.
    malformed,
    /// A method call whose first value decoded but is not a string.
    methodNameNotString,
};

template <class T>
struct Decoded {
    std::optional<T> value;
    DecodeFailure failure = DecodeFailure::none;
    /// What was wrong, for the log.
    std::string error;

    explicit operator bool() const { return value.has_value(); }
};

namespace MethodCodec {

inline constexpr int kMaxDepth = 64;

Bytes encodeValue(const EncodableValue& value);
Decoded<EncodableValue> decodeValue(std::span<const std::uint8_t> message);

Bytes encodeMethodCall(const MethodCall& call);
Decoded<MethodCall> decodeMethodCall(std::span<const std::uint8_t> message);

Bytes encodeSuccess(const EncodableValue& result);
Bytes encodeError(const std::string& code, const std::optional<std::string>& message, const EncodableValue& details);
/// The empty reply.
Bytes encodeNotImplemented();
Decoded<MethodReply> decodeReply(std::span<const std::uint8_t> message);

} // namespace MethodCodec

} // namespace zarv::engine
