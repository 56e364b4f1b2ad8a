/*
 * Provides the toasts, labels, cards, buttons and value texts shared by the loan screens. The
 * toast functions look up the service on each call and drop the message when none is registered,
 * so callers need no check of their own. The builders return plain Qt widgets that belong to the
 * given parent, or to the caller when it is null.
 */
#include "features/loans/presentation/loan_ui.h"

#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"
#include "utilities/date_time.h"
#include "utilities/format.h"

#include <QVBoxLayout>

namespace zarv::loan_ui {

void toastError(const QString& message)
{
    if (auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

void toastSuccess(const QString& message)
{
    if (auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(message);
}

void toastWarning(const QString& message)
{
    if (auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(message);
}

QLabel* text(const QString& content, int px, bool bold, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QWidget* card(QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("loanCard"));
    // The rule is tied to the object name, so the border does not spread to widgets inside the
    // card, and a caller who renames the box must set a new sheet.
    box->setStyleSheet(QStringLiteral("QFrame#loanCard{background:white;border:1px solid #e0e0e0;border-radius:8px}"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    return box;
}

QPushButton* actionButton(const QString& label, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setFixedHeight(50);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton{background:#263238;color:white;border-radius:6px;font-size:15px;font-weight:600;min-height:50px;max-height:50px}"
                                         "QPushButton:disabled{background:#b0bec5}"));
    return button;
}

QString valueText(const std::optional<QString>& value)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("null") ? QStringLiteral("-") : trimmed;
}

QString dateText(const std::optional<QString>& value)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    const std::optional<DateTime> read = DateTime::parse(trimmed);
    if (!read)
        return valueText(value);
    // "2025-03-01" has 10 characters, so anything up to that length is a date alone and is not
    // shifted to local time.
    if (trimmed.size() <= 10)
        return Format::formats(read);
    // The first 16 characters, as in "2025-03-01 09:30", end at the minutes and leave out the
    // seconds.
    return Format::format(read->toLocal()).left(16);
}

} // namespace zarv::loan_ui
