/*
 * Lets the user choose how much of an invoice to pay by cash, card or QPay, and builds the box
 * that shows the invoice's payment reference. Each open function creates a number keypad with a
 * start amount and a callback, then hands it to showKeypad(), which puts it in a dialog. When the
 * keypad reports an amount, the callback passes it through acceptInvoiceKeypadAmount() and goes on
 * to the payment only if that returns true. The amount due is captured when the keypad opens, so a
 * later change of the invoice does not move the limit.
 */
#include "features/payments/presentation/invoice_keypads.h"

#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/qpay_payment.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_custom_keyboard.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/money.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zarv {

QWidget* invoiceReferenceBox(const PaymentStateModel& model, QWidget* parent)
{
    if (!model.isInvoicePayment || !model.targetInvoice)
        return nullptr;
    // A missing reference and one made only of spaces end the same way, as an empty string after
    // trimmed(), so the caller has to expect null for both.
    const QString reference = model.targetInvoice->paymentReference.value_or(QString()).trimmed();
    if (reference.isEmpty())
        return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("invoiceReference"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#invoiceReference { background: #E3F2FD; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    auto* text = new QLabel(QStringLiteral("Төлбөрийн дугаар: ") + reference, box);
    text->setObjectName(QStringLiteral("invoiceReferenceText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextLook(text, 16, FontWeight::w500, MaterialColors::black);
    row->addWidget(text);
    return box;
}

bool acceptInvoiceKeypadAmount(double amount, double due)
{
    // Written as a negated comparison so that NaN is refused as well; amount <= 0 would let it
    // through.
    if (!(amount > 0)) {
        paymentErrorToast(QStringLiteral("Төлбөрийн дүн 0-ээс их байх ёстой"));
        return false;
    }
    // The 1e-6 absorbs binary rounding at the edge of the permitted 0.01. With 100.00 due, 100.01
    // passes and 100.02 is refused.
    if (amount > due + 0.01 + 1e-6) {
        paymentErrorToast(invoiceAmountLimitText(due));
        return false;
    }
    return true;
}

namespace {

// Takes over the keypad, which is created without a parent: it goes into the dialog, or is deleted
// here when no dialog service is registered. Callers must not touch the pointer afterwards.
void showKeypad(DefaultCustomKeyboard* keypad, const QString& title)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        delete keypad;
        return;
    }
    DialogOptions options;
    options.contentPadding = QMargins(0, 0, 0, 0);
    options.handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(keypad, title, options), QStringLiteral("[PaymentGenericSelection] invoice keypad"));
}

} // namespace

void openInvoiceCashAmountDialog(ProviderScope& scope, QPointer<QWidget> paymentDialog, double due)
{
    // The callback runs long after this function has returned and holds the scope as a plain
    // pointer, so the scope must outlive the keypad.
    ProviderScope* shared = &scope;
    const double start = scope.read(paymentNotifierProvider).state().invoiceEnteredAmount.value_or(0.0);
    auto* keypad = new DefaultCustomKeyboard(start, [shared, paymentDialog, due](double amount) {
        if (!acceptInvoiceKeypadAmount(amount, due))
            return;
        PaymentNotifier& payment = shared->read(paymentNotifierProvider);
        // Stored before the payment starts, so the state already holds the amount while cash()
        // runs.
        payment.setInvoiceEnteredAmount(amount);
        startDetached(payment.cash(paymentDialog, amount), QStringLiteral("[PaymentGenericSelection] invoice cash"));
    });
    keypad->setObjectName(QStringLiteral("invoiceCashKeypad"));
    showKeypad(keypad, QStringLiteral("Бэлнээр төлөх — дүн оруулах"));
}

void openInvoiceCardAmountDialog(ProviderScope& scope, double due)
{
    ProviderScope* shared = &scope;
    auto* keypad = new DefaultCustomKeyboard(due, [shared, due](double amount) {
        if (!acceptInvoiceKeypadAmount(amount, due))
            return;
        shared->read(paymentNotifierProvider).card(amount);
    });
    keypad->setObjectName(QStringLiteral("invoiceCardKeypad"));
    showKeypad(keypad, QStringLiteral("Картаар төлөх — дүн оруулах"));
}

void openInvoiceQpayAmountDialog(ProviderScope& scope, std::shared_ptr<QpayPayment> qpay)
{
    const PaymentStateModel model = scope.read(paymentNotifierProvider).state();
    // Without a target invoice the amount due becomes 0, which the next check turns into the
    // toast, so no keypad opens with a limit of 0.
    const double due = model.targetInvoice ? model.targetInvoice->amountResidual : 0.0;
    if (!(due > 0)) {
        logError(QStringLiteral("❌ [PaymentTypeOther] QPay invoice without an amount due"));
        paymentErrorToast(QStringLiteral("Нэхэмжлэхийн дүн олдсонгүй"));
        return;
    }
    // The callback shares ownership of qpay, which keeps it alive while the keypad is open. The
    // amount is checked first, so a bad amount gets its toast even when qpay is null.
    auto* keypad = new DefaultCustomKeyboard(due, [qpay, due](double amount) {
        if (!acceptInvoiceKeypadAmount(amount, due) || !qpay)
            return;
        startDetached(qpay->qpay(amount), QStringLiteral("[PaymentTypeOther] invoice QPay"));
    });
    keypad->setObjectName(QStringLiteral("invoiceQpayKeypad"));
    showKeypad(keypad, QStringLiteral("QPay — дүн оруулах"));
}

} // namespace zarv
