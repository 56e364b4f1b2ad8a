#pragma once

// Small pieces the loan screens share: the toasts and a few label builders.

#include <QLabel>
#include <QPushButton>
#include <QString>

class QWidget;

namespace zarv::loan_ui {

void toastError(const QString& message);
void toastSuccess(const QString& message);
void toastWarning(const QString& message);

/// A label of `px` pixels, bold when asked.
QLabel* text(const QString& content, int px, bool bold = false, QWidget* parent = nullptr);
/// A white card with a light border; its layout is a QVBoxLayout.
QWidget* card(QWidget* parent = nullptr);
/// A full-width action button, 50 high.
QPushButton* actionButton(const QString& label, const QString& objectName, QWidget* parent = nullptr);

/// A value's text trimmed, or "-" when absent, empty or "null".
QString valueText(const std::optional<QString>& value);
/// A back-office date as the cashier reads it: "2025-03-01 09:30" for a date and time
/// ("2025-03-01T09:30:00", in local time), "2025-03-01" for a date alone; a text that is no
/// date as valueText shows it.
QString dateText(const std::optional<QString>& value);

} // namespace zarv::loan_ui
