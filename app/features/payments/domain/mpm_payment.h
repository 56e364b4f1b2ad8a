#pragma once

#include "features/payments/domain/qpay_payment.h"
#include "foundation/responses/generic_response.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class PaymentNotifier;
class QrPaymentHandler;

/// The Pass and DiGi-Pay wallet payments of the selected cart (merchant-presented QR):
/// `mpm` lets the card terminal run the Pass MPM operation; `mpmOrder` has the back-office
/// create a Pass order whose QR a QrPaymentHandler shows and whose status it asks until it is
/// paid, given up after 300 s or cancelled (the order cancelled at the back-office). Both
/// upload the paid sale themselves. The order is kept in the card-charge journal with a copy
/// of the cart before its QR is shown, and forgotten once its sale is stored or it was
/// cancelled; one given up whose last check got no answer stays kept for KeptQrOrderCheck.
/// UI thread only; nothing raises to the caller.
class MpmPayment {
public:
    /// `api`: the back-office of the orders (the registered one when none is given).
    explicit MpmPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {},
                        std::shared_ptr<ApiService> api = nullptr);
    ~MpmPayment();

    QCoro::Task<> mpm(double amount);
    QCoro::Task<> mpmOrder(double amount);
    /// One status check of the order: true "paid", false "failed", none otherwise. Raises when
    /// the back-office gave no answer.
    QCoro::Task<std::optional<bool>> mpmInquiry(QString orderId, std::optional<double> amount = std::nullopt);
    /// After a check answered paid: the listed cart `cartId` takes `amount` as its bank amount
    /// (when selected) and its sale is uploaded as paid by Pass or DiGi-Pay (`isPass`); the kept
    /// order is forgotten once the sale is stored.
    QCoro::Task<> orderPaid(QString orderId, QString cartId, double amount, bool isPass);
    /// Cancels the order at the back-office (the answer is logged) and forgets it.
    QCoro::Task<> cancelAtService(QString orderId);

    void setInvoiceStep(InvoicePaymentStep step) { m_invoice = std::move(step); }
    const std::shared_ptr<QrPaymentHandler>& handler() const { return m_handler; }
    const std::optional<GenericResponse>& lastCheck() const { return m_lastCheck; }

private:
    void startMonitoring(const QString& orderId, const QString& cartId, double amount, bool isPass);
    QCoro::Task<> orderCancelled(QString orderId, QString provider);
    /// The selected cart when it is `cartId`, else null.
    static CartRef selectedIf(const QString& cartId);

    PaymentNotifier& m_payment;
    PaymentProcessor::StrategyFactory m_factory;
    InvoicePaymentStep m_invoice;
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<QrPaymentHandler> m_handler;
    std::optional<GenericResponse> m_lastCheck;
};

} // namespace zarv
