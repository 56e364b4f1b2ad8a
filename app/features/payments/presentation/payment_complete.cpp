/*
 * Ends a stored sale: prints its receipt unprompted, closes the payment dialog and clears the paid
 * cart, and offers another print when the first one fails. Once the page is first shown it lays
 * out the receipt, and the layout's callback starts a detached coroutine for the rest. The
 * coroutines hold guarded pointers and their own copy of the records, so they can finish after
 * their widget is gone; the ProviderScope is passed by reference and must outlive them. A factory
 * at the end picks between this page and the invoice one.
 */
#include "features/payments/presentation/payment_complete.h"

#include "backend/upload/sale_steps.h"
#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/payment_upload.h"
#include "features/payments/domain/qpay_payment.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/presentation/sale_receipt_print.h"
#include "features/printing/printing_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

const QString kPrinted = QStringLiteral("Баримт хэвлэгдлээ");
const QString kPrintFailed = QStringLiteral("Баримт хэвлэхэд алдаа гарлаа. Принтерийн холболтыг шалгана уу.");

void toast(bool success, const QString& message)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    if (success)
        toasts->showSuccessToastMessage(message);
    else
        toasts->showErrorToastMessage(message);
}

/// Closes the payment dialog, drops the restaurant's current table and takes its pages back
/// to the first one.
void closeAndReturnToTableList(QWidget* dialog)
{
    if (dialog)
        closeDialog(dialog);
    const SaleCompletionHooks& hooks = saleCompletionHooks();
    if (hooks.popCurrentTable)
        hooks.popCurrentTable();
    if (hooks.popRestaurantPages)
        hooks.popRestaurantPages();
}

// A live widget is not enough: a dialog whose route has closed counts as gone too, so printSale
// neither closes it again nor pops the table pages for it.
bool dialogShown(const QPointer<QWidget>& dialog)
{
    if (!dialog)
        return false;
    const DialogRoute* route = DialogRoute::of(dialog);
    return route && route->isOpen();
}

/// The receipt of `records` printed: it is owed no more.
void settlePrintedReceipt(const QList<TransactionSyncModel>& records)
{
    if (records.isEmpty())
        return;
    owedReceipts::forget(records.first().billNo.value_or(QString()));
    passSaleStep(SaleStep::receiptPrinted);
}

// Takes the scope and not the page, because the page may be gone when it runs. A throw from
// clearCart ends in the log, and the customer info is then left as it was.
QCoro::Task<> clearAfterSale(ProviderScope& scope)
{
    PaymentNotifier& payment = scope.read(paymentNotifierProvider);
    try {
        // The stock went with the sale's first write.
        co_await payment.clearCart();
        payment.resetCustomerInfo();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[PaymentComplete] clearing the paid cart failed: ") + QString::fromUtf8(error.what()));
    }
}

// A free coroutine with its arguments by value, except the scope, so it goes on after the page is
// destroyed. Printed and still shown gives the toast and the close; not printed but shown gives
// the close and then the reprint dialog; no longer shown gives neither, only the clearing of the
// cart.
QCoro::Task<> printSale(QPointer<PaymentComplete> page, ProviderScope& scope, QPointer<QWidget> dialog,
                        QPointer<QWidget> key, QList<TransactionSyncModel> records)
{
    const bool printed = co_await SaleReceiptPrint::printReceipt(key, records);
    if (printed) {
        settlePrintedReceipt(records);
        co_await SaleReceiptPrint::afterPrint(scope, records);
    }
    // Read after the awaits, since the dialog may have closed during the print, and kept in a
    // variable because the reprint check below still needs the answer after
    // closeAndReturnToTableList has closed the dialog.
    const bool shown = page && dialogShown(dialog);
    if (shown) {
        if (printed)
            toast(true, kPrinted);
        closeAndReturnToTableList(dialog);
    }
    // The sale is stored: its cart goes whether or not the receipt printed, and whether or
    // not the page is still there.
    startDetached(clearAfterSale(scope), QStringLiteral("[PaymentComplete] clear the paid cart"));
    if (!printed && shown && !records.isEmpty())
        showReceiptReprintDialog(scope, records);
}

} // namespace

PaymentComplete::PaymentComplete(const PaymentPageContext& context, QWidget* parent)
    : QWidget(parent), m_scope(context.scope), m_dialog(context.dialog), m_printBox(new QWidget(this))
{
    setObjectName(QStringLiteral("paymentComplete"));
    afterFirstShow(this, [this] { afterFirstFrame(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    QirLoadingSettings loading;
    loading.height = 56;
    loading.width = 56;
    loading.margin = QMargins(20, 20, 20, 20);
    loading.colour = MaterialColors::grey;
    loading.caption = QStringLiteral("Баримт хэвлэж байна ...");
    auto* busy = new QirLoading(loading, this);
    busy->setObjectName(QStringLiteral("completePrinting"));
    column->addStretch(1);
    column->addWidget(busy, 0, Qt::AlignCenter);
    column->addStretch(1);
    m_printBox->setObjectName(QStringLiteral("completePrintBox"));
    m_printBox->setFixedHeight(0);
    column->addWidget(m_printBox);

    const PaymentStateModel& model = m_scope.read(paymentNotifierProvider).state();
    if (model.processor)
        m_records = model.processor->syncedTransactions();
    // An owed receipt is owed in the form it prints, e-receipt data included.
    if (!m_records.isEmpty() && owedReceipts::isOwed(m_records.first().billNo.value_or(QString())))
        owedReceipts::keep(m_records.first());

    // The time charge of the paid table stops at once.
    const auto carts = getIt.find<CartBHService>();
    const CartRef cart = carts ? carts->selectedCart() : nullptr;
    // The current table wins over the table id: with no current table and the id "7" the key is
    // "7", with neither it is empty and no timer is touched. The key is copied now because the
    // cart is cleared after the print.
    const QString tableKey = cart ? cart->currentTable.value_or(cart->tableId.value_or(QString())) : QString();
    if (!tableKey.isEmpty()) {
        // Runs from the event loop after the constructor has returned. The lambda holds only the
        // key, so it works even if the page is gone by then, and it catches exceptions because
        // none may pass through Qt's event loop.
        QTimer::singleShot(0, [tableKey] {
            try {
                if (const auto& stop = saleCompletionHooks().stopTableTimerAfterPayment)
                    stop(tableKey);
            } catch (const std::exception& error) {
                logWarning(QStringLiteral("[PaymentComplete] the table timer did not stop: ") + QString::fromUtf8(error.what()));
            }
        });
    }
}

PaymentComplete::~PaymentComplete() = default;

void PaymentComplete::afterFirstFrame()
{
    if (m_previewBuilt)
        return;
    m_previewBuilt = true;
    PrintBillWidget::Inputs inputs;
    inputs.datas = m_records;
    QPointer<PaymentComplete> self(this);
    inputs.onReadyToPrint = [self](QPointer<QWidget> key) {
        if (self)
            self->receiptReady(key);
    };
    // Having nothing to print takes the same road with a null key, so the sale still goes on to
    // the closing and clearing in printSale.
    inputs.onNothingToPrint = [self] {
        if (self)
            self->receiptReady(nullptr);
    };
    auto* receipt = new PrintBillWidget(m_scope, std::move(inputs), m_printBox);
    receipt->setObjectName(QStringLiteral("saleReceipt"));
    m_receipt = receipt;
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    receipt->show();
}

void PaymentComplete::receiptReady(QPointer<QWidget> key)
{
    m_receiptReady = true;
    // The flag is set before the coroutine starts, so a layout that reports ready twice, or ready
    // and then nothing to print, starts one print.
    if (m_printStarted)
        return;
    m_printStarted = true;
    if (!key)
        key = m_receipt.data();
    startDetached(printSale(QPointer<PaymentComplete>(this), m_scope, m_dialog, key, m_records),
                  QStringLiteral("[PaymentComplete] print"));
}

// ---- The reprint dialog ------------------------------------------------------------------

QString ReceiptReprintPanel::message()
{
    // The printer's own reason, when it named one, follows the failure.
    QString reason;
    try {
        reason = paymentPrinter()->lastFailureReason();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[PaymentComplete] the printer's reason is unknown: ") + QString::fromUtf8(error.what()));
    }
    // With the reason "no paper" the text is kPrintFailed, a space and "no paper"; with no reason,
    // or after a throw above, it is kPrintFailed alone.
    return reason.isEmpty() ? kPrintFailed : kPrintFailed + QLatin1Char(' ') + reason;
}

// Lays out a receipt of its own from the records, because printSale has already closed the dialog
// that held the page's one.
ReceiptReprintPanel::ReceiptReprintPanel(ProviderScope& scope, QList<TransactionSyncModel> records, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_records(std::move(records))
{
    setObjectName(QStringLiteral("receiptReprint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(16);
    auto* text = new QLabel(message(), this);
    text->setObjectName(QStringLiteral("reprintMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    setTextLook(text, 18, FontWeight::w500, MaterialColors::black87);
    column->addWidget(text);

    QirDynamicButtonSettings again;
    again.label = QStringLiteral("Баримт дахин хэвлэх");
    again.fullWidth = true;
    again.borderRadius = 10;
    auto* reprint = new QirDynamicButton(again, this);
    reprint->setObjectName(QStringLiteral("reprintAgain"));
    m_reprint = reprint;
    column->addWidget(reprint);

    QirDynamicButtonSettings close;
    close.label = QStringLiteral("Хаах");
    close.fullWidth = true;
    close.borderRadius = 10;
    close.buttonStyle = QirButtonStyle::second;
    close.onTap = [this] { closeDialog(this); };
    auto* closeButton = new QirDynamicButton(close, this);
    closeButton->setObjectName(QStringLiteral("reprintClose"));
    column->addWidget(closeButton);

    auto* box = new QWidget(this);
    box->setFixedHeight(0);
    column->addWidget(box);
    PrintBillWidget::Inputs inputs;
    inputs.datas = m_records;
    QPointer<ReceiptReprintPanel> self(this);
    // The key passed in is ignored, as reprint() prints m_receipt. Only here does m_ready turn
    // true, so the button has no tap handler until the layout reports ready.
    inputs.onReadyToPrint = [self](QPointer<QWidget>) {
        if (!self)
            return;
        self->m_ready = true;
        self->refresh();
    };
    m_receipt = new PrintBillWidget(m_scope, std::move(inputs), box);
    m_receipt->setObjectName(QStringLiteral("reprintReceipt"));
    m_receipt->show();
    refresh();
}

void ReceiptReprintPanel::refresh()
{
    auto* button = static_cast<QirDynamicButton*>(m_reprint);
    // Starts from the current settings so that label, width and radius survive. Not ready gives an
    // empty handler; ready and printing keeps the handler but shows the load state, and reprint()
    // turns further taps away.
    QirDynamicButtonSettings settings = button->settings();
    settings.onTap = m_ready ? std::function<void()>([this] { reprint(); }) : std::function<void()>();
    settings.busy = m_printing;
    settings.buttonState = m_printing ? QirButtonState::load : QirButtonState::idle;
    button->setSettings(settings);
}

void ReceiptReprintPanel::reprint()
{
    if (m_printing || !m_ready)
        return;
    m_printing = true;
    refresh();
    // The lambda captures nothing and gets all it needs as parameters: those live in the coroutine
    // frame, while captures would die with `run` when this method returns during the print.
    auto run = [](QPointer<ReceiptReprintPanel> self, ProviderScope& scope, QPointer<QWidget> key,
                  QList<TransactionSyncModel> records) -> QCoro::Task<> {
        const bool printed = co_await SaleReceiptPrint::printReceipt(key, records);
        if (printed) {
            settlePrintedReceipt(records);
            co_await SaleReceiptPrint::afterPrint(scope, records);
        }
        // Settling comes before this test, so a receipt that printed is no longer owed even when
        // the panel went away meanwhile.
        if (!self)
            co_return;
        self->m_printing = false;
        if (printed) {
            toast(true, kPrinted);
            closeDialog(self);
            co_return;
        }
        // The printer is asked again here, so the toast carries the reason it gives now; the label
        // in the panel keeps the text from its construction.
        toast(false, message());
        self->refresh();
    };
    startDetached(run(QPointer<ReceiptReprintPanel>(this), m_scope, QPointer<QWidget>(m_receipt.data()), m_records),
                  QStringLiteral("[ReceiptReprintPanel] reprint"));
}

void showReceiptReprintDialog(ProviderScope& scope, QList<TransactionSyncModel> records)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    DialogOptions options;
    options.dismissible = false;
    options.handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(new ReceiptReprintPanel(scope, std::move(records)), QStringLiteral("Баримт"), options),
                  QStringLiteral("[PaymentComplete] reprint dialog"));
}

QWidget* createPaymentCompletePage(const PaymentPageContext& context, QWidget* parent)
{
    PaymentNotifier& payment = context.scope.read(paymentNotifierProvider);
    // In invoice mode a registered invoice page is returned as it is; with none registered the
    // dialog is closed, the payment state reset and null returned, so the caller gets no page.
    if (payment.state().isInvoicePayment) {
        if (const auto& invoicePage = saleCompletionHooks().invoiceCompletePage)
            return invoicePage(context.dialog, parent);
        logWarning(QStringLiteral("[PaymentComplete] invoice payments are not part of this build"));
        QPointer<QWidget> dialog(context.dialog);
        // Closing waits for the event loop, so the dialog does not close inside the call that asks
        // for its page; the guarded pointer covers a dialog that is gone by then.
        QTimer::singleShot(0, [dialog] {
            if (dialog)
                closeDialog(dialog);
        });
        payment.resetState(PaymentNotifier::ClearInvoice::yes);
        return nullptr;
    }
    return new PaymentComplete(context, parent);
}

} // namespace zarv
