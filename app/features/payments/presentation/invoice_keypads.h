#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace zarv {

class ProviderScope;
class QpayPayment;
struct PaymentStateModel;

/// The tinted box "Төлбөрийн дугаар: <reference>" of an invoice with a payment reference;
/// null outside invoice mode or without one.
QWidget* invoiceReferenceBox(const PaymentStateModel& model, QWidget* parent);

/// Whether a keypad amount may be paid on an invoice of `due`: above 0 (else the toast
/// "Төлбөрийн дүн 0-ээс их байх ёстой") and at most 0.01 above the amount due (else the
/// "Нэхэмжлэхийн дүн хэтэрсэн. Дээд: " toast).
bool acceptInvoiceKeypadAmount(double amount, double due);

/// "Бэлнээр төлөх — дүн оруулах": starts at the entered amount; an accepted amount becomes
/// the entered amount and is paid in cash.
void openInvoiceCashAmountDialog(ProviderScope& scope, QPointer<QWidget> paymentDialog, double due);
/// "Картаар төлөх — дүн оруулах": starts at the amount due; an accepted amount is paid by card.
void openInvoiceCardAmountDialog(ProviderScope& scope, double due);

/// The QPay tile of an invoice: "QPay — дүн оруулах" starting at the amount due (the toast
/// "Нэхэмжлэхийн дүн олдсонгүй" without one); an accepted amount is paid by QPay.
void openInvoiceQpayAmountDialog(ProviderScope& scope, std::shared_ptr<QpayPayment> qpay);

} // namespace zarv
