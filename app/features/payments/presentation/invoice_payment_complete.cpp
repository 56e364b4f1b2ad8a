/*
 * Shows and prints the receipt that ends an invoice payment. InvoicePaymentReceipt reads the
 * payment state and the company data once, in its constructor, and turns them into fixed rows.
 * InvoicePaymentComplete first shows a waiting text, adds the receipt on a later turn of the event
 * loop and prints it on the turn after that. When printing ends, well or badly, it reports the
 * result, closes the dialog, runs the completion hooks and finally resets the payment state. The
 * reset has to come last in this chain, because the receipt takes its figures from that state.
 */
#include "features/payments/presentation/invoice_payment_complete.h"

#include "backend/domain/pos_service.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

QFrame* dottedLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("border-top: 2px dotted #555555; background: transparent;"));
    return line;
}

// Adds one line with the label on the left and the value on the right. The object name
// "receiptRow" is what rowTexts() searches for, and the label is created before the value so that
// the texts join in that order.
void addRow(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& value, bool large = false)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("receiptRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* left = new QLabel(label, row);
    auto* right = new QLabel(value, row);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString style = large ? QStringLiteral("color: black; font-size: 22px; font-weight: bold;")
                                : QStringLiteral("color: black; font-size: 16px;");
    left->setStyleSheet(style);
    right->setStyleSheet(style);
    line->addWidget(left);
    line->addStretch(1);
    line->addWidget(right);
    column->addWidget(row);
}

void toast(bool printed)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    if (printed)
        toasts->showSuccessToastMessage(QStringLiteral("Баримт хэвлэгдлээ"));
    else
        toasts->showErrorToastMessage(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа."));
}

} // namespace

InvoicePaymentReceipt::InvoicePaymentReceipt(ProviderScope& scope, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceReceipt"));
    setFixedWidth(500);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#invoiceReceipt { background: white; }"));
    // autoFillBackground paints the palette's Window colour, so that colour is made white too and
    // the background does not rest on the style sheet alone.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // This is a copy, so the receipt keeps its figures when the payment state is reset later.
    const PaymentStateModel model = scope.read(paymentNotifierProvider).state();
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    const double residual = model.targetInvoice ? model.targetInvoice->amountResidual : 0.0;
    // The recorded payment wins, then the amount entered on the keypad, then the whole balance.
    // With nothing recorded, 40000 entered and 100000 due, the receipt shows 40000 as paid.
    const double paid = model.invoicePaidAmount ? *model.invoicePaidAmount
                        : model.invoiceEnteredAmount ? *model.invoiceEnteredAmount
                                                     : residual;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("НЭХЭМЖЛЭХИЙН ТӨЛБӨР"), this);
    title->setObjectName(QStringLiteral("receiptTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: black; font-size: 24px; font-weight: bold;"));
    column->addWidget(title);
    addRow(column, this, QStringLiteral("Компани:"), info ? info->companyName : QString());
    if (model.targetInvoice && !model.targetInvoice->name.isEmpty())
        addRow(column, this, QStringLiteral("Нэхэмжлэх:"), model.targetInvoice->name);
    addRow(column, this, QStringLiteral("Огноо:"), Format::format(Clock::instance().now()));
    column->addWidget(dottedLine(this));
    // The balance row appears only when the paid amount differs from it. The limit lies just under
    // 0.01, so a difference of one hundredth still counts while rounding noise does not. With
    // 100000 due and 40000 paid the row is shown; with 100000 paid it is left out.
    if (std::abs(paid - residual) > 0.009)
        addRow(column, this, QStringLiteral("Төлбөрийн өмнөх үлдэгдэл:"), Format::formatCurrency(residual));
    addRow(column, this, QStringLiteral("Төлсөн дүн:"), Format::formatCurrency(paid), true);
    column->addWidget(dottedLine(this));
    auto* done = new QLabel(QStringLiteral("Төлбөр амжилттай"), this);
    done->setAlignment(Qt::AlignCenter);
    done->setStyleSheet(QStringLiteral("color: black; font-size: 16px;"));
    column->addWidget(done);
    adjustSize();
}

// The result is not in visual order: the title and the closing text come first, then the label and
// value rows. findChildren() also descends into the rows, so the parent check in the first loop
// keeps their labels from being listed twice.
QStringList InvoicePaymentReceipt::rowTexts() const
{
    QStringList rows;
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->parentWidget() == this)
            rows.append(label->text());
    }
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("receiptRow"))) {
        QStringList texts;
        for (QLabel* label : row->findChildren<QLabel*>())
            texts.append(label->text());
        rows.append(texts.join(QLatin1Char(' ')));
    }
    return rows;
}

InvoicePaymentComplete::InvoicePaymentComplete(ProviderScope& scope, QWidget* dialog, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_dialog(dialog)
{
    setObjectName(QStringLiteral("invoicePaymentComplete"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* waiting = new QLabel(QStringLiteral("Баримт хэвлэж байна ..."), this);
    waiting->setAlignment(Qt::AlignCenter);
    column->addWidget(waiting);
    QPointer<InvoicePaymentComplete> self(this);
    // First frame: the receipt is laid out; the frame after: it is printed.
    QTimer::singleShot(0, this, [self, column] {
        if (!self)
            return;
        // Until this turn of the event loop m_receipt is null, and so is what receipt() returns.
        self->m_receipt = new InvoicePaymentReceipt(self->m_scope, self);
        column->addWidget(self->m_receipt, 0, Qt::AlignHCenter);
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->handleInvoicePrint();
        });
    });
}

void InvoicePaymentComplete::handleInvoicePrint()
{
    // The flag is set before printing begins and is not cleared again, so a second call cannot
    // print twice or close the dialog twice, even after a failed print.
    if (m_printStarted)
        return;
    m_printStarted = true;
    QPointer<InvoicePaymentComplete> self(this);
    QPointer<QWidget> receipt(m_receipt);
    QPointer<QWidget> dialog(m_dialog);
    ProviderScope* scope = &m_scope;
    // The coroutine takes everything as parameters and captures nothing. Parameters are copied
    // into its frame, while captures would live in this local lambda, which is gone once
    // handleInvoicePrint() returns and the print is still pending.
    auto print = [](QPointer<InvoicePaymentComplete> self, QPointer<QWidget> receipt, QPointer<QWidget> dialog,
                    ProviderScope* scope) -> QCoro::Task<> {
        bool printed = false;
        try {
            // If this throws, printed stays false and the steps below still run, so a printer
            // failure shows the error toast but does not keep the page open.
            printed = co_await paymentPrinter()->printImage(receipt, std::nullopt);
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[PaymentComplete] invoice receipt not printed: ") + QString::fromUtf8(error.what()));
        }
        // Both the page and its dialog may have been destroyed during the print. In that case
        // there is no toast, nothing is closed and the hooks do not run, so no page that was
        // opened meanwhile is popped.
        if (self && dialog) {
            toast(printed);
            closeDialog(dialog);
            // The hooks are optional and run after the dialog is closed, the table first and the
            // restaurant pages second.
            const SaleCompletionHooks& hooks = saleCompletionHooks();
            if (hooks.popCurrentTable)
                hooks.popCurrentTable();
            if (hooks.popRestaurantPages)
                hooks.popRestaurantPages();
        }
        // Outside the check above, so the paid invoice leaves the payment state even when the page
        // has gone. The scope is a plain pointer here and must therefore outlive the print.
        scope->read(paymentNotifierProvider).resetState(PaymentNotifier::ClearInvoice::yes);
    };
    startDetached(print(self, receipt, dialog, scope), QStringLiteral("[PaymentComplete] invoice receipt"));
}

} // namespace zarv
