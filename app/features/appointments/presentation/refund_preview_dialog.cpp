/*
 * Shows what a refund request would pay back and sends it through the callback given to the
 * constructor. The constructor builds the whole form from the preview, and the amounts do not
 * change afterwards. A click on the send button runs submit(), which sets m_submitting, lets
 * render() lock the form, awaits the callback and then unlocks it. An accepted request closes the
 * dialog with true; a refused one leaves it open with the typed text. m_submitting is the one
 * state that submit(), render() and the close button share.
 */
#include "features/appointments/presentation/refund_preview_dialog.h"

#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/format.h"
#include "utilities/money.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

/// A rounded box of `look` (its fill and border) holding the icon, 18 px in `ink` at the top
/// left, and `text` beside it, wrapped.
QFrame* noteBox(const QString& name, KitIcon icon, QRgb ink, const QString& look, QLabel* text, const QString& iconName, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The `#name` selector keeps fill and border on this frame. QLabel is itself a QFrame, so a
    // broader rule would also draw a border around the labels inside.
    box->setStyleSheet(QStringLiteral("#%1 { %2 border-radius: 8px; }").arg(name, look));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    QLabel* shown = kitIconLabel(icon, ink, 18, box);
    shown->setObjectName(iconName);
    row->addWidget(shown, 0, Qt::AlignTop);
    // The label arrives with another parent, so it moves into the box here and is from then on
    // shown, hidden and deleted with it.
    text->setParent(box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

} // namespace

// bannerText() is static and reads the parameter, so it can run in the initializer list before the
// body starts. The idle look is set up here without a call to render(), so the send button's text
// has to match the one render() restores.
RefundPreviewDialog::RefundPreviewDialog(RefundPreview preview, Submit submit, QWidget* parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_submit(std::move(submit))
    , m_banner(new QLabel(bannerText(preview), this))
    , m_reason(new QLineEdit(this))
    , m_remark(new QPlainTextEdit(this))
    , m_close(new QPushButton(QStringLiteral("Хаах"), this))
    , m_send(new QPushButton(QStringLiteral("Буцаалтын хүсэлт илгээх"), this))
{
    setObjectName(QStringLiteral("RefundPreviewDialog"));
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Tight enough that the buttons stay in sight in a 768 high window.
    column->setSpacing(6);

    // The penalty banner: an information icon in orange, or a check mark in green, before
    // the sentence.
    const QRgb bannerInk = preview.penaltyApplies ? 0xFFEF6C00 : 0xFF2E7D32;
    column->addWidget(noteBox(QStringLiteral("refundBannerBox"), preview.penaltyApplies ? KitIcon::info : KitIcon::checkCircle, bannerInk,
                              preview.penaltyApplies ? QStringLiteral("background: #FFF3E0; border: 1px solid #FFCC80;")
                                                     : QStringLiteral("background: #E8F5E9; border: 1px solid #A5D6A7;"),
                              m_banner, QStringLiteral("refundBannerIcon"), this));
    m_banner->setObjectName(QStringLiteral("refundBanner"));
    // The text takes the icon's ink: 0xFFEF6C00 loses its alpha byte and becomes "#EF6C00".
    m_banner->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QColor(bannerInk).name(QColor::HexRgb).toUpper()));

    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("refundSummary"));
    summary->setStyleSheet(QStringLiteral("#refundSummary { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 10px; }"));
    auto* rows = new QVBoxLayout(summary);
    // Adds one label and value line and appends the value label to m_amounts, so the order of the
    // calls below is the order amountTexts() returns: two entries without a penalty, three with
    // one.
    const auto amountRow = [this, summary, rows](const QString& label, const QString& value, bool emphasised) {
        auto* line = new QHBoxLayout;
        auto* l = new QLabel(label, summary);
        l->setStyleSheet(emphasised ? QStringLiteral("color: #1F2937; font-weight: 600; border: none;") : QStringLiteral("color: #6B7280; border: none;"));
        auto* v = new QLabel(value, summary);
        v->setObjectName(QStringLiteral("refundAmount"));
        v->setStyleSheet(emphasised ? QStringLiteral("color: #0B86F9; font-weight: bold; font-size: 18px; border: none;")
                                    : QStringLiteral("color: #111827; border: none;"));
        line->addWidget(l, 1);
        line->addWidget(v);
        rows->addLayout(line);
        m_amounts.append(v);
    };
    amountRow(QStringLiteral("Төлсөн дүн"), Format::formatCurrency(preview.postedInvoicesTotal), false);
    // The minus sign is put in front of the formatted text, since penaltyAmount() gives a positive
    // figure for a ratio below 1.
    if (preview.penaltyApplies)
        amountRow(QStringLiteral("Суутгах шимтгэл"), QStringLiteral("-") + Format::formatCurrency(penaltyAmount(preview)), false);
    auto* divider = new QFrame(summary);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB; border: none;"));
    rows->addWidget(divider);
    amountRow(QStringLiteral("Буцаах дүн"), Format::formatCurrency(refundAmount(preview)), true);
    column->addWidget(summary);

    auto* reasonLabel = new QLabel(QStringLiteral("Шалтгаан"), this);
    reasonLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(reasonLabel);
    m_reason->setObjectName(QStringLiteral("refundReason"));
    m_reason->setPlaceholderText(QStringLiteral("Цуцлалт / буцаалтын шалтгаан"));
    m_reason->setProperty("qirBorder", QStringLiteral("full"));
    m_reason->setFixedHeight(44);
    column->addWidget(m_reason);
    auto* remarkLabel = new QLabel(QStringLiteral("Буцаалтын мэдээлэл"), this);
    remarkLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(remarkLabel);
    m_remark->setObjectName(QStringLiteral("refundRemark"));
    m_remark->setPlaceholderText(QStringLiteral("Дансны дугаар, банк, холбоо барих мэдээлэл"));
    m_remark->setFixedHeight(60);
    m_remark->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    column->addWidget(m_remark);
    auto* help = new QLabel(QStringLiteral("Буцаалт хийхэд шаардлагатай мэдээллийг оруулна (дансны дугаар, банк, утас гэх мэт)."), this);
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    column->addWidget(help);
    auto* note = new QLabel(QStringLiteral("Буцаалтын хүсэлт илгээхэд ноорог кредит ноот үүснэ. Нягтлан бодогч кредит ноотыг "
                                           "баталгаажуулж, буцаалтын гүйлгээг гүйцэтгэнэ."),
                            this);
    note->setObjectName(QStringLiteral("refundInfoNote"));
    note->setStyleSheet(QStringLiteral("color: #0B86F9; background: transparent; border: none;"));
    column->addWidget(noteBox(QStringLiteral("refundInfoNoteBox"), KitIcon::receipt, 0xFF0B86F9,
                              QStringLiteral("background: rgba(11,134,249,0.06); border: 1px solid rgba(11,134,249,0.2);"), note,
                              QStringLiteral("refundInfoNoteIcon"), this));

    auto* buttons = new QHBoxLayout;
    m_close->setObjectName(QStringLiteral("refundClose"));
    m_close->setFixedHeight(44);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #111827; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    m_send->setObjectName(QStringLiteral("refundSend"));
    m_send->setFixedHeight(44);
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: #0B86F9; color: white; border: none; border-radius: 10px; font-weight: bold; }"));
    buttons->addWidget(m_close, 1);
    buttons->addWidget(m_send, 1);
    column->addLayout(buttons);
    // A child of the button but in no layout, so render() has to place it by hand. It starts
    // hidden because nothing is being sent yet.
    m_sendSpinner = new BusySpinner(SpinnerKind::circular, 0xFFFFFFFF, 20, m_send);
    m_sendSpinner->hide();
    // Ignored while a request is out, so the cashier cannot close the form with this button before
    // the answer is known. Closing here passes no result, unlike the true that submit() gives.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_submitting)
            closeDialog(this);
    });
    // The button stays enabled while busy; a second click reaches submit() and returns at its
    // guard.
    connect(m_send, &QPushButton::clicked, this, [this] { startDetached(this->submit(), QStringLiteral("[Appointments] refund request")); });
}

// The part kept back, as the complement of refundAmount(): with 50000 paid and a ratio of 0.8 this
// gives 10000 and refundAmount() 40000, which together make up the paid sum. The ratio is thus the
// share returned, not the share withheld.
double RefundPreviewDialog::penaltyAmount(const RefundPreview& preview)
{
    return (1.0 - preview.refundLineRatio) * preview.postedInvoicesTotal;
}

double RefundPreviewDialog::refundAmount(const RefundPreview& preview)
{
    return preview.postedInvoicesTotal * preview.refundLineRatio;
}

// The percent comes from penaltyPercent, while the amount rows are worked out from
// refundLineRatio, so the sentence and the figures agree only when the preview's two fields do.
QString RefundPreviewDialog::bannerText(const RefundPreview& preview)
{
    if (!preview.penaltyApplies)
        return QStringLiteral("Шимтгэлгүй — төлсөн дүн бүтэн буцаагдана.");
    // The percent rounded half away from zero to a whole number.
    return QStringLiteral("Цаг товлолтод 24 цагаас бага хугацаа үлдсэн тул ")
           + decimalText(preview.penaltyPercent, 0) + QStringLiteral("% шимтгэл суутгагдана.");
}

QStringList RefundPreviewDialog::amountTexts() const
{
    QStringList texts;
    for (const QLabel* label : m_amounts)
        texts.append(label->text());
    return texts;
}

// Brings the form in line with m_submitting; call it after each change of that flag.
void RefundPreviewDialog::render()
{
    m_reason->setEnabled(!m_submitting);
    m_remark->setReadOnly(m_submitting);
    m_remark->setEnabled(!m_submitting);
    // Busy: the send button at half opacity with a white progress circle in place of its text.
    m_send->setText(m_submitting ? QString() : QStringLiteral("Буцаалтын хүсэлт илгээх"));
    m_sendSpinner->setVisible(m_submitting);
    // Centred from the button's current size, so the position is right as of this call and does
    // not follow a later resize. For a 20 px spinner in the 44 px high button, y is (44 - 20) / 2
    // = 12.
    m_sendSpinner->move((m_send->width() - m_sendSpinner->width()) / 2, (m_send->height() - m_sendSpinner->height()) / 2);
    if (m_submitting) {
        // The button takes ownership of the effect, and setting another or nullptr deletes it, so
        // a new one is made for each request. It fades the spinner too, as a child of the button.
        auto* half = new QGraphicsOpacityEffect(m_send);
        half->setOpacity(0.5);
        m_send->setGraphicsEffect(half);
    } else {
        m_send->setGraphicsEffect(nullptr);
    }
}

QCoro::Task<> RefundPreviewDialog::submit()
{
    // Checked and set with no suspension in between, so two quick clicks cannot both get past it.
    if (m_submitting)
        co_return;
    // The dialog may be destroyed while the request is out. The guarded pointer then turns null,
    // and the code after the await must not touch a member before checking it.
    QPointer<RefundPreviewDialog> self(this);
    m_submitting = true;
    render();
    // Both texts are read before the wait begins, so the callback gets what stood in the fields at
    // the click.
    const bool accepted = co_await m_submit(m_reason->text().trimmed(), m_remark->toPlainText().trimmed());
    if (!self)
        co_return;
    m_submitting = false;
    render();
    if (accepted)
        closeDialog(this, true);
}

} // namespace zarv
