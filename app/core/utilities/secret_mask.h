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

/// "***" followed by the last four characters of a card number ("***" when shorter).
QString maskCardNumber(const QString& cardNumber);

} // namespace zarv
