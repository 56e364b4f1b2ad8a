#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/payments/payments_feature.h"
#include "foundation/records/system/info_model.h"

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace zarv {

class ProviderScope;

// The actions of an appointment row: the details dialog with the order cancel and refund
// flow, the invoice dialog followed by the payment of the new invoice, the payment of an
// invoice of the nested table, and the payment dialog's close check. The back-office work
// is the list notifier's (it shows the toasts); these add the dialogs, the questions and
// the order of the steps. `row` is the row that started the action: a follow-up (refresh,
// reload) is skipped once it has gone.
namespace AppointmentRowActions {

/// The invoice as the payment flow is handed it (PaymentNotifier::initInvoicePayment's
/// values): the note trimmed as the memo, else "Order " and the order number; the payment
/// code trimmed as the reference, none when empty; the invoice's and the order's amounts.
TargetInvoice invoicePaymentRequest(const AppointmentRecord& order, const InvoiceRecord& invoice);

/// Whether an invoice line's payment button acts: not a credit note, not paid, not
/// cancelled, and the POS linked to the ERP.
bool canPayInvoice(const InvoiceRecord& invoice, const std::optional<InfoModel>& posInfo);
/// "Баталгаажуулаад нэхэмжлэл үүсгэх" for an order confirmed first, else "Нэхэмжлэл үүсгэх".
QString invoiceButtonTooltip(const AppointmentRecord& order);
/// The invoice button acts: the order can be invoiced, is not processing and has more than
/// 0.01 left to invoice.
bool canStartInvoice(const AppointmentRecord& order, bool processing);

/// The details dialog dims the window less than other dialogs: black at 40 %.
inline constexpr QRgb kDetailDialogBarrierColour = 0x66000000;

/// Opens the details dialog of `order`; a plain cancel that closed it reloads the list.
QCoro::Task<> showAppointmentDetailDialog(ProviderScope& scope, AppointmentRecord order, QPointer<QWidget> row);
/// Opens the invoice dialog for `order`; returns at once.
void showFixedAmountDialog(ProviderScope& scope, AppointmentRecord order, QPointer<QWidget> row);
/// Pays the first of `invoiceIds` that the order in the list has and that is not paid.
QCoro::Task<> openPaymentForNewInvoice(ProviderScope& scope, QString orderId, QList<qint64> invoiceIds, QPointer<QWidget> row);
/// The payment button of an invoice line: an ordinary invoice closes without a question, a
/// down payment asks whether to cancel it.
QCoro::Task<> payInvoice(ProviderScope& scope, AppointmentRecord order, InvoiceRecord invoice, QPointer<QWidget> row);
/// The payment dialog's close check: asks whether to cancel the invoice and cancels it when
/// confirmed; always lets the dialog close. While the payment flow keeps a taken payment of
/// this invoice that the ERP has not registered, the invoice is kept and nothing is asked.
QCoro::Task<bool> confirmInvoiceCancel(ProviderScope& scope, qint64 invoiceId);

} // namespace AppointmentRowActions

} // namespace zarv
