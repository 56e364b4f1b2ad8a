/*
 * Asks for a one-time code, hands it to a lookup given by the opener and closes the dialog with
 * the reply as JSON text. A submit goes from the button or the Return key through submit() to the
 * coroutine runSubmit(), which locks the input while it waits. A failed reply or an exception
 * shows a toast and unlocks the input for another try, with the dialog still open. The frame adds
 * the title bar, the placement and the ways to close without a result.
 */
#include "features/customers/presentation/xyp_otp_dialog.h"

#include "features/customers/domain/citizen_lookup.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

void showError(const QString& message)
{
    // Without a registered toast service the message is dropped.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

} // namespace

XypOtpDialogContent::XypOtpDialogContent(Lookup lookup, QWidget* parent)
    : QWidget(parent), m_lookup(std::move(lookup)), m_code(new QLineEdit(this)), m_submit(new QPushButton(this)),
      m_spinner(new BusySpinner(SpinnerKind::circular, 0xFFFFFFFF, 18, m_submit))
{
    setFixedWidth(240);
    // The column holds the note, the caption, the code box and the button. The spinner is left out
    // of it: it is a child of the button and is positioned by hand.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* note = new QLabel(QStringLiteral("Таны бүртгэлтэй утасны дугаарт SMS OTP код илгээгдлээ. Ирсэн кодыг доор оруулна уу."), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("background: #EAF3FF; border: 1px solid #007AFF; border-radius: 8px; padding: 10px; color: #1F2937; font-size: 12px;"));
    column->addWidget(note);
    auto* caption = new QLabel(QStringLiteral("OTP код"), this);
    caption->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #374151;"));
    column->addWidget(caption);
    m_code->setObjectName(QStringLiteral("xyp_otp_input_code"));
    m_code->setPlaceholderText(QStringLiteral("------"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setMaxLength(6);
    // Zero digits are acceptable to the pattern, so Return is reported even for an empty box and
    // submit() can answer with its message.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_code));
    m_code->setFixedHeight(56);
    m_code->setStyleSheet(QStringLiteral("QLineEdit { font-size: 24px; font-weight: 700; letter-spacing: 8px; border: 1px solid #D1D5DB;"
                                         " border-radius: 8px; } QLineEdit:focus { border: 1.5px solid #007AFF; }"));
    connect(m_code, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_code);
    m_submit->setObjectName(QStringLiteral("xyp_otp_button_submit"));
    m_submit->setText(QStringLiteral("Баталгаажуулах"));
    m_submit->setFixedHeight(48);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: #007AFF; color: white; border: none; border-radius: 8px;"
                                           " font-size: 14px; font-weight: 600; } QPushButton:disabled { background: #7FB8FF; }"));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    m_spinner->hide();
}

// Locks or unlocks the code box and the button together; the button's text makes way for the
// spinner.
void XypOtpDialogContent::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_code->setEnabled(!submitting);
    m_submit->setEnabled(!submitting);
    m_submit->setText(submitting ? QString() : QStringLiteral("Баталгаажуулах"));
    // Centred on every call, because the button has its final width only after the layout has run.
    // An 18 px spinner in a 240 px button lands at x = 111.
    m_spinner->move((m_submit->width() - m_spinner->width()) / 2, (m_submit->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(submitting);
}

void XypOtpDialogContent::submit()
{
    // A second submit during a running lookup is ignored, whichever way it arrives.
    if (m_submitting)
        return;
    const QString code = m_code->text().trimmed();
    // Emptiness is the one check made here; a code shorter than six digits goes to the lookup as
    // it is.
    if (code.isEmpty()) {
        showError(QStringLiteral("OTP код оруулна уу"));
        return;
    }
    startDetached(runSubmit(code), QStringLiteral("[XypOtp] lookup"));
}

// The code is taken by value, so the coroutine owns it after submit() has returned; a reference
// would dangle once the lookup suspends.
QCoro::Task<> XypOtpDialogContent::runSubmit(QString code)
{
    // The dialog can be closed and deleted during the wait, so this pointer is tested after
    // resuming and before any member is touched.
    const QPointer<XypOtpDialogContent> self(this);
    setSubmitting(true);
    // A local copy keeps the callable alive for the whole wait, even if the dialog and its
    // m_lookup are destroyed meanwhile.
    const Lookup lookup = m_lookup;
    try {
        const GenericResponse reply = co_await lookup(code);
        if (!self)
            co_return;
        // Tested before the success flags, so that an unreadable reply gets its own text.
        if (CustomerForm::isUnreadableReply(reply)) {
            showError(CustomerForm::unreadableReplyText());
            setSubmitting(false);
            co_return;
        }
        const auto success = reply.ret.find("success");
        // Both levels must agree: the reply itself has to succeed, and a "success" entry in its
        // body, if present, has to be true. A successful reply with "success": false in the body
        // is therefore a failure, while one without the entry passes.
        const bool ok = reply.success && (success == reply.ret.end() || success->get<bool>());
        if (!ok) {
            showError(CustomerForm::resolveXypErrorText(reply.ret, reply.retErrorMessage()));
            setSubmitting(false);
            co_return;
        }
        // The whole body becomes the dialog's result. The input stays locked, as the dialog is on
        // its way out.
        closeDialog(this, QString::fromStdString(reply.ret.dump()));
    } catch (const std::exception&) {
        // The exception may also arrive after the dialog is gone, in which case nobody is left to
        // tell.
        if (!self)
            co_return;
        showError(QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Дахин оролдоно уу"));
        setSubmitting(false);
    }
}

XypOtpDialogFrame::XypOtpDialogFrame(XypOtpDialogContent* content, QWidget* parent)
    : DialogFrame(parent), m_content(content), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("XypOtpDialogFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 12, 8);
    m_close->setObjectName(QStringLiteral("xyp_otp_button_close"));
    m_close->setIcon(kitIcon(KitIcon::close, 0xFF374151));
    m_close->setIconSize(QSize(20, 20));
    m_close->setFixedSize(44, 32);
    m_close->setStyleSheet(QStringLiteral("QToolButton { background: #F3F4F6; border-radius: 5px; border: none; }"));
    // Closes without a result, unlike a successful submit, which passes the JSON text.
    connect(m_close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    header->addWidget(m_close);
    auto* title = new QLabel(QStringLiteral("OTP баталгаажуулалт"), this);
    title->setObjectName(QStringLiteral("xyp_otp_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #111827;"));
    header->addWidget(title, 1);
    // Matches the width of the close button on the left, so the title is centred in the whole
    // header.
    header->addSpacing(44);
    column->addLayout(header);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    column->addWidget(rule);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    // The frame becomes the content's owner here, so both are destroyed together.
    content->setParent(this);
    // Equal stretches on both sides keep the fixed 240 px content in the middle.
    body->addStretch(1);
    body->addWidget(content);
    body->addStretch(1);
    column->addLayout(body);
    column->addStretch(1);
}

QRect XypOtpDialogFrame::placement(const QSize& window) const
{
    // Aims at a width of 320 with at least 24 px free on each side. A 1200 px window gives inset
    // 440 and width 320; a 340 px window gives inset 24 and width 292. Below 48 px the width is
    // held at 0 instead of turning negative.
    const int inset = std::max(24, (window.width() - 320) / 2);
    const int width = std::max(0, window.width() - 2 * inset);
    return DialogGeometry::centred(QSizeF(window), width, wantedHeight(width), window.height() - 80);
}

bool XypOtpDialogFrame::closeByKey()
{
    return closeDialog(this);
}

void XypOtpDialogFrame::paintEvent(QPaintEvent*)
{
    // The frame paints its own white background with 8 px corners; the area outside the curve is
    // left unpainted.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, Qt::white);
}

DialogRoute* XypOtpDialogFrame::open(DialogService& dialogs, XypOtpDialogContent::Lookup lookup)
{
    // The frame is created without a parent and handed to the dialog service. The returned route
    // stands for the open dialog, whose result is set by runSubmit() on success.
    return dialogs.showModal(new XypOtpDialogFrame(new XypOtpDialogContent(std::move(lookup))), Barrier::dismissible,
                             DialogTransition::quick());
}

} // namespace zarv
