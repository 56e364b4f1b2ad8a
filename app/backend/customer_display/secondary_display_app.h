#pragma once

class QWidget;

namespace zarv {

/// The customer-display application of a process started with "secondary_display": the
/// screen SecondaryDisplayContent, fed by the main window's lines on standard input
/// (ChildWindowChannel), which ends the application when that input closes. The caller puts
/// it into the customer window and runs the event loop.
QWidget* createSecondaryDisplayApp(QWidget* parent = nullptr);

} // namespace zarv
