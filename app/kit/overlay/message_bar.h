#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace zarv {

/// The message bar: one line of text in a dark strip across the bottom of the main window,
/// for the reports of a dialog that may close right after it (the label printing). One bar
/// shows at a time; a message that comes while one is up waits its turn. Its time runs on
/// the process clock. Showing never fails towards the caller: without a window, or with an
/// empty message, nothing shows. UI thread only.
namespace MessageBar {

inline constexpr std::chrono::milliseconds kShort{2000};
inline constexpr std::chrono::milliseconds kLong{4000};

/// Shows `message` for `duration` at the bottom of the window that holds `context`.
void show(QWidget* context, const QString& message, std::chrono::milliseconds duration = kShort);

/// The message shown now in the window that holds `context`; "" when none.
QString shownMessage(QWidget* context);
/// How many messages wait behind the one shown.
int waiting(QWidget* context);

} // namespace MessageBar

} // namespace zarv
