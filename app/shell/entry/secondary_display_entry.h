#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace zarv {

/// The entry of the customer-display window, a process of its own started with an argument
/// that contains "secondary_display". It opens no store, makes no single-instance check and
/// starts no service.
namespace SecondaryDisplayEntry {

/// "secondary_display".
QString marker();
/// Whether any argument contains the marker (also inside a longer text, such as the JSON
/// text of arguments that the customer-display service hands the new window).
bool isSecondaryDisplayLaunch(const QStringList& arguments);

/// Builds the customer-display application's content in place of the package's own
/// (createSecondaryDisplayApp: the customer screen fed over standard input).
using ContentFactory = std::function<QWidget*(const QStringList& arguments)>;
void setContentFactory(ContentFactory factory);

/// The customer-display window ("ZarvPOS Customer Display", black background), shown.
/// The caller runs the event loop.
QWidget* createWindow(const QStringList& arguments);

} // namespace SecondaryDisplayEntry

} // namespace zarv
