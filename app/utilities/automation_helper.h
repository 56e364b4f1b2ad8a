#pragma once

#include <QString>

class QWidget;

namespace zarv {

/// Automation identifiers of interactive controls: the screen word, the control kind, the
/// element name and an optional ordinal or name, joined by "_" and lower-cased.
namespace AutomationHelper {

/// "customer_add" + "input" + "last_name" → "customer_add_input_last_name"; a non-empty
/// `specificIdentifier` is appended after one more "_" (an empty one adds nothing).
QString generateAutomationId(const QString& elementName, const QString& controlKind, const QString& screenName,
                             const QString& specificIdentifier = QString());

/// Makes `id` the control's object name (tests find controls by it) and accessible name.
/// The tooltip is left alone: it is for the cashier, so a control that shows no words of its
/// own gets a Mongolian one from its screen. Returns the control for chaining.
QWidget* withAutomationId(QWidget* control, const QString& id);

} // namespace AutomationHelper

} // namespace zarv
