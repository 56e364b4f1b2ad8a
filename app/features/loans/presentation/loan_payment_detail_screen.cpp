/*
 * Shows a loan sale with its lines and totals and lets the cashier pay it off or return it.
 * rebuild draws everything from the loan plus two flags, m_paidHere and m_returnedHere, which
 * record what was done on this screen, so each flag has to be set before rebuild runs. Paying
 * opens a LoanCloseScreen that reports back through markPaid. A return goes from requestRefund,
 * with manager approval and a question, to validate, which checks and sends it, and then to
 * returnPrint. m_busy dims the screen during the requests and the printing, while m_refundRequest
 * covers the approval before them.
 */
#include "features/loans/presentation/loan_payment_detail_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/loans/presentation/loan_close_screen.h"
#include "features/loans/presentation/loan_return_receipt.h"
#include "features/loans/presentation/loan_ui.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "utilities/clock.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <QVBoxLayout>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
// Horizontal position of the return receipt while it is shown for printing, far enough left to lie
// outside the window.
constexpr int kReceiptOffscreenLeft = -5000;

// One approval function shared by all screens of the process. It starts empty, and requestRefund
// then uses the real manager dialog.
LoanPaymentDetailScreen::ManagerApproval& managerApproval()
{
    static LoanPaymentDetailScreen::ManagerApproval approval;
    return approval;
}

QString quantityText(double quantity)
{
    return QirUtils::quantity(quantity);
}

// Small caption above its value. The value wraps, so a long description grows downwards, and is
// kept as plain text so that tags in the data are not read as markup.
QWidget* pairCell(const QString& label, const QString& value, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* caption = loan_ui::text(label, 12, false, cell);
    caption->setStyleSheet(QStringLiteral("color:#757575"));
    column->addWidget(caption);
    QLabel* shown = loan_ui::text(value, 14, true, cell);
    shown->setWordWrap(true);
    shown->setTextFormat(Qt::PlainText);
    column->addWidget(shown);
    return cell;
}

// The label takes the spare width, which pushes the amount to the right edge. The promotion card
// uses the same row with a quantity in place of the amount.
QWidget* amountRow(const QString& label, const QString& amount, int px, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(loan_ui::text(label, px, false, row), 1);
    line->addWidget(loan_ui::text(amount, px, true, row));
    return row;
}

// Keeps "not given" apart from zero: a missing amount is a dash, while 0 is printed as a currency
// amount.
QString amountOrDash(const std::optional<double>& amount)
{
    return amount ? QirUtils::currency(*amount) : QStringLiteral("-");
}

} // namespace

// Replaces the manager dialog for every screen, open or not, from the next return request on.
// Passing an empty function brings the dialog back.
void LoanPaymentDetailScreen::setManagerApproval(ManagerApproval approval)
{
    managerApproval() = std::move(approval);
}

LoanPaymentDetailScreen::LoanPaymentDetailScreen(ProviderScope& scope, LoanRef loan, std::optional<QString> returnCode,
                                                 std::optional<QString> billNo, std::function<void()> onReturned,
                                                 std::function<void()> onPaid, bool mobile, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_loan(std::move(loan)), m_returnCode(std::move(returnCode)), m_billNo(std::move(billNo)),
      m_onReturned(std::move(onReturned)), m_onPaid(std::move(onPaid)), m_mobile(mobile)
{
    setObjectName(QStringLiteral("loanPaymentDetailScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    m_body = new QVBoxLayout(holder);
    m_body->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    // The dimmer is a child of the screen and in no layout, so it can lie over the scroll area;
    // setBusy gives it its size.
    m_dimmer = new QWidget(this);
    m_dimmer->setObjectName(QStringLiteral("loanDetailBusy"));
    m_dimmer->setStyleSheet(QStringLiteral("background:rgba(0,0,0,60)"));
    m_dimmer->hide();
    // Has to come last: rebuild adds to m_body and ends in setBusy, which uses m_dimmer without a
    // null check.
    rebuild();
}

// The return receipt is a child of the main window or has no parent, so it would outlive this
// screen. returnPrint may still be waiting at that moment; its own QPointer to the receipt then
// turns null.
LoanPaymentDetailScreen::~LoanPaymentDetailScreen()
{
    delete m_returnReceipt.data();
}

// The flag is needed because a return made here does not change the loan record; without it the
// screen would go on offering the return until the loan is loaded again.
bool LoanPaymentDetailScreen::isCancelledOrReturned() const
{
    return m_returnedHere || m_loan->isCancelledOrReturned();
}

// Returned or cancelled wins over paid: a loan that was paid and later returned answers false here
// and gets the returned chip.
bool LoanPaymentDetailScreen::isFullyPaid() const
{
    if (m_returnedHere || m_loan->isCancelledOrReturned())
        return false;
    return m_paidHere || m_loan->isFullyPaid();
}

// The first two tests are not covered by the last one, since isFullyPaid() answers false for a
// returned loan. A loan that is only partly paid can still be returned.
bool LoanPaymentDetailScreen::canReturn() const
{
    return !m_returnedHere && !m_loan->isCancelledOrReturned() && !isFullyPaid();
}

// almostZero drops the tiny rest that sums of doubles can leave, so such a loan offers no payment.
// canPay() implies canReturn(), so the pay button never stands without the return button.
bool LoanPaymentDetailScreen::canPay() const
{
    const double left = m_loan->remaining();
    return canReturn() && left > 0 && !almostZero(left);
}

// The first match wins: returned or cancelled, then fully paid, then the payment status. Without a
// status the text is empty and rebuild leaves the chip out; a status other than not_paid that gets
// this far reads as overdue.
QString LoanPaymentDetailScreen::chipText() const
{
    if (isCancelledOrReturned())
        return QStringLiteral("Цуцлагдсан/Буцаагдсан");
    if (isFullyPaid())
        return QStringLiteral("Төлөгдсөн");
    if (!m_loan->paymentStatus)
        return QString();
    if (*m_loan->paymentStatus == QLatin1String("not_paid"))
        return QStringLiteral("Төлөгдөөгүй");
    return QStringLiteral("Хугацаа хэтэрсэн");
}

// The dimmer is sized and raised on each call because it is in no layout and has to lie above the
// content. The buttons are disabled too, since one that has the focus could still be pressed from
// the keyboard. Either button may be null when the loan's state does not offer it.
void LoanPaymentDetailScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_dimmer->setVisible(busy);
    m_dimmer->setGeometry(rect());
    m_dimmer->raise();
    if (m_payButton)
        m_payButton->setEnabled(!busy);
    if (m_returnButton)
        m_returnButton->setEnabled(!busy);
}

// Throws the content away and draws it again from the current state; nothing is updated in place.
// The old widgets go through deleteLater, so they live until control is back in the event loop,
// and both button pointers are cleared at once so that setBusy cannot reach a button on its way
// out.
void LoanPaymentDetailScreen::rebuild()
{
    if (m_content)
        m_content->deleteLater();
    m_payButton = nullptr;
    m_returnButton = nullptr;
    // Created without a parent; adding it to m_body at the end hands it to the scroll area's
    // holder widget.
    m_content = new QWidget;
    m_content->setMaximumWidth(900);
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    const LoanPayment& loan = *m_loan;

    // The mobile form gets no header, so the status chip and the large remaining amount appear on
    // the desktop only.
    if (!m_mobile) {
        auto* header = new QHBoxLayout;
        auto* titleColumn = new QVBoxLayout;
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(loan_ui::text(QStringLiteral("ЗЭЭЛИЙН БОРЛУУЛАЛТ"), 18, true, m_content));
        const QString chip = chipText();
        if (!chip.isEmpty()) {
            QLabel* chipLabel = loan_ui::text(chip, 12, true, m_content);
            chipLabel->setObjectName(QStringLiteral("loanStatusChip"));
            const QString colour = isCancelledOrReturned() ? QStringLiteral("#757575")
                                   : isFullyPaid()         ? QStringLiteral("#2e7d32")
                                   : chip == QLatin1String("Төлөгдөөгүй") ? QStringLiteral("#c62828")
                                                                           : QStringLiteral("#ef6c00");
            chipLabel->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:10px;padding:2px 10px").arg(colour));
            titleRow->addWidget(chipLabel);
        }
        titleRow->addStretch(1);
        titleColumn->addLayout(titleRow);
        titleColumn->addWidget(loan_ui::text(QStringLiteral("#") + loan_ui::valueText(loan.invoiceNumber), 14, false, m_content));
        header->addLayout(titleColumn, 1);
        auto* remainingColumn = new QVBoxLayout;
        QLabel* remaining = loan_ui::text(QirUtils::currency(m_paidHere ? 0.0 : loan.remaining()), 22, true, m_content);
        remaining->setObjectName(QStringLiteral("loanDetailRemaining"));
        remaining->setAlignment(Qt::AlignRight);
        remainingColumn->addWidget(remaining);
        QLabel* caption = loan_ui::text(QStringLiteral("Зээлийн үлдэгдэл"), 12, false, m_content);
        caption->setAlignment(Qt::AlignRight);
        remainingColumn->addWidget(caption);
        header->addLayout(remainingColumn);
        column->addLayout(header);
    }

    // Actions.
    if (canReturn() || canPay()) {
        // Buttons stand below each other on mobile and side by side on the desktop. Both branches
        // are cast because the conditional operator needs one common pointer type.
        auto* actions = m_mobile ? static_cast<QBoxLayout*>(new QVBoxLayout) : static_cast<QBoxLayout*>(new QHBoxLayout);
        if (canReturn()) {
            m_returnButton = loan_ui::actionButton(QStringLiteral("Буцаалт хийх"), QStringLiteral("loanReturnButton"), m_content);
            connect(m_returnButton, &QPushButton::clicked, this, [this] {
                if (!m_busy)
                    startDetached(requestRefund(), QStringLiteral("loan return request"));
            });
            actions->addWidget(m_returnButton);
        }
        if (canPay()) {
            m_payButton = loan_ui::actionButton(QStringLiteral("Зээл төлөх"), QStringLiteral("loanPayButton"), m_content);
            // loanPaid does not look at m_busy itself, so this test is what keeps a payment from
            // opening during a running return.
            connect(m_payButton, &QPushButton::clicked, this, [this] {
                if (!m_busy)
                    loanPaid();
            });
            actions->addWidget(m_payButton);
        }
        column->addLayout(actions);
    }

    // Information.
    {
        QWidget* info = loan_ui::card(m_content);
        info->setObjectName(QStringLiteral("loanInfoCard"));
        auto* grid = new QGridLayout;
        // Customer, bill number and issue date are always listed. The other fields get a cell only
        // when they are neither missing nor empty, so the cells after a skipped one move up.
        QList<std::pair<QString, QString>> pairs;
        pairs.append({QStringLiteral("Харилцагч"), loan_ui::valueText(loan.customerName)});
        if (!loan.customerCode.value_or(QString()).isEmpty())
            pairs.append({QStringLiteral("Код"), loan_ui::valueText(loan.customerCode)});
        pairs.append({QStringLiteral("Баримтын дугаар"), loan_ui::valueText(m_billNo)});
        pairs.append({QStringLiteral("Зээл олгосон огноо"), loan_ui::dateText(loan.invoiceDate)});
        if (!loan.invoiceDuedate.value_or(QString()).isEmpty())
            pairs.append({QStringLiteral("Зээл төлөх огноо"), loan_ui::dateText(loan.invoiceDuedate)});
        if (!loan.branchName.value_or(QString()).isEmpty())
            pairs.append({QStringLiteral("Салбар"), loan_ui::valueText(loan.branchName)});
        if (!loan.locationName.value_or(QString()).isEmpty())
            pairs.append({QStringLiteral("Байршил"), loan_ui::valueText(loan.locationName)});
        if (!loan.description.value_or(QString()).isEmpty())
            pairs.append({QStringLiteral("Тайлбар"), loan_ui::valueText(loan.description)});
        // Cells fill row by row: with two per row the fourth pair, i = 3, lands in row 1, column
        // 1; on mobile it lands in row 3, column 0.
        const int perRow = m_mobile ? 1 : 2;
        for (int i = 0; i < pairs.size(); ++i)
            grid->addWidget(pairCell(pairs[i].first, pairs[i].second, info), i / perRow, i % perRow);
        static_cast<QVBoxLayout*>(info->layout())->addLayout(grid);
        column->addWidget(info);
    }

    // Lines and promotion lines.
    QList<LoanLine> ordinary;
    QList<LoanLine> promotions;
    // Each line goes into exactly one of the two lists and keeps the loan's order there.
    for (const LoanLine& line : loan.loanLines())
        (line.isPromotionItem ? promotions : ordinary).append(line);
    {
        QWidget* lines = loan_ui::card(m_content);
        lines->setObjectName(QStringLiteral("loanLinesCard"));
        auto* linesColumn = static_cast<QVBoxLayout*>(lines->layout());
        auto* title = new QHBoxLayout;
        title->addWidget(loan_ui::text(QStringLiteral("Бараа"), 16, true, lines));
        // Counts the ordinary lines only: five lines of which two are promotions show 3.
        QLabel* badge = loan_ui::text(QString::number(ordinary.size()), 12, true, lines);
        badge->setObjectName(QStringLiteral("loanLinesBadge"));
        badge->setStyleSheet(QStringLiteral("background:#eceff1;border-radius:9px;padding:1px 8px"));
        title->addWidget(badge);
        title->addStretch(1);
        linesColumn->addLayout(title);
        if (ordinary.isEmpty()) {
            linesColumn->addWidget(loan_ui::text(QStringLiteral("Бараа байхгүй"), 14, false, lines));
        } else {
            auto* grid = new QGridLayout;
            grid->setColumnStretch(0, 2);
            grid->setColumnStretch(1, 1);
            grid->setColumnStretch(2, 1);
            const QStringList heads{QStringLiteral("Бараа нэр/Төрөл"), QStringLiteral("Нэгж/Үнэ"), QStringLiteral("Нийт үнэ")};
            for (int c = 0; c < heads.size(); ++c) {
                QLabel* head = loan_ui::text(heads[c], 12, true, lines);
                head->setAlignment(c == 0 ? Qt::AlignLeft : Qt::AlignRight);
                grid->addWidget(head, 0, c);
            }
            // Row 0 holds the column heads.
            int row = 1;
            for (const LoanLine& line : ordinary) {
                grid->addWidget(loan_ui::text(loan_ui::valueText(line.description), 14, false, lines), row, 0);
                QLabel* unit = loan_ui::text(quantityText(line.quantity) + QStringLiteral(" × ") + QirUtils::currency(line.priceUnit), 14,
                                             false, lines);
                unit->setAlignment(Qt::AlignRight);
                grid->addWidget(unit, row, 1);
                QLabel* amount = loan_ui::text(QirUtils::currency(line.amount), 14, true, lines);
                amount->setAlignment(Qt::AlignRight);
                grid->addWidget(amount, row, 2);
                ++row;
            }
            linesColumn->addLayout(grid);
        }
        column->addWidget(lines);
    }
    // Promotion goods are listed by quantity without a price, and the card is left out when there
    // are none.
    if (!promotions.isEmpty()) {
        QWidget* promo = loan_ui::card(m_content);
        promo->setObjectName(QStringLiteral("loanPromotionCard"));
        auto* promoColumn = static_cast<QVBoxLayout*>(promo->layout());
        promoColumn->addWidget(loan_ui::text(QStringLiteral("Урамшууллын бараа"), 16, true, promo));
        for (const LoanLine& line : promotions)
            promoColumn->addWidget(amountRow(loan_ui::valueText(line.description), quantityText(line.quantity), 14, promo));
        column->addWidget(promo);
    }

    // Summary.
    {
        QWidget* summary = loan_ui::card(m_content);
        summary->setObjectName(QStringLiteral("loanSummaryCard"));
        auto* s = static_cast<QVBoxLayout*>(summary->layout());
        s->addWidget(amountRow(QStringLiteral("Нийт дүн"), amountOrDash(loan.totalAmount), 14, summary));
        s->addWidget(amountRow(QStringLiteral("НӨАТ-гүй дүн"), amountOrDash(loan.untaxedAmount), 14, summary));
        s->addWidget(amountRow(QStringLiteral("НӨАТ"), amountOrDash(loan.totalVat), 14, summary));
        s->addWidget(amountRow(QStringLiteral("НХАТ"), amountOrDash(loan.totalCapitalTax), 14, summary));
        // Discount and paid amount appear only above zero, so both a missing value and 0 leave the
        // row out. The four rows before them always appear, with a dash for a missing amount.
        if (loan.totalDiscount.value_or(0) > 0)
            s->addWidget(amountRow(QStringLiteral("Хямдрал"), amountOrDash(loan.totalDiscount), 14, summary));
        if (loan.totalPaid.value_or(0) > 0)
            s->addWidget(amountRow(QStringLiteral("Төлсөн дүн"), amountOrDash(loan.totalPaid), 14, summary));
        auto* rule = new QFrame(summary);
        rule->setFrameShape(QFrame::HLine);
        s->addWidget(rule);
        QWidget* remaining = amountRow(QStringLiteral("Зээлийн үлдэгдэл"), QirUtils::currency(loan.remaining()), 18, summary);
        remaining->setObjectName(QStringLiteral("loanSummaryRemaining"));
        s->addWidget(remaining);
        column->addWidget(summary);
    }
    column->addStretch(1);
    m_body->addWidget(m_content, 0, Qt::AlignHCenter);
    fitContent();
    // The new buttons start out enabled, so the current busy state is put on them again; otherwise
    // a rebuild in the middle of a request would open them.
    setBusy(m_busy);
}

// The minimum width depends on the width of the pane, so it is worked out again at each change of
// size.
void LoanPaymentDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitContent();
}

// The horizontal scroll bar is switched off, so content with a minimum wider than the pane would
// be cut off. With a 16 px scroll bar and 12 px margins, a pane 520 wide gives 520 - 16 - 24 =
// 480, while a much wider one stops at kContentWidth. On mobile no minimum is set.
void LoanPaymentDetailScreen::fitContent()
{
    // At least 560 wide on the desktop where the pane has the room; where it has not (1024
    // wide, beside the list) as wide as the pane, beside a vertical scroll bar.
    if (m_content && !m_mobile)
        m_content->setMinimumWidth(std::min(kContentWidth, width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2 * kBodyMargin));
}

// Tests the loan again at the press, since the button was drawn from an earlier state, and names
// the reason when it refuses. It does not wait for the payment; the result comes back through the
// callback.
void LoanPaymentDetailScreen::loanPaid()
{
    if (!canPay()) {
        loan_ui::toastError(isCancelledOrReturned() ? QStringLiteral("Энэ зээл буцаагдсан/цуцлагдсан тул төлөх боломжгүй")
                                                    : QStringLiteral("Энэ зээл аль хэдийн бүрэн төлөгдсөн байна"));
        return;
    }
    // Looked up before the close screen is created, so that no screen is left without a dialog to
    // hold it.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QPointer<LoanPaymentDetailScreen> self(this);
    // The callback runs as soon as the close is accepted, before the receipt is printed. It
    // carries its own copy of m_onPaid, so the caller hears of the payment even if this screen is
    // gone; markPaid makes that call otherwise, so it happens once either way.
    auto* screen = new LoanCloseScreen(
        m_scope, m_loan,
        [self, onPaid = m_onPaid] {
            if (self)
                self->markPaid();
            else if (onPaid)
                onPaid();
        },
        {});
    dialogs->showCustomDialogBox(screen, QStringLiteral("Зээл төлөх"));
}

void LoanPaymentDetailScreen::markPaid()
{
    m_paidHere = true;
    // The header goes by m_paidHere, but the summary card reads the loan itself, so the amount is
    // written before rebuild draws both.
    m_loan->remainingAmount = 0.0;
    rebuild();
    if (m_onPaid)
        m_onPaid();
}

// Collects everything a return needs before it asks anyone, then gets a manager's approval and
// puts the question. Nothing is sent from here: only a confirmed question starts validate. Each
// missing piece has its own message, and the later dereferences of the return code and invoice
// number rely on these tests.
QCoro::Task<> LoanPaymentDetailScreen::requestRefund()
{
    if (m_busy || m_refundRequest)
        co_return;
    if (m_returnedHere || m_loan->isCancelledOrReturned()) {
        loan_ui::toastError(QStringLiteral("Энэ зээл аль хэдийн буцаагдсан/цуцлагдсан байна"));
        co_return;
    }
    if (isFullyPaid()) {
        loan_ui::toastError(QStringLiteral("Бүрэн төлөгдсөн зээлийг буцаах боломжгүй"));
        co_return;
    }
    if (m_returnCode.value_or(QString()).isEmpty()) {
        loan_ui::toastError(QStringLiteral("Буцаах код олдсонгүй"));
        co_return;
    }
    if (m_loan->pk.value_or(QString()).isEmpty()) {
        loan_ui::toastError(QStringLiteral("Зээлийн нэхэмжлэхийн дугаар (invoice_id) олдсонгүй"));
        co_return;
    }
    if (m_loan->invoiceNumber.value_or(QString()).isEmpty()) {
        loan_ui::toastError(QStringLiteral("Зээлийн нэхэмжлэхийн дугаар (invoice_number) олдсонгүй"));
        co_return;
    }
    // Set before the first co_await, so that a second press while the manager dialog is open
    // returns at the top. The screen is not busy yet, which is why m_busy cannot do this job.
    // Every way out below has to clear it, or the return button would stay without effect.
    m_refundRequest = true;
    QPointer<LoanPaymentDetailScreen> self(this);
    try {
        const auto users = getIt.find<UserService>();
        const std::optional<UserModel> user = users ? users->currentUser() : std::nullopt;
        // With no user service or no current user this is false, so approval is asked for.
        const bool manager = user && ManagerAuthDialog::isManager(*user);
        if (!manager) {
            const QString title = QStringLiteral("Буцаалт баталгаажуулах");
            QCoro::Task<bool> asking = managerApproval() ? managerApproval()(title) : showManagerAuthDialog(title);
            const bool approved = co_await asking;
            // The screen may have been closed while the manager was deciding; an approval that
            // comes after that leads nowhere.
            if (!approved || !self) {
                if (self)
                    m_refundRequest = false;
                co_return;
            }
        }
        // Without a dialog service the question cannot be put, and the return ends here instead of
        // going on unconfirmed.
        const auto dialogs = getIt.find<DialogService>();
        if (!dialogs) {
            m_refundRequest = false;
            co_return;
        }
        ConfirmationDialogConfig config;
        config.title = QStringLiteral("Буцаалт хийх");
        config.message = QStringLiteral(" ") + *m_loan->invoiceNumber + QStringLiteral(" дугаартай зээлийг буцаалт хийх үү?");
        config.confirmText = QStringLiteral("Буцаалт хийх");
        config.cancelText = QStringLiteral("Цуцлах");
        const QString code = *m_returnCode;
        // The question can outlive the screen. The lambda holds a QPointer and a copy of the code,
        // so a late confirmation does nothing.
        config.onConfirm = [self, code] {
            if (self)
                startDetached(self->validate(code), QStringLiteral("loan return"));
        };
        // Started without waiting: the answer arrives through onConfirm, and the flag is cleared
        // right away while the question is still open.
        startDetached(dialogs->showConfirmationDialogBox(std::move(config)), QStringLiteral("loan return question"));
        m_refundRequest = false;
    } catch (...) {
        if (self)
            m_refundRequest = false;
        // Only the flag is put right here; the exception goes on to whoever started the task.
        throw;
    }
}

// Walks the stored sales and gives back a copy of the first with this return code. A missing
// store, no match and a read that throws all give nullopt; validate then still sends the return,
// but without lines and without a receipt.
std::optional<TransactionSyncHiveModel> LoanPaymentDetailScreen::getTransactionByReturnCode(const QString& returnCode)
{
    qDebug().noquote() << QStringLiteral("💰 [LoanPaymentDetailScreen] returnCode: ") + returnCode;
    try {
        const auto storage = getIt.find<StorageService>();
        if (!storage || !storage->transactionBox())
            return std::nullopt;
        for (const TransactionSyncHiveModel& sale : storage->transactionBox()->values())
            if (sale.returnCode == returnCode)
                return sale;
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[LoanPaymentDetailScreen] stored sales unreadable: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

// Sends the return in two steps, a check whether it is allowed and then the return itself. The
// state is tested again because the question may have stood open for a while and the loan may have
// been paid or returned in between.
QCoro::Task<> LoanPaymentDetailScreen::validate(QString returnCode)
{
    const QString pk = m_loan->pk.value_or(QString());
    if (pk.isEmpty() || m_loan->invoiceNumber.value_or(QString()).isEmpty()) {
        loan_ui::toastError(QStringLiteral("Зээлийн нэхэмжлэхийн мэдээлэл дутуу байна"));
        co_return;
    }
    if (m_busy || m_returnedHere || m_loan->isCancelledOrReturned() || isFullyPaid()) {
        loan_ui::toastError(QStringLiteral("Энэ зээлийг одоо буцаах боломжгүй байна"));
        co_return;
    }
    setBusy(true);
    logInfo(QStringLiteral("💰 [LoanPaymentDetailScreen] Буцаалт эхэлж байна - refundCode: ") + returnCode + QStringLiteral(", invoiceId: ") + pk);
    QPointer<LoanPaymentDetailScreen> self(this);
    // Looked up before the requests because it serves both ends: its lines go out with the return,
    // and the receipt is printed from it afterwards.
    const std::optional<TransactionSyncHiveModel> local = getTransactionByReturnCode(returnCode);
    try {
        TxnNotifier& txn = m_scope.read(txnNotifierProvider);
        const GenericResponse check = co_await txn.returnTransactionCheck(returnCode, false);
        // Refused when the call failed or when can_return is present and exactly false. A
        // successful reply without can_return counts as allowed.
        const bool refused = !check.success
            || (check.ret.is_object() && check.ret.contains("can_return") && check.ret["can_return"] == false);
        if (refused) {
            if (self)
                setBusy(false);
            // Takes the first text that is not empty: the description in the reply, then the
            // message body, then a fixed sentence. A description of blanks only is trimmed to
            // nothing and so falls through to the message body.
            QString message;
            if (check.ret.is_object() && check.ret.contains("description") && !check.ret["description"].is_null()) {
                const Json& description = check.ret["description"];
                message = (description.is_string() ? QString::fromStdString(description.get<std::string>())
                                                   : QString::fromStdString(description.dump()))
                              .trimmed();
            }
            if (message.isEmpty())
                message = check.msg && check.msg->body ? *check.msg->body : QString();
            if (message.isEmpty())
                message = QStringLiteral("Гүйлгээг буцаах боломжгүй байна.");
            logError(QStringLiteral("❌ [LoanPaymentDetailScreen] Буцаалт боломжгүй - ") + message);
            loan_ui::toastError(message);
            co_return;
        }
        const QList<LinesModel> lines = local ? local->lines.value_or(QList<LinesModel>()) : QList<LinesModel>();
        // The arguments are all held by this coroutine, so the return is sent even if the screen
        // was closed during the check; only the steps after it need the screen.
        const GenericResponse reply = co_await txn.returnTransaction(returnCode, lines, pk);
        if (!self)
            co_return;
        setBusy(false);
        if (reply.success) {
            logInfo(QStringLiteral("✅ [LoanPaymentDetailScreen] Буцаалт амжилттай - refundCode: ") + returnCode);
            // The flag comes before rebuild, which then drops both buttons and shows the returned
            // chip.
            m_returnedHere = true;
            rebuild();
            if (!local) {
                loan_ui::toastError(QStringLiteral("Өнөөдрийн гүйлгээ биш тул баримт хэвлэх боломжгүй"));
            } else {
                // The receipt prints on its own while the caller is told of the return below, so a
                // slow printer does not hold up m_onReturned.
                startDetached(returnPrint(*local), QStringLiteral("loan return receipt"));
                loan_ui::toastSuccess(QStringLiteral("Гүйлгээ амжилттай буцаалт хийгдлээ"));
            }
            if (m_onReturned)
                m_onReturned();
        } else {
            logError(QStringLiteral("❌ [LoanPaymentDetailScreen] Буцаалт амжилтгүй - refundCode: ") + returnCode + QStringLiteral(", msg: ")
                     + reply.messageOr(QString()));
        }
    } catch (...) {
        const QString shown = shownFailure(
            QStringLiteral("❌ [LoanPaymentDetailScreen] Буцаалт хийхэд exception гарлаа - refundCode: ") + returnCode, failedSentence());
        if (self) {
            setBusy(false);
            loan_ui::toastError(shown);
        }
    }
}

// The sale is taken by value because validate, which holds the original, can end before the
// printing does. The receipt is built outside the visible area, given time to settle, printed and
// then deleted whatever the result.
QCoro::Task<> LoanPaymentDetailScreen::returnPrint(TransactionSyncHiveModel sale)
{
    QPointer<LoanPaymentDetailScreen> self(this);
    setBusy(true);
    const auto pos = getIt.find<PosService>();
    const auto users = getIt.find<UserService>();
    const std::optional<UserModel> user = users ? users->currentUser() : std::nullopt;
    const auto dialogs = getIt.find<DialogService>();
    QWidget* host = dialogs && dialogs->window() ? dialogs->window() : nullptr;
    // Missing POS info or user does not stop the receipt; it is built with no info or an empty
    // name.
    QWidget* receipt = buildLoanReturnReceipt(sale, pos ? pos->posInfo() : std::nullopt, user ? user->name.value_or(QString()) : QString());
    // As a child of the main window the receipt is hidden by its position; as a window of its own
    // it needs the attribute to stay off the screen.
    if (host)
        receipt->setParent(host);
    else
        receipt->setAttribute(Qt::WA_DontShowOnScreen);
    receipt->move(kReceiptOffscreenLeft, 0);
    receipt->adjustSize();
    receipt->show();
    m_returnReceipt = receipt;
    // A pointer held by the coroutine, because after the waits below the screen and its
    // m_returnReceipt may no longer exist.
    QPointer<QWidget> key(receipt);
    bool printed = false;
    try {
        // The event loop runs during this pause, so pending layout and paint work of the receipt
        // is done before the printer service gets the widget.
        co_await sleepFor(std::chrono::milliseconds(500));
        // A missing printer service is thrown into the handler below, so it ends in the same
        // failure message as a failed print.
        const auto printer = getIt.find<PrinterServiceWrapper>();
        if (!printer)
            throw std::runtime_error("no printer service");
        printed = co_await printer->printImage(key, sale.billNo);
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[LoanPaymentDetailScreen] the return receipt failed: ") + QString::fromUtf8(error.what()));
    }
    // Reached after success and after a caught failure alike. If the destructor already deleted
    // the receipt, key is null and this does nothing.
    delete key.data();
    if (printed)
        loan_ui::toastSuccess(QStringLiteral("Баримт амжилттай хэвлэгдлээ"));
    else
        loan_ui::toastError(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа"));
    if (self)
        setBusy(false);
}

} // namespace zarv
