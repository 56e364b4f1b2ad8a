/*
 * Runs the dialogs behind an appointment row's buttons as coroutines: details with cancel or
 * refund, invoice creation followed by its payment, and payment of an existing invoice. Reloads,
 * cancels and invoice changes go through the list notifier read from the scope, and its state
 * supplies the current copy of an order. Control passes through dialog routes: a flow opens a
 * dialog, awaits its result, then refreshes the list or the one order. Since widgets can vanish
 * during an await, rows and dialogs are held as QPointer and tested again after it. Orders and
 * invoices are passed by value so that a suspended flow keeps its own copy.
 */
#include "features/appointments/presentation/appointment_row_actions.h"

#include "backend/domain/appointment_company.h"
#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/appointments/presentation/fixed_amount_invoice_dialog.h"
#include "features/appointments/presentation/refund_preview_dialog.h"
#include "features/payments/payments_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/unbuilt_screen.h"

#include <QVBoxLayout>

#include <cmath>

namespace zarv {

ZARV_HOOK_TABLE(AppointmentScreenHooks, appointmentScreenHooks)

namespace AppointmentRowActions {

namespace {

/// The details dialog: the detail panel, at most 880 × 840, centred.
class AppointmentDetailDialog : public DialogFrame {
public:
    // The panel arrives without a parent, so the frame adopts it here and deletes it along with
    // itself. The style sheet selects by object name, which keeps the white rounded background on
    // the frame and off the widgets inside the panel.
    explicit AppointmentDetailDialog(QWidget* panel)
    {
        setObjectName(QStringLiteral("appointmentDetailDialog"));
        setStyleSheet(QStringLiteral("#appointmentDetailDialog { background: white; border-radius: 16px; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        panel->setParent(this);
        column->addWidget(panel);
    }
    QRect placement(const QSize& window) const override
    {
        // The 40 taken off leaves at least 20 pixels free on each side. A 1024 × 768 window gives
        // w = min(880, 984) = 880 and h = min(840, 728) = 728, placed at x = 72, y = 20.
        const int w = std::min(880, window.width() - 40);
        const int h = std::min(840, window.height() - 40);
        return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    }
    bool closeByKey() override
    {
        if (DialogRoute* route = DialogRoute::of(this))
            route->close();
        return true;
    }
};

// Turns NaN and infinities into 0.0, so the residual and total of a payment request are finite
// numbers.
double finiteAmount(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

/// Opens the payment dialog for `invoice` of `order` and waits until it closed.
QCoro::Task<> runInvoicePayment(ProviderScope& scope, AppointmentRecord order, InvoiceRecord invoice, DialogHandler::CloseGuard guard)
{
    const TargetInvoice r = invoicePaymentRequest(order, invoice);
    // The payment notifier is shared through the scope, so it is loaded with this invoice before
    // the dialog is shown. In the other order the dialog would open on whatever the notifier held
    // before.
    PaymentNotifier& payment = scope.read(paymentNotifierProvider);
    payment.initInvoicePayment(r.companyId, r.id, r.memo, r.name, r.paymentReference, r.amountResidual, r.amountTotal,
                               r.amountUntaxed, r.orderAmountTax, r.orderAmountTotal, r.orderAmountUntaxed);
    // The guard moves into the dialog, which consults it on closing. Without a route nothing was
    // shown and the task ends at once, so a caller's refresh still follows.
    DialogRoute* route = showPaymentDialog(scope, PaymentDialogLayout::centred, std::move(guard));
    if (!route)
        co_return;
    co_await route->result();
}

/// The order cancel flow of the details dialog: the refund request when something was
/// paid and the back-office gives a preview, else the plain cancel. The cancelling flag is
/// up from the press until the refund dialog or the question has closed (a refund request
/// still out after that keeps the order marked as processing), so a second press, however
/// quick, asks for nothing.
QCoro::Task<> cancelOrder(ProviderScope& scope, AppointmentRecord order, std::shared_ptr<AppointmentCancellingFlag> cancelling,
                          QPointer<QWidget> dialog)
{
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    const auto dialogs = getIt.find<DialogService>();
    // Between this test and the raising of the flag there is no co_await, so a second press cannot
    // slip in between. An order already marked as processing in the list is turned away too.
    if (!dialogs || cancelling->state() || notifier.state().processingOrderIds.contains(order.id))
        co_return;
    cancelling->set(true);
    // Keeps the notifier alive across the awaits below and inside the refund dialog's callback,
    // which holds its own copy of this pointer.
    const auto self = notifier.shared_from_this();
    // The tolerance keeps rounding remains from counting as a payment: 0.004 paid goes straight to
    // the plain question, 5000 paid asks for a preview first. Without a preview, control also
    // falls through to that question.
    if (AmountCheck::above(order.paidAmountValue, kAppointmentAmountTolerance)) {
        const std::optional<RefundPreview> preview = co_await notifier.fetchRefundPreview(order);
        // The details dialog may have been closed while the preview was fetched. The flag then has
        // to come down before leaving, as on each later exit, or the shared flag would go on
        // blocking the cancel.
        if (!dialog) {
            cancelling->set(false);
            co_return;
        }
        if (preview) {
            // A blank reason or remark is left out of the request.
            auto* content = new RefundPreviewDialog(*preview, [self, order](QString reason, QString remark) {
                return self->submitRefund(order, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason),
                                          remark.isEmpty() ? std::nullopt : std::optional<QString>(remark));
            });
            DialogRoute* route = dialogs->showCustomDialogBox(content, QStringLiteral("Захиалга цуцлах — буцаалт"),
                                                              {.dismissible = true, .handler = std::make_shared<DialogHandler>()});
            // Waiting here keeps the flag up while the refund dialog is open. When no route came
            // back there is nothing to wait for and the flag drops at once.
            if (route)
                co_await route->result();
            cancelling->set(false);
            co_return;
        }
    }
    const std::optional<bool> confirmed = co_await dialogs->showConfirmationDialogBox(
        {.title = QStringLiteral("Захиалга цуцлах"), .message = QStringLiteral("Энэ захиалгыг цуцлахдаа итгэлтэй байна уу?"), .onConfirm = [] {}});
    // An empty answer, with neither yes nor no given, is not equal to true and so counts as a no.
    // A confirmed answer is also dropped when the details dialog has gone in the meantime.
    if (confirmed != true || !dialog) {
        cancelling->set(false);
        co_return;
    }
    const bool cancelled = co_await self->cancelAppointment(order);
    // Lowered before the dialog is tested, so it comes down whether the cancel succeeded or failed
    // and whether or not the dialog still exists.
    cancelling->set(false);
    if (!dialog)
        co_return;
    // The true handed to the route is what makes showAppointmentDetailDialog reload the list.
    // After a failed cancel the dialog stays open.
    if (cancelled)
        if (DialogRoute* route = DialogRoute::of(dialog))
            route->close(true);
}

/// Reloads the list, then closes the details dialog with false when it is still open.
QCoro::Task<> refreshAndClose(AppointmentListNotifier& notifier, std::shared_ptr<QPointer<QWidget>> dialog)
{
    // The pointer is tested only after the reload, because the dialog can be closed while that
    // runs. Closing with false stops showAppointmentDetailDialog from reloading the list a second
    // time.
    co_await notifier.loadAppointments();
    if (*dialog)
        if (DialogRoute* route = DialogRoute::of(*dialog))
            route->close(false);
}

} // namespace

TargetInvoice invoicePaymentRequest(const AppointmentRecord& order, const InvoiceRecord& invoice)
{
    TargetInvoice r;
    r.companyId = static_cast<int>(resolveAppointmentCompanyId());
    r.id = static_cast<int>(invoice.id);
    // The record writes "-" for an invoice without a note.
    const QString ref = invoice.ref.trimmed();
    // A note of " - " trims to "-" and counts as none, so order number 1042 gives the memo "Order
    // 1042".
    r.memo = ref.isEmpty() || ref == QStringLiteral("-") ? QStringLiteral("Order ") + order.orderNo : ref;
    r.name = invoice.name;
    const QString code = invoice.paymentCode.trimmed();
    if (!code.isEmpty())
        r.paymentReference = code;
    r.amountResidual = finiteAmount(invoice.amountResidualValue);
    r.amountTotal = finiteAmount(invoice.amountTotalValue);
    r.amountUntaxed = invoice.amountUntaxedNum();
    r.orderAmountTax = order.taxAmountValue;
    r.orderAmountTotal = order.totalAmountValue;
    r.orderAmountUntaxed = order.untaxedAmountValue;
    return r;
}

// Missing POS information, or a link setting that was never filled in, counts as not linked and
// blocks the payment.
bool canPayInvoice(const InvoiceRecord& invoice, const std::optional<InfoModel>& posInfo)
{
    // A cancelled invoice takes no payment: money taken on it would be owed nowhere.
    return !OrderRefundInvoiceUtils::isRefundInvoice(invoice) && invoice.paymentStatus != PaymentLabel::paid
           && invoice.state != QStringLiteral("cancel") && posInfo && posInfo->isOdooEnabled.value_or(false);
}

QString invoiceButtonTooltip(const AppointmentRecord& order)
{
    return order.needsConfirmation() ? QStringLiteral("Баталгаажуулаад нэхэмжлэл үүсгэх") : QStringLiteral("Нэхэмжлэл үүсгэх");
}

bool canStartInvoice(const AppointmentRecord& order, bool processing)
{
    // The tolerance treats a rounding remainder as fully invoiced: 0.004 left does not enable the
    // button, 150 left does.
    return order.canCreateInvoice() && !processing && AmountCheck::above(order.uninvoicedAmountValue(), kAppointmentAmountTolerance);
}

QCoro::Task<> showAppointmentDetailDialog(ProviderScope& scope, AppointmentRecord order, QPointer<QWidget> row)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    // One flag is shared by the panel, which listens to it, and by every cancel started from the
    // panel, which tests and sets it.
    auto cancelling = std::make_shared<AppointmentCancellingFlag>();
    // The panel's actions find their dialog through this holder once it is open.
    auto dialog = std::make_shared<QPointer<QWidget>>();
    // onCancel returns nothing to await, so its flow is started detached, and it reads the holder
    // at the press, when the dialog is known. The other actions return their tasks to the panel.
    AppointmentDetailPanelInputs inputs{
        .order = order,
        .onCancel = [&scope, order, cancelling, dialog] { startDetached(cancelOrder(scope, order, cancelling, *dialog), QStringLiteral("[Appointments] cancel")); },
        .cancelling = cancelling,
        .onSaveBookingTime = [&notifier, order](QString appointmentAt) { return notifier.updateAppointmentDate(order, appointmentAt); },
        .onValidateDelivery = [&notifier, order] { return notifier.validateDeliveryPicking(order); },
        .onRefreshAndClose = [&notifier, dialog] { return refreshAndClose(notifier, dialog); },
    };
    const AppointmentDetailPanelFactory& factory = appointmentScreenHooks().detailPanel;
    QWidget* panel = factory ? factory(scope, std::move(inputs), nullptr) : new UnbuiltScreen(QStringLiteral("AppointmentDetailContent"));
    // The holder is filled before the dialog is shown, so a cancel or a close from the panel finds
    // its dialog from the first moment.
    auto* frame = new AppointmentDetailDialog(panel);
    *dialog = frame;
    DialogRoute* route = dialogs->showModal(frame, Barrier::dismissible, DialogTransition::frame(), kDetailDialogBarrierColour);
    if (!route)
        co_return;
    const std::optional<QVariant> result = co_await route->result();
    // A reload needs both a living row and a true result. An empty result or false, such as
    // refreshAndClose gives after its own reload, leaves the list alone.
    if (row && result && result->toBool())
        co_await notifier.loadAppointments();
}

void showFixedAmountDialog(ProviderScope& scope, AppointmentRecord order, QPointer<QWidget> row)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    const QString orderId = order.id;
    // The freshest copy of the order at the time of the call.
    const auto freshest = [&notifier, order] { return findAppointment(notifier.state(), order.id).value_or(order); };
    auto handler = std::make_shared<DialogHandler>();
    // The amounts and the status are those of the order at opening, while both saving callbacks
    // look the order up again on each call. They fall back on the opening copy when the list no
    // longer has it.
    FixedAmountInvoiceDialogSettings settings{
        .totalAmount = order.totalAmountValue,
        .uninvoicedAmount = order.uninvoicedAmountValue(),
        .appointmentStatus = order.appointmentStatus,
        .onCreateInvoice = [&notifier, freshest](InvoiceCreationParams params) { return notifier.createInvoiceWithParams(freshest(), params); },
        .dialogHandler = handler,
        .appointmentId = orderId,
        .onSavePaymentCustomer = [&notifier, freshest](qint64 partnerId) { return notifier.updatePaymentCustomer(freshest(), partnerId); },
        .onInvoicesCreated =
            [&scope, orderId, row](QList<qint64> ids) {
                // Runs detached because showFixedAmountDialog returned long before the invoices
                // were created. It takes the order's id and not its copy, since that copy does not
                // have the new invoices.
                startDetached(openPaymentForNewInvoice(scope, orderId, ids, row), QStringLiteral("[Appointments] new invoice payment"));
            },
    };
    dialogs->showCustomDialogBox(new FixedAmountInvoiceDialog(scope, std::move(settings)), QStringLiteral("Нэхэмжлэл үүсгэх"),
                                 {.dismissible = true, .handler = handler});
}

QCoro::Task<> openPaymentForNewInvoice(ProviderScope& scope, QString orderId, QList<qint64> invoiceIds, QPointer<QWidget> row)
{
    if (invoiceIds.isEmpty())
        co_return;
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    // The new invoice is looked up in the list's state, so the list must already hold the updated
    // order. An order or invoice not found there ends the flow without a dialog.
    const std::optional<AppointmentRecord> order = findAppointment(notifier.state(), orderId);
    if (!order)
        co_return;
    std::optional<InvoiceRecord> invoice;
    // The order of `invoiceIds` decides, not that of the order's invoices: for ids 31, 30 and
    // invoices 30, 31 the choice is 31. Both loops stop at the first match.
    for (qint64 id : invoiceIds) {
        for (const InvoiceRecord& candidate : order->invoices)
            if (candidate.id == id) {
                invoice = candidate;
                break;
            }
        if (invoice)
            break;
    }
    // The check applies to the one invoice chosen above; when it is already paid, no payment
    // dialog opens.
    if (!invoice || invoice->paymentStatus == PaymentLabel::paid)
        co_return;
    const qint64 invoiceId = invoice->id;
    co_await runInvoicePayment(scope, *order, *invoice, [&scope, invoiceId] { return confirmInvoiceCancel(scope, invoiceId); });
    // The refresh follows however the dialog closed, because a payment or a cancel made by the
    // guard may have changed the order.
    if (row)
        co_await notifier.refreshAppointmentById(orderId);
}

QCoro::Task<> payInvoice(ProviderScope& scope, AppointmentRecord order, InvoiceRecord invoice, QPointer<QWidget> row)
{
    AppointmentListNotifier& notifier = scope.read(appointmentListProvider);
    // The guard runs when the payment dialog is about to close. It captures the invoice id by
    // value, so it does not depend on this function's locals.
    DialogHandler::CloseGuard guard;
    if (invoice.isDownpayment) {
        const qint64 invoiceId = invoice.id;
        guard = [&scope, invoiceId] { return confirmInvoiceCancel(scope, invoiceId); };
    } else {
        guard = []() -> QCoro::Task<bool> { co_return true; };
    }
    co_await runInvoicePayment(scope, order, invoice, std::move(guard));
    if (row)
        co_await notifier.refreshAppointmentById(order.id);
}

QCoro::Task<bool> confirmInvoiceCancel(ProviderScope& scope, qint64 invoiceId)
{
    // A payment taken on this invoice and not yet registered keeps the invoice: cancelling it
    // would leave the customer's money on nothing.
    const std::optional<PendingInvoicePayment> pending = storedPendingInvoicePayment();
    if (pending && pending->invoice.id == invoiceId) {
        logInfo(QStringLiteral("[Appointments] invoice %1 kept: a taken payment waits for its registration").arg(invoiceId));
        co_return true;
    }
    const auto dialogs = getIt.find<DialogService>();
    // Without a dialog service the question cannot be asked, so the invoice is kept and the dialog
    // may close.
    if (!dialogs)
        co_return true;
    const std::optional<bool> confirmed = co_await dialogs->showConfirmationDialogBox(
        {.title = QStringLiteral("Нэмэлт захиалгыг цуцлах уу?"),
         .message = QStringLiteral("Нэмэлт захиалгыг цуцлахдаа итгэлтэй байна уу?"),
         .confirmText = QStringLiteral("Тийм"),
         .cancelText = QStringLiteral("Үгүй"),
         .onConfirm = [] {}});
    // Only an explicit yes cancels; a dismissed question leaves the invoice as it is. The cancel
    // is awaited before the guard answers, so the payment dialog closes after it and the caller's
    // refresh comes later still.
    if (confirmed == true)
        co_await scope.read(appointmentListProvider).cancelInvoice(invoiceId);
    co_return true;
}

} // namespace AppointmentRowActions

} // namespace zarv
