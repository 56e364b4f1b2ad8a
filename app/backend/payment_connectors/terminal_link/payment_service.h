#pragma once

#include "backend/payment_connectors/terminal_link/api_requester.h"
#include "backend/payment_connectors/terminal_link/connect_response.h"
#include "backend/payment_connectors/terminal_link/payment_request.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>

namespace zarv::qir_connect {

/// The services of the terminal-link program "QIR Link" (not the application's payment
/// configuration): one JSON request {"service_name", "service_params"} per service, POSTed
/// to the program. A service succeeds when the reply's "status" is the boolean true and its
/// "response"."response_code" is the text "000"; the answer then carries the whole reply.
/// Every failure is an "ng" answer with a message; nothing throws. UI thread only.
class PaymentService {
public:
    /// The sale waits this long for the program; then the answer is the device time-out.
    static constexpr std::chrono::seconds kSaleTimeout{60};

    /// The service named in `request` ("doSaleTransaction"), with the program name header.
    QCoro::Task<ConnectResponse> pinPadSaleTransaction(PaymentRequest request);
    /// "voidTransaction" with {"db_ref_no", "trace_no"}, with the program name header.
    QCoro::Task<ConnectResponse> pinPadVoidTransaction(QString dbRefNo, QString traceNo);
    /// "passMpmSaleQr", then at once one "passInquiry" with its "qr_data" and
    /// "payment_request_id": "ok" with the QR request's reply when both succeed.
    QCoro::Task<ConnectResponse> pinPadMpm(MPMRequest request);
    /// "passInquiry"; its failure message is "Pass".
    QCoro::Task<ConnectResponse> pinPadInquiry(InquiryRequest request);
    /// "passCpmSale"; its failure message is "CPM гүйлгээ хийхэд алдаа гарлаа".
    QCoro::Task<ConnectResponse> pinPadCpm(CPMRequest request);
    /// "doSettlement" with {"db_ref_no": now as "yyyyMMddHHmmss"}.
    QCoro::Task<ConnectResponse> doSettlement();
    /// The status path: "ok" whenever the program answered, with `ret` = whether the reply's
    /// "status_code" is "ok".
    QCoro::Task<ConnectResponse> getPinPadStatusInfo();

    /// The headers of the sale and the void: "Content-Type" and "msp_program_name"
    /// ("Zarvpos/<version>.<build>, (Ravelin Desktop <operating system>)").
    static Headers programHeaders();

private:
    ApiRequester m_requester;
};

} // namespace zarv::qir_connect
