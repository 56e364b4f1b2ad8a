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
/// upload the paid sale themselves. UI thread only; nothing raises to the caller.
class MpmPayment {
public:
    explicit MpmPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {});
    ~MpmPayment();

    QCoro::Task<> mpm(double amount);
    QCoro::Task<> mpmOrder(double amount);
    /// One status check of the running order: true "paid", false "failed", none otherwise.
    QCoro::Task<std::optional<bool>> mpmInquiry(QString orderId, std::optional<double> amount = std::nullopt);

    void setInvoiceStep(InvoicePaymentStep step) { m_invoice = std::move(step); }
    const std::shared_ptr<QrPaymentHandler>& handler() const { return m_handler; }
    const std::optional<GenericResponse>& lastCheck() const { return m_lastCheck; }

private:
    void startMonitoring(const QString& orderId, const QString& cartId, double amount, bool isPass);
    QCoro::Task<> orderPaid(QString orderId, QString cartId, double amount, bool isPass);
    QCoro::Task<> orderCancelled(QString orderId);
    QCoro::Task<> cancelAtService(QString orderId);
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
