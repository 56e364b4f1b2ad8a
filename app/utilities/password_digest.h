#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace zarv {

/// The PIN digests of the back-office's user list: the SHA-1 of a password's UTF-8 bytes,
/// written as 40 lower-case hexadecimal digits. Digests are compared in constant time and
/// never logged.
namespace PasswordDigest {

/// The digest of `password` ("" has a digest too: da39a3ee…).
QString sha1Hex(const QString& password);

/// Whether `a` and `b` hold the same bytes. The time taken depends only on the lengths,
/// never on where the first difference lies.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

/// Whether `pin` (a stored digest) is the digest of `password`; an absent pin never matches.
bool matches(const std::optional<QString>& pin, const QString& password);

} // namespace PasswordDigest

} // namespace zarv
