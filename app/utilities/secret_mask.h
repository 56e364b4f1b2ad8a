#pragma once

#include <QString>

namespace zarv {

/// Masks secrets in a text that is about to be logged or shown: the values of JSON members
/// and form/query fields whose key names a secret (password, pin, token, access_token,
/// refresh_token, client_secret, secret, AUTH_PASS and keys ending in _password, _token or
/// _secret) become "***"; card numbers (card_no, pan) keep their last four digits
/// ("***1234"); "Bearer …" and "Basic …" credentials become "Bearer ***". Every log line
/// passes through this, so callers may log request and reply bodies as they are.
QString maskSecrets(const QString& text);

/// The most of a request or reply body that one log line carries, in bytes of UTF-8.
inline constexpr qsizetype kLoggedBodyBytes = 2048;

/// `body` as a log line shows it: secrets masked first (over the whole body, so that a
/// secret across the cut is masked too), then cut to its first kLoggedBodyBytes bytes at a
/// character boundary, followed by a note of the shown and the full size
/// ("… [2048 of 52428800 bytes]").
/// A body within the limit is only masked.
QString loggedBody(const QByteArray& body);
QString loggedBody(const QString& body);

/// "***" followed by the last four characters of a card number ("***" when shorter).
QString maskCardNumber(const QString& cardNumber);
/// A card number masked once: as it is when it is masked already (it holds a "*"), else
/// maskCardNumber of it. Masking "***1234" again would leave "***".
QString maskedCardNumber(const QString& cardNumber);

} // namespace zarv
