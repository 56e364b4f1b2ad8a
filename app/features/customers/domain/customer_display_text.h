#pragma once

#include <QString>

namespace zarv {

/// A register number for the customer table and detail panel: trimmed; every character
/// but the last four replaced by "*" ("УБ99112233" → "******2233"); empty text, "-" and
/// texts of at most four characters unchanged. Not the mask of the local customer forms.
QString maskRegisterNo(const QString& text);

/// A birth date as "yyyy/MM/dd"; "-" for empty text; text that is not a date unchanged.
QString formatDateOfBirth(const QString& text);

} // namespace zarv
