#pragma once

#include <QString>

namespace zarv::third_party_payment {

/// The payment log's levels.
enum class PaymentLogLevel { info, error };

/// The payment log file is cut to its newer half once it grows past this size.
inline constexpr qint64 kPaymentLogMaxBytes = 5'242'880;

/// "<application-support folder>/zarvpos_payment_log.txt"; empty when there is no such folder.
QString paymentLogFilePath();

/// Appends "[<local time>] [<LEVEL>] [Payment:<source>] <message>" to the payment log and
/// returns at once. The line goes through the application log's single writer: lines are
/// masked there (no token, no credential, card numbers cut to their last four digits),
/// written in the order they were asked for, and a trim of the file loses none of them.
/// Any failure (no folder, a locked file) is swallowed: the log never fails its caller.
/// Tokens and the "prc" value are never passed in.
void logPayment(PaymentLogLevel level, const QString& source, const QString& message);

/// "~" followed by `amount` rounded to the nearest hundred, halves away from zero, as a
/// whole number: 345.67 → "~300", 50 → "~100", −250 → "~-300".
QString sanitizeAmount(double amount);

/// The id unchanged when it has at most 8 characters; otherwise its first 4 characters,
/// "..." and its last 4: "abcdefghi" → "abcd...fghi".
QString sanitizeInvoiceId(const QString& id);

} // namespace zarv::third_party_payment
