#pragma once

#include <QString>

#include <exception>

namespace zarv {

/// A caught failure as the cashier is told of it. "<context>: <the exception's own text>"
/// goes to the log as an error line. The result is the exception's own text when that is a
/// Mongolian sentence (Cyrillic, without a Latin letter: a text the code raised for the
/// cashier, such as a printer's "Принтер цаас дууссан эсвэл гацсан байна."), else `shown`,
/// the caller's Mongolian sentence. Any other text of an exception is the code's own
/// English (a parser's, the network's, "unknown error") and never reaches the screen.
QString shownFailure(const std::exception_ptr& error, const QString& context, const QString& shown);
/// As above, for the exception being handled (inside a catch block).
QString shownFailure(const QString& context, const QString& shown);

/// A failure that an outside party (a card terminal, a bridge, a payment service, the
/// back-office) answered with a text of its own, as the cashier is told of it:
/// "<context>: <outsideText>" goes to the log as an error line (masked as every log line),
/// and the result is `outsideText` when it is a Mongolian sentence, else `shown`.
QString shownFailure(const QString& context, const QString& outsideText, const QString& shown);

/// True for a text with Cyrillic letters and not one Latin letter: a sentence for the cashier.
bool readsAsMongolian(const QString& text);

/// "Алдаа гарлаа. Дахин оролдоно уу.": the sentence of a failure that has none of its own.
QString failedSentence();
/// "Сүлжээний алдаа гарлаа. Дахин оролдоно уу.": the sentence of a failed exchange with the
/// back-office that has none of its own.
QString networkFailedSentence();

} // namespace zarv
