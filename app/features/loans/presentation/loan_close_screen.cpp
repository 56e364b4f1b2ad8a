/*
 * Shows one loan with its remaining amount and a choice of payment methods, and carries a press on
 * one of them through to a printed receipt. closeLoan fills in the steps, hands them to
 * runLoanClose and acts on the outcome; a fresh success goes on to handleEbarimt and showPrinting,
 * whose receipt widget calls back into printLoanReceipt, which closes the dialog. m_busy marks a
 * running close and m_printing a receipt view that is up. The dialog can vanish during a co_await,
 * so the code after one checks a QPointer before it touches members.
 */
#include "features/loans/presentation/loan_close_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/app_providers.h"
#include "features/loans/presentation/loan_payment_options.h"
#include "features/loans/presentation/loan_ui.h"
#include "features/printing/printing_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
// Horizontal position of the receipt while it is shown for printing, far enough left to lie
// outside the window.
constexpr int kOffscreenLeft = -5000;

// The stretch of 1 gives the value all the spare width, so it sits at the right edge. Plain text
// is forced because a QLabel would otherwise guess the format and could read a customer name with
// tags in it as markup.
QWidget* infoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(loan_ui::text(label, 14, false, row));
    QLabel* shown = loan_ui::text(value, 14, true, row);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextFormat(Qt::PlainText);
    line->addWidget(shown, 1);
    return row;
}

} // namespace

LoanCloseScreen::LoanCloseScreen(ProviderScope& scope, LoanRef loan, std::function<void()> onPaid, std::function<void()> reloadList,
                                 QWidget* parent)
    : QWidget(parent), m_scope(scope), m_loan(std::move(loan)), m_onPaid(std::move(onPaid)), m_reloadList(std::move(reloadList)),
      m_api(getIt.find<ApiService>()), m_pos(getIt.find<PosService>())
{
    setObjectName(QStringLiteral("loanCloseScreen"));
    m_stack = new QStackedLayout(this);

    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setSpacing(12);

    QWidget* info = loan_ui::card(form);
    // The cast holds only as long as loan_ui::card puts a QVBoxLayout on the widget it returns.
    auto* infoColumn = static_cast<QVBoxLayout*>(info->layout());
    infoColumn->addWidget(loan_ui::text(QStringLiteral("Зээлийн мэдээлэл"), 16, true, info));
    infoColumn->addWidget(infoRow(QStringLiteral("Харилцагч"), m_loan->customerName.value_or(QStringLiteral("-")), info));
    infoColumn->addWidget(infoRow(QStringLiteral("Нэхэмжлэх"), m_loan->invoiceNumber.value_or(QStringLiteral("-")), info));
    auto* rule = new QFrame(info);
    rule->setFrameShape(QFrame::HLine);
    infoColumn->addWidget(rule);
    QWidget* remaining = infoRow(QStringLiteral("Үлдэгдэл"), QirUtils::currency(payableAmount()), info);
    remaining->setObjectName(QStringLiteral("loanCloseRemaining"));
    infoColumn->addWidget(remaining);
    column->addWidget(info);

    auto* note = new QLabel(QStringLiteral("ⓘ  Зээлийг одоогоор хуваан төлөх боломжгүй — бүтэн үлдэгдлээр хаагдана."), form);
    note->setObjectName(QStringLiteral("loanCloseNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("background:#fff3e0;color:#e65100;border:1px solid #ffb74d;border-radius:8px;padding:10px;font-size:13px"));
    column->addWidget(note);

    const bool usePass = scope.read(usePassProvider).state();
    m_options = new LoanPaymentOptions(
        payableAmount(), [this](LoanPaymentMethod method) { startDetached(closeLoan(method), QStringLiteral("loan close")); }, usePass,
        form);
    column->addWidget(m_options);
    // The grid follows the Pass setting while the screen is open.
    m_passWatch = scope.read(usePassProvider).listen([this](bool on) { m_options->setUsePass(on); });
    column->addStretch(1);
    // The form has to be added first: it becomes index 0, the page shown at the start, and the
    // printing view becomes index 1, the number showPrinting switches to.
    m_stack->addWidget(form);

    auto* printingView = new QWidget(this);
    printingView->setObjectName(QStringLiteral("loanClosePrinting"));
    auto* printingColumn = new QVBoxLayout(printingView);
    printingColumn->addStretch(1);
    printingColumn->addWidget(loan_ui::text(QStringLiteral("Баримт хэвлэж байна ..."), 16, true, printingView), 0, Qt::AlignHCenter);
    printingColumn->addStretch(1);
    m_stack->addWidget(printingView);
}

// The receipt is a child of the main window, or has no parent at all, so Qt does not delete it
// along with this screen. If the window deleted it earlier the QPointer is null and the delete
// does nothing.
LoanCloseScreen::~LoanCloseScreen()
{
    delete m_receiptLayout.data();
}

double LoanCloseScreen::payableAmount() const
{
    return m_loan ? m_loan->remaining() : 0.0;
}

void LoanCloseScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_options->setEnabledOptions(!busy);
}

QCoro::Task<> LoanCloseScreen::closeLoan(LoanPaymentMethod method)
{
    // m_printing is never set back to false, so once the receipt view is up no second payment can
    // start, although the setBusy(false) at the end enables the options again.
    if (m_busy || m_printing)
        co_return;
    if (!m_loan || !m_loan->canPay()) {
        loan_ui::toastError(QStringLiteral("Энэ зээл одоо төлөх боломжгүй байна"));
        co_return;
    }
    const double amount = payableAmount();
    // An amount of 0 or below ends here. NaN also makes amount > 0 false, so the second test is
    // what keeps it out of this branch.
    if (!(amount > 0) && !std::isnan(amount)) {
        loan_ui::toastError(QStringLiteral("Төлөх үлдэгдэл байхгүй байна"));
        co_return;
    }
    setBusy(true);
    QPointer<LoanCloseScreen> self(this);
    // The request body is built from this copy, captured by value below, so building it does not
    // depend on the screen still being there.
    const LoanPayment loan = *m_loan;
    const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
    // Without a POS service, POS info or service code this is an empty string, and the close goes
    // on with it.
    const QString serviceCode = info ? info->serviceCode.value_or(QString()) : QString();
    LoanCloseSteps steps;
    steps.key = loan.pk.value_or(QString());
    steps.invoiceIds = {loan.pk.value_or(QString())};
    steps.invoiceNumbers = {loan.invoiceNumber.value_or(QStringLiteral("-"))};
    steps.customerName = loan.customerName.value_or(QString());
    steps.method = method;
    steps.amount = amount;
    steps.bankList = m_scope.read(bankListProvider).state();
    steps.passValue = m_scope.read(passValueProvider).state();
    steps.context = this;
    steps.buildBody = [loan, serviceCode](LoanPaymentMethod m, double a, const std::optional<Json>& cardInfo) {
        return loanCloseBody(loan, loanCloseDate(), a, m, serviceCode, cardInfo);
    };
    steps.api = m_api;
    steps.onKept = [](const PendingLoanPayments::Entry& kept) { loan_ui::toastWarning(keptPaymentResentText(kept)); };
    try {
        QCoro::Task<LoanCloseOutcome> closing = runLoanClose(m_instrument, m_pending, std::move(steps));
        const LoanCloseOutcome outcome = co_await closing;
        if (!self)
            co_return;
        switch (outcome.kind) {
        case LoanCloseOutcome::Kind::cancelled: break;
        case LoanCloseOutcome::Kind::notCollected:
        case LoanCloseOutcome::Kind::notKept: loan_ui::toastError(outcome.message); break;
        case LoanCloseOutcome::Kind::refused:
            loan_ui::toastError(outcome.message.isEmpty() ? QStringLiteral("Алдаа гарлаа") : outcome.message);
            break;
        case LoanCloseOutcome::Kind::closed: {
            // Runs before anything is printed, so a receipt that fails cannot keep the caller from
            // learning of the payment. The callback may destroy this screen, hence the new check
            // of self after it.
            if (m_onPaid)
                m_onPaid();
            if (!self)
                co_return;
            if (outcome.foundDone || (outcome.kept && outcome.kept->byCustomer())) {
                // A customer's kept close went again, or the close was found made after its
                // reply was lost: there is no receipt of this loan to print.
                loan_ui::toastSuccess(outcome.reply.messageOr(QStringLiteral("Зээл амжилттай хаагдлаа")));
                if (m_reloadList)
                    m_reloadList();
                setBusy(false);
                closeDialog(self.data(), QVariant(true));
                co_return;
            }
            // The receipt takes the method from the outcome, not the one that was passed in. Both
            // the e-receipt message and the printed bill work from this one prepared record.
            const Json ret = prepareLoanReceipt(outcome.reply.ret, outcome.method);
            handleEbarimt(ret);
            showPrinting(ret);
            if (m_reloadList)
                m_reloadList();
            break;
        }
        }
    } catch (...) {
        // After a failure control falls through to setBusy(false) below, so the cashier can press
        // a method again.
        const QString shown = shownFailure(QStringLiteral("[LoanClose] closing the loans failed"), failedSentence());
        if (self)
            loan_ui::toastError(shown);
    }
    if (self)
        setBusy(false);
}

// The e-receipt counts as issued only if ret holds an ebarimt object whose vatps_success is
// exactly true; a missing key reads as null and leads to the warning. The QR text comes from
// qrcode, or from qr_code when that is missing or null: {"qrcode": null, "qr_code": "AB"} gives
// "AB". A value that is not a string is shown as its JSON text, so 12 becomes "12".
void LoanCloseScreen::handleEbarimt(const Json& ret)
{
    const auto ebarimt = ret.find("ebarimt");
    if (ebarimt != ret.end() && ebarimt->is_object() && ebarimt->value("vatps_success", Json()) == true) {
        loan_ui::toastSuccess(QStringLiteral("Зээл төлөгдөж, и-Баримт гарлаа"));
        Json qr = ebarimt->value("qrcode", Json());
        if (qr.is_null())
            qr = ebarimt->value("qr_code", Json());
        const QString text = qr.is_string() ? QString::fromStdString(qr.get<std::string>()) : qr.is_null() ? QString() : QString::fromStdString(qr.dump());
        startDetached(m_scope.read(ebarimtQrDisplayProvider).showAfterPayment(text), QStringLiteral("e-receipt QR"));
        return;
    }
    loan_ui::toastWarning(QStringLiteral("Зээл амжилттай төлөгдлөө. И-Баримт гарсангүй."));
}

// Switches to the printing view first and then builds the receipt. If the reply cannot be turned
// into a record, the method stops with the view still up and the cashier closes the dialog by
// hand; the loan itself is already closed by then.
void LoanCloseScreen::showPrinting(const Json& ret)
{
    m_receipt = ret;
    m_printing = true;
    m_stack->setCurrentIndex(1);
    auto record = TransactionSyncModel::fromJson(ret);
    if (!record.ok()) {
        logError(QStringLiteral("❌ [LoanCloseScreen] the close reply cannot be printed"));
        return;
    }
    PrintBillWidget::Inputs inputs;
    inputs.datas = {record.value()};
    inputs.isCustomerCopy = false;
    QPointer<LoanCloseScreen> self(this);
    // Printing starts only when the receipt reports that it is ready. The lambda holds a QPointer,
    // so a late report after the dialog was closed does nothing.
    inputs.onReadyToPrint = [self](QPointer<QWidget> key) {
        if (self)
            startDetached(self->printLoanReceipt(key), QStringLiteral("loan receipt"));
    };
    const auto dialogs = getIt.find<DialogService>();
    QWidget* host = dialogs && dialogs->window() ? dialogs->window() : nullptr;
    auto* layout = new PrintBillWidget(m_scope, std::move(inputs), host);
    // With no main window the receipt is a window of its own; this attribute lets show() lay it
    // out without it appearing on the screen.
    if (!host)
        layout->setAttribute(Qt::WA_DontShowOnScreen);
    layout->move(kOffscreenLeft, 0);
    layout->show();
    m_receiptLayout = layout;
}

// Only an exception leaves the printing view open. A printer that answers false is logged and the
// dialog still closes with true, because that result stands for the payment and not for the paper.
QCoro::Task<> LoanCloseScreen::printLoanReceipt(QPointer<QWidget> key)
{
    QPointer<LoanCloseScreen> self(this);
    QPointer<QWidget> layout = m_receiptLayout;
    try {
        const auto printer = getIt.find<PrinterServiceWrapper>();
        if (!printer)
            throw std::runtime_error("no printer service");
        // The widget handed over by the receipt comes first; the stored off-screen layout is used
        // when that pointer is null.
        const QPointer<QWidget> target = key ? key : layout;
        QCoro::Task<bool> printing = printer->printImage(target);
        const bool printed = co_await printing;
        if (!printed)
            logWarning(QStringLiteral("[LoanCloseScreen] the receipt did not print"));
    } catch (const std::exception& error) {
        // The cashier closes the dialog from the printing view.
        logWarning(QStringLiteral("[LoanCloseScreen] the receipt failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (self)
        closeDialog(self.data(), QVariant(true));
}

} // namespace zarv
