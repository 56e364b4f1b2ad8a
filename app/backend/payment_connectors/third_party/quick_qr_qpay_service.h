#pragma once

#include "backend/payment_connectors/third_party/api_service.h"
#include "backend/payment_connectors/third_party/tpp_response.h"

#include <QString>

#include <qcorotask.h>

namespace zarv::third_party_payment {

/// The Quick-QR QPay invoice (log source "QuickQR"): create, check and cancel under
/// "/m25_new/qpay_quick_qr/". Every request failure is also logged with its step's prefix.
class QuickQrQPayService {
public:
    explicit QuickQrQPayService(const QrServiceContext& context);

    /// POST {"hdr": {"company_id": 1, "brc", "amount", "currency": "MNT", "description"}}:
    /// created ("Invoice created", data = "ret") when the status is "ok" and the reply has
    /// "ret"; otherwise "ng" with "msg" "body" or "Quick QR invoice creation failed".
    QCoro::Task<TppResponse> createInvoice(double amount, QString description);
    /// POST {"hdr": {"invoice_id"}} to the payment check: "ok" with the whole reply when its
    /// status is "ok"; otherwise "ng" with "msg" "body" or "Quick QR payment check failed".
    QCoro::Task<TppResponse> checkPayment(QString invoiceId);
    /// POST {"hdr": {"invoice_id"}} to the cancel: the reply read by fromQirResponse.
    QCoro::Task<TppResponse> cancelInvoice(QString invoiceId);

private:
    QString m_brc;
    ApiService m_api;
};

} // namespace zarv::third_party_payment
