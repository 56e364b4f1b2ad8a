#pragma once

#include <QString>

#include <exception>

namespace zarv {

/// The start-up guard's and the error hooks' texts and filters.
namespace ErrorHooks {

/// Whether a toolkit error of this text is one of the known harmless kinds that are neither
/// shown nor logged: layout assertions ("!debugNeedsLayout", "RenderFractionalTranslation",
/// "A RenderFlex overflowed") and the Num Lock key-state assertion (all four of "Attempted
/// to send a key down event", "keysPressed", "RawKeyDownEvent" and "Num Lock").
bool isIgnoredUiError(const QString& text);

/// Installs the toolkit's message hook: a warning, critical or fatal message that is not
/// ignored is printed as usual and logged as "Ravelin Error: <text>" and "Stack Trace:
/// <where>"; debug and info messages only print. Idempotent.
void install();

/// The guard's lines for an error that nothing else caught: "[Main] 💥 Uncaught startup
/// error: <error>" and "[Main] Stack trace: <where>". The application goes on.
void logUncaught(const QString& error, const QString& where);
/// The same for the exception being handled (call from a catch block).
void logUncaught(std::exception_ptr error, const QString& where);

/// The text of an exception: what() for a std::exception, a fixed text otherwise.
QString describe(std::exception_ptr error);

} // namespace ErrorHooks

} // namespace zarv
