#pragma once

#include <QString>

#include <optional>

namespace zarv {

/// The register-number and e-mail checks of the customer and user forms. No state; never
/// throws.
namespace CustomerValidation {

/// What a register number belongs to.
enum class RegisterKind { person, company };

/// No value or an empty value passes. A person's number is exactly two Cyrillic letters
/// (the block U+0400 to U+04FF, Ё included) followed by eight digits; a company's exactly
/// seven digits.
bool validateRegisterNo(const std::optional<QString>& value, RegisterKind kind);

/// No value or an empty value passes; otherwise letters, digits, "_", "." and "-" before
/// the "@", dotted labels after it and a last label of two to four characters.
bool isValidEmail(const std::optional<QString>& value);

/// A valid personal register number shown masked: its first three characters, "******" and
/// its last character. No value gives ""; anything else (a company's seven digits among
/// them) is returned as it is.
QString maskRegisterNo(const std::optional<QString>& value);

} // namespace CustomerValidation

} // namespace zarv
