/*
 * Takes a payment that the cashier confirms by hand. The invoice step may take the payment over
 * first; otherwise the bank amount goes into the selected cart, whose figures then go to
 * uploadPaidSale.
 */
#include "features/payments/domain/bank_transfer_payment.h"

#include "features/payments/domain/payment_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

QCoro::Task<> BankTransferPayment::bankTransfer(QString method)
{
    logInfo(QStringLiteral("🏦 [PaymentNotifier] Bank transfer payment (") + method + QStringLiteral(")"));
    if (!m_payment.beginOperation(QStringLiteral("bankTransfer")))
        co_return;
    const bool invoice = co_await handledAsInvoicePayment(m_payment, m_invoice, method, std::nullopt);
    if (invoice)
        co_return;
    const auto carts = getIt.find<CartBHService>();
    const CartRef cart = carts ? carts->selectedCart() : nullptr;
    if (cart) {
        const double remaining = cart->remainingAmount();
        // With 5000 of a 20000 total left the bank amount becomes 5000; with nothing left it
        // becomes the whole 20000.
        carts->cartBH().setCardPaymentAmount(remaining > 0 ? remaining : cart->totalAmount);
    }
    // Asked for again after the amount was set, because the paid amount and the change below must
    // include it.
    const CartRef updated = carts ? carts->selectedCart() : nullptr;
    if (!updated) {
        logError(QStringLiteral("❌ [PaymentNotifier] Bank transfer - updatedCart NULL хэвээр байна"));
        m_payment.next(PaymentState::error);
        co_return;
    }
    PaymentNotifier::PaidSale sale;
    sale.cart = updated;
    sale.totalPaid = updated->paidAmount;
    sale.change = updated->changeAmount();
    sale.methodName = std::nullopt;
    sale.description = QStringLiteral("BANK TRANSFER");
    sale.failureText = std::nullopt;
    co_await m_payment.uploadPaidSale(std::move(sale));
}

} // namespace zarv
