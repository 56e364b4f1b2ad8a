#pragma once

#include "backend/payment_connectors/third_party/api_service.h"
#include "backend/payment_connectors/third_party/tpp_response.h"

#include <QString>

#include <qcorotask.h>

namespace zarv::third_party_payment {

/// The MostMoney QR payment (log source "MostMoney"): create only. No part of the system
/// selects this provider.
class MostMoneyService {
public:
    explicit MostMoneyService(const QrServiceContext& context);

    /// POST {"hdr": {"amount", "bill_no"}} to "/m25_new/most_money/create_qr/": the reply read
    /// by TppResponse::fromQirResponse.
    QCoro::Task<TppResponse> createPayment(double amount, QString billNo);

private:
    ApiService m_api;
};

} // namespace zarv::third_party_payment
