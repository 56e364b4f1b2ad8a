#pragma once

#include "backend/payment_connectors/third_party/api_service.h"
#include "backend/payment_connectors/third_party/tpp_response.h"

#include <QString>

#include <qcorotask.h>

namespace zarv::third_party_payment {

/// The plain QPay invoice (log source "QPay"): create, check and cancel on
/// "/m25_new/qpay/invoice/".
class QPayService {
public:
    explicit QPayService(const QrServiceContext& context);

    /// POST {"hdr": {"amount", "bill_no"}}: created ("Order created", data = "ret") when the
    /// reply's status is "ok" and it has "ret"; otherwise "ng" with the reply's "msg"
    /// "body" or "QPay order creation failed".
    QCoro::Task<TppResponse> qPayCreateOrder(double amount, QString billNo);
    /// GET the invoice: "ok" with the whole reply, whatever it says (the caller reads
    /// "ret" "invoice_status").
    QCoro::Task<TppResponse> qPayCheckPayment(QString invoiceId);
    /// DELETE the invoice: the reply read by TppResponse::fromQirResponse.
    QCoro::Task<TppResponse> qPayCancelPayment(QString invoiceId);

private:
    ApiService m_api;
};

} // namespace zarv::third_party_payment
