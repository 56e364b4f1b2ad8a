/*
 * Runs a scanner prompt as a coroutine: ask() gives a fresh widget to the dialog service and
 * suspends on the route's result, which finish() produces by closing the dialog. The widget's two
 * ways out, a full-length text and the cancel button, meet in finish(), where m_done lets the
 * first one win.
 */
#include "features/loans/presentation/pass_code_dialog.h"

#include "features/loans/presentation/loan_ui.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_service.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

PassCodeDialog::PassCodeDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("passCodeDialog"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto* spinner = new BusySpinner(SpinnerKind::circular, qRgb(38, 50, 56), 48, this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(loan_ui::text(QStringLiteral("QR код уншуулна уу"), 16, true, this), 0, Qt::AlignHCenter);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("passCodeField"));
    m_field->setMaxLength(kCodeLength);
    m_field->setFrame(false);
    // The field has to stay shown to take keyboard focus, so it is made invisible through colours,
    // cursor and height; hide() would cut off the typed input.
    m_field->setStyleSheet(QStringLiteral("QLineEdit{color:transparent;background:transparent;border:none;selection-background-color:transparent}"));
    m_field->setCursor(Qt::BlankCursor);
    m_field->setFixedHeight(1);
    column->addWidget(m_field);
    m_cancel = loan_ui::actionButton(QStringLiteral("Цуцлах"), QStringLiteral("passCodeCancel"), this);
    column->addWidget(m_cancel);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.size() > kCodeLength - 1) {
            m_field->clearFocus();
            finish(text);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
}

void PassCodeDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is requested one event-loop turn later, once the show has been handled. The field is
    // also the timer's context, so nothing fires after it is destroyed.
    QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
        if (field)
            field->setFocus();
    });
}

void PassCodeDialog::finish(std::optional<QString> code)
{
    if (m_done)
        return;
    m_done = true;
    // The code travels as a QVariant holding a QString, which ask() turns back; a cancel passes no
    // value.
    closeDialog(this, code ? std::optional<QVariant>(QVariant(*code)) : std::nullopt);
}

QCoro::Task<std::optional<QString>> PassCodeDialog::ask(QPointer<QWidget> context)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || !context)
        co_return std::nullopt;
    DialogRoute* route = dialogs->showCustomDialogBox(new PassCodeDialog, QStringLiteral("Pass"), {.dismissible = false});
    if (!route)
        co_return std::nullopt;
    const std::optional<QVariant> result = co_await route->result();
    if (!result || !result->canConvert<QString>())
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace zarv
