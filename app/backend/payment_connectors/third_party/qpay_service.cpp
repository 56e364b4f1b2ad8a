/*
 * Creates, checks and cancels plain QPay invoices through the payment server. Each operation logs
 * its start, awaits one request and turns a failed request into a failed result. They differ in
 * how they judge a reply: create demands an "ok" status and a "ret", check passes the reply on
 * unjudged, and cancel leaves it to the shared QIR reader.
 */
#include "backend/payment_connectors/third_party/qpay_service.h"

#include "backend/payment_connectors/third_party/payment_log.h"

#include <QUrl>

namespace zarv::third_party_payment {

namespace {

const QString kQPaySource = QStringLiteral("QPay");
const QString kInvoicePath = QStringLiteral("/m25_new/qpay/invoice/");

} // namespace

QPayService::QPayService(const QrServiceContext& context) : m_api(context) {}

QCoro::Task<TppResponse> QPayService::qPayCreateOrder(double amount, QString billNo)
{
    logPayment(PaymentLogLevel::info, kQPaySource,
               QStringLiteral("Creating order - Amount: ") + sanitizeAmount(amount) + QStringLiteral(", Bill: ") + billNo);
    Json body = {{"hdr", {{"amount", amount}, {"bill_no", billNo.toStdString()}}}};
    auto posting = m_api.post(kInvoicePath, std::move(body));
    const ApiService::Reply reply = co_await posting;
    if (!reply)
        co_return failedResponse(reply.error());
    // Holds for a JSON null as well as for an object or array without elements. Tested first so
    // that an empty reply gets its own message rather than the general creation failure.
    if (reply->empty()) {
        logPayment(PaymentLogLevel::error, kQPaySource, QStringLiteral("Empty response received"));
        co_return TppResponse::error(QStringLiteral("QPay: Empty response received from server"));
    }
    // The reply is const, and operator[] on a const JSON object must not be given a missing key,
    // so the replyHas test has to come before the access.
    if (replyStatus(*reply) == QLatin1String("ok") && replyHas(*reply, "ret"))
        co_return TppResponse::success((*reply)["ret"], QStringLiteral("Order created"));
    const QString message = replyMessageBody(*reply).value_or(QStringLiteral("QPay order creation failed"));
    logPayment(PaymentLogLevel::error, kQPaySource, QStringLiteral("Order creation failed: ") + message);
    // The whole reply goes along with the error, so the caller can still look into what the server
    // said.
    co_return TppResponse::error(message, QStringLiteral("ng"), *reply);
}

QCoro::Task<TppResponse> QPayService::qPayCheckPayment(QString invoiceId)
{
    logPayment(PaymentLogLevel::info, kQPaySource, QStringLiteral("Checking payment - Invoice: ") + sanitizeInvoiceId(invoiceId));
    // The id becomes part of the request path, so it is checked before the address is built and a
    // refused id causes no request.
    if (!isSafeInvoiceId(invoiceId))
        co_return refusedInvoiceId(kQPaySource, invoiceId);
    // Percent-encoding also escapes a slash, which keeps the id a single path segment; its output
    // is plain ASCII, so the Latin-1 conversion loses nothing.
    auto getting = m_api.get(kInvoicePath + QString::fromLatin1(QUrl::toPercentEncoding(invoiceId)) + QLatin1Char('/'));
    const ApiService::Reply reply = co_await getting;
    if (!reply)
        co_return failedResponse(reply.error());
    logPayment(PaymentLogLevel::info, kQPaySource, QStringLiteral("Payment check completed"));
    // Success here means that a reply arrived, not that the invoice is paid.
    co_return TppResponse::success(*reply);
}

QCoro::Task<TppResponse> QPayService::qPayCancelPayment(QString invoiceId)
{
    logPayment(PaymentLogLevel::info, kQPaySource, QStringLiteral("Canceling payment - Invoice: ") + sanitizeInvoiceId(invoiceId));
    // The same check as in qPayCheckPayment, made before the DELETE for the same reason.
    if (!isSafeInvoiceId(invoiceId))
        co_return refusedInvoiceId(kQPaySource, invoiceId);
    auto deleting = m_api.deleteRequest(kInvoicePath + QString::fromLatin1(QUrl::toPercentEncoding(invoiceId)) + QLatin1Char('/'));
    const ApiService::Reply reply = co_await deleting;
    if (!reply)
        co_return failedResponse(reply.error());
    logPayment(PaymentLogLevel::info, kQPaySource, QStringLiteral("Payment canceled successfully"));
    co_return TppResponse::fromQirResponse(*reply);
}

} // namespace zarv::third_party_payment
