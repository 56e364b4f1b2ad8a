#pragma once

#include "features/payments/domain/qpay_payment.h"

#include <QString>

#include <qcorotask.h>

namespace zarv {

class PaymentNotifier;

/// A bank transfer (or a card paid on a terminal the system does not drive): the cashier
/// confirms that the money arrived, and the selected cart's sale is uploaded with what
/// remains (else the total) as its bank amount, the bank taken from the cart's metadata.
/// UI thread only; nothing raises to the caller.
class BankTransferPayment {
public:
    static constexpr const char* kBankTransfer = "bank_transfer";
    static constexpr const char* kOtherCard = "other_card";

    explicit BankTransferPayment(PaymentNotifier& payment) : m_payment(payment) {}

    /// `method` is "bank_transfer" or "other_card" (the invoice payment's method name).
    QCoro::Task<> bankTransfer(QString method);

    void setInvoiceStep(InvoicePaymentStep step) { m_invoice = std::move(step); }

private:
    PaymentNotifier& m_payment;
    InvoicePaymentStep m_invoice;
};

} // namespace zarv
