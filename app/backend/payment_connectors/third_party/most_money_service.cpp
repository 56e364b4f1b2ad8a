/*
 * Asks the payment server to create a MostMoney QR payment and reads its reply. The amount and
 * bill number go out in one POST, a failed request becomes a failed result, and any reply is left
 * to the shared QIR reader.
 */
#include "backend/payment_connectors/third_party/most_money_service.h"

#include "backend/payment_connectors/third_party/payment_log.h"

namespace zarv::third_party_payment {

MostMoneyService::MostMoneyService(const QrServiceContext& context) : m_api(context) {}

QCoro::Task<TppResponse> MostMoneyService::createPayment(double amount, QString billNo)
{
    const QString source = QStringLiteral("MostMoney");
    // Logged before the request, so an attempt that fails still leaves a trace.
    logPayment(PaymentLogLevel::info, source,
               QStringLiteral("Creating payment - Amount: ") + sanitizeAmount(amount) + QStringLiteral(", Bill: ") + billNo);
    auto posting = m_api.post(QStringLiteral("/m25_new/most_money/create_qr/"),
                              Json{{"hdr", {{"amount", amount}, {"bill_no", billNo.toStdString()}}}});
    const ApiService::Reply reply = co_await posting;
    // The reply may be dereferenced only after this test, as a failed request holds an error
    // instead.
    if (!reply)
        co_return failedResponse(reply.error());
    logPayment(PaymentLogLevel::info, source, QStringLiteral("Payment created successfully"));
    co_return TppResponse::fromQirResponse(*reply);
}

} // namespace zarv::third_party_payment
