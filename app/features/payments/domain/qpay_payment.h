#pragma once

#include "features/payments/domain/payment_dispatcher.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class PaymentNotifier;
class QrPaymentHandler;

/// The invoice-mode step of the QR, MPM and transfer payments: registers the target
/// invoice's payment under `method` ("qpay", "mpm", "mpm_order", "bank_transfer",
/// "other_card"; `registerAmount` for QPay, else the whole amount due) and moves the flow to
/// `complete` or `error`.
using InvoicePaymentStep = std::function<QCoro::Task<>(QString method, std::optional<double> registerAmount)>;

/// Runs `step` when the payment flow is in invoice mode (the one place these payments look
/// at it); true when it was, whatever the step did. Without a step an invoice payment ends in
/// `error`.
QCoro::Task<bool> handledAsInvoicePayment(PaymentNotifier& payment, const InvoicePaymentStep& step, QString method,
                                          std::optional<double> registerAmount);

/// The toast of a QR payment of `provider` ("QPay", "Pass", …) given up while its status was
/// unknown: it stays kept and is checked again.
QString qrStatusUnknownMessage(const QString& provider);
/// The toast of a QR order that could not be kept: its QR was not shown.
QString qrOrderNotKeptMessage();

/// The QPay payment of the selected cart: creates the QR invoice through the payment
/// dispatcher (`qpay`), puts its QR on the cart, and lets a QrPaymentHandler show it and ask
/// for its status until it is paid (the sale is uploaded and the flow completes), given up
/// after 300 s or cancelled by the cashier (both back to the payment types, the QR invoice
/// cancelled at the service). The invoice is kept in the card-charge journal with a copy of
/// the cart before its QR is shown, and forgotten once its sale is stored or it was cancelled;
/// a QR given up whose last check got no answer is not cancelled and stays kept for
/// KeptQrOrderCheck. One payment at a time: a start while one runs does nothing. UI thread
/// only; nothing raises to the caller.
class QpayPayment {
public:
    explicit QpayPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {});
    ~QpayPayment();

    QCoro::Task<> qpay(double amount);
    /// One status check of `orderId`: true paid, none not paid yet, false the check failed.
    /// Raises when the service gave no answer.
    QCoro::Task<std::optional<bool>> qpayInquiry(QString orderId, std::optional<double> amount, CartState cart);
    /// After a check of `orderId` answered paid: uploads the sale of the listed cart `cartId`
    /// as paid by QPay, then forgets the kept invoice once the sale is stored.
    QCoro::Task<> paid(QString orderId, QString cartId);
    /// Cancels the invoice `orderId` at the service (the answer is logged) and forgets it.
    QCoro::Task<> cancelAtService(QString orderId, CartState cart, double amount);

    void setInvoiceStep(InvoicePaymentStep step) { m_invoice = std::move(step); }
    /// The handler of the running payment (tests), null before the first.
    const std::shared_ptr<QrPaymentHandler>& handler() const { return m_handler; }
    /// The last status check's answer.
    const std::optional<PaymentProcessResponse>& lastCheck() const { return m_lastCheck; }

private:
    QCoro::Task<> create(double amount);
    void startMonitoring(const QString& orderId, const CartState& paidCart, double amount);
    QCoro::Task<> cancelled(QString orderId, CartState cart, double amount);
    void clearCartQr(const QString& cartId);
    void fail(const QString& message, bool toast);
    PaymentView view() const;

    PaymentNotifier& m_payment;
    PaymentProcessor::StrategyFactory m_factory;
    InvoicePaymentStep m_invoice;
    std::shared_ptr<QrPaymentHandler> m_handler;
    std::optional<PaymentProcessResponse> m_lastCheck;
};

/// The listed cart `id`, or null.
CartRef listedCartById(const QString& id);
/// The QR of a create reply: the first non-empty text of `keys` in `ret`, else "".
QString firstReplyText(const nlohmann::ordered_json& ret, const std::vector<const char*>& keys);
/// The error toast `message` through the toast service.
void paymentErrorToast(const QString& message);
/// The cashier's sentence when a QR invoice could not be made.
QString qrOrderFailedSentence();
/// The cashier's sentence for a QR invoice the service did not make (`created` is the
/// dispatcher's answer): the service's own text only when it is a Mongolian sentence.
QString qrRefusalSentence(const PaymentProcessResponse& created);

} // namespace zarv
