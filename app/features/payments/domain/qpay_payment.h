#pragma once

#include "features/payments/domain/payment_dispatcher.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <map>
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

/// A QR order given up while its status was unknown (its last check got no answer), kept with
/// the id of the cart it was to pay.
struct KeptQrOrder {
    QString orderId;
    double amount = 0.0;
    /// A check of it is running.
    bool checking = false;
};

/// The QR orders kept by cart id, for the life of the process (UI thread only).
std::map<QString, KeptQrOrder>& keptQrOrders();

/// The QPay payment of the selected cart: creates the QR invoice through the payment
/// dispatcher (`qpay`), puts its QR on the cart, and lets a QrPaymentHandler show it and ask
/// for its status until it is paid (the sale is uploaded and the flow completes), given up
/// after 300 s or cancelled by the cashier (both back to the payment types, the QR invoice
/// cancelled at the service). A QR given up whose last check got no answer is not cancelled:
/// its order is kept with the cart's id (keptQrOrders) and checked again by settleKept.
/// One payment at a time: a start while one runs does nothing. UI thread only; nothing
/// raises to the caller.
class QpayPayment {
public:
    explicit QpayPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {});
    ~QpayPayment();

    QCoro::Task<> qpay(double amount);
    /// One status check of `orderId`: true paid, none not paid yet, false the check failed.
    QCoro::Task<std::optional<bool>> qpayInquiry(QString orderId, std::optional<double> amount, CartState cart);
    /// Checks the order kept for the listed cart `cartId` once more: paid, the cart's sale
    /// completes as paid by QPay (uploaded once); answered and not paid, the order is
    /// cancelled at the service and forgotten; no answer again, it stays kept. Nothing without
    /// a kept order, while one check of it runs, or without the cart.
    QCoro::Task<> settleKept(QString cartId);

    void setInvoiceStep(InvoicePaymentStep step) { m_invoice = std::move(step); }
    /// The handler of the running payment (tests), null before the first.
    const std::shared_ptr<QrPaymentHandler>& handler() const { return m_handler; }
    /// The last status check's answer.
    const std::optional<PaymentProcessResponse>& lastCheck() const { return m_lastCheck; }

private:
    QCoro::Task<> create(double amount);
    void startMonitoring(const QString& orderId, const CartState& paidCart, double amount);
    QCoro::Task<> paid(QString orderId, QString cartId);
    QCoro::Task<> cancelled(QString orderId, CartState cart, double amount);
    QCoro::Task<> cancelAtService(QString orderId, CartState cart, double amount);
    void clearCartQr(const QString& cartId);
    void keep(const QString& cartId, const QString& orderId, double amount);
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

} // namespace zarv
