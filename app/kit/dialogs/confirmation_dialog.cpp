/*
 * Asks a question with a confirm and a cancel button and reports the answer twice: through the
 * config's callbacks and through the result the dialog closes with. A button press first runs its
 * callback, shielded so that an exception is logged instead of passed on, and then closes the
 * dialog, with true for confirm and without a value for cancel. Escape goes straight to the route
 * and calls neither callback here.
 */
#include "kit/dialogs/confirmation_dialog.h"

#include "foundation/log/log_service.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

namespace {

constexpr int kPadding = 24;

/// Runs a caller's callback; a failure is logged and the dialog still closes.
void runCallback(const std::function<void()>& callback, const char* which)
{
    // An unset callback is a normal case, while calling an empty std::function would throw and be
    // logged as a failure.
    if (!callback)
        return;
    // An exception that left this function would skip the caller's closeDialog and run out of a Qt
    // slot.
    try {
        callback();
    } catch (const std::exception& e) {
        logError(QStringLiteral("[DialogService] %1 failed: %2").arg(QLatin1String(which), QString::fromUtf8(e.what())));
    } catch (...) {
        logError(QStringLiteral("[DialogService] %1 failed").arg(QLatin1String(which)));
    }
}

} // namespace

QString ConfirmationDialogConfig::defaultConfirmText()
{
    return QStringLiteral("Тийм");
}

QString ConfirmationDialogConfig::defaultCancelText()
{
    return QStringLiteral("Үгүй");
}

ConfirmationDialog::ConfirmationDialog(ConfirmationDialogConfig config, QWidget* parent)
    : DialogFrame(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("confirmationDialog"));
    setProperty("qirRole", QStringLiteral("dialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#confirmationDialog { border-radius: 0px; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    // Without a title the gap of 12 is left out too, so the message starts right at the padding.
    if (!m_config.title.isEmpty()) {
        auto* title = new QLabel(m_config.title, this);
        title->setObjectName(QStringLiteral("confirmationTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        setTextLook(title, 18, FontWeight::w700, MaterialColors::black);
        column->addWidget(title);
        column->addSpacing(12);
    }
    auto* message = new QLabel(m_config.message, this);
    message->setObjectName(QStringLiteral("confirmationMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    setTextLook(message, 16, FontWeight::w400, MaterialColors::grey);
    column->addWidget(message);
    column->addSpacing(24);

    // Just an unset text falls back to the default; one set to an empty string is used as it is.
    const QString confirmText = m_config.confirmText.value_or(ConfirmationDialogConfig::defaultConfirmText());
    const QString cancelText = m_config.cancelText.value_or(ConfirmationDialogConfig::defaultCancelText());
    const auto button = [this](const QString& text, QirButtonStyle style, const char* name) {
        QPushButton* b = dialogButton(text, style, 50, this);
        AutomationHelper::withAutomationId(
            b, AutomationHelper::generateAutomationId(QLatin1String(name), QStringLiteral("button"),
                                                      QStringLiteral("confirmation_dialog")));
        return b;
    };
    QPushButton* confirm = button(confirmText, QirButtonStyle::main, "confirm");
    QPushButton* cancel = button(cancelText, QirButtonStyle::transparent, "cancel");
    column->addWidget(confirm);
    column->addSpacing(8);
    column->addWidget(cancel);

    connect(confirm, &QPushButton::clicked, this, [this] {
        // A failed onConfirm still closes with true: the result tells what the user pressed, not
        // whether the work succeeded.
        runCallback(m_config.onConfirm, "onConfirm");
        closeDialog(this, QVariant(true));
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        runCallback(m_config.onCancel, "onCancel");
        closeDialog(this);
    });
}

// A window of 1200 x 800 gives a width of 400, and so does an upright one of 600 x 900. The height
// is asked at that width because both texts wrap.
QRect ConfirmationDialog::placement(const QSize& window) const
{
    const double width = DialogGeometry::confirmationWidth(window);
    return DialogGeometry::centred(window, width, wantedHeight(int(width)), window.height());
}

bool ConfirmationDialog::closeByKey()
{
    // Without a route, or behind a barrier that is not dismissible, the key is reported as unused
    // and the question stays open.
    DialogRoute* route = DialogRoute::of(this);
    if (!route || route->barrier() != Barrier::dismissible)
        return false;
    route->close();
    return true;
}

} // namespace zarv
