/*
 * Creates, checks and cancels Quick-QR QPay invoices through the payment server, with a POST for
 * each. All three share one pattern: log the step, await the reply, and pass a failed request
 * through stepFailed, which logs it under the step's prefix. Create and check also need an "ok"
 * status, and answer anything else with the server's message and the reply itself, while cancel
 * leaves the reply to the shared QIR reader.
 */
#include "backend/payment_connectors/third_party/quick_qr_qpay_service.h"

#include "backend/payment_connectors/third_party/payment_log.h"

namespace zarv::third_party_payment {

namespace {

const QString kQuickQrSource = QStringLiteral("QuickQR");

void quickQrInfo(const QString& message)
{
    logPayment(PaymentLogLevel::info, kQuickQrSource, message);
}

void quickQrError(const QString& message)
{
    logPayment(PaymentLogLevel::error, kQuickQrSource, message);
}

/// The failure of a step, logged with the step's prefix.
TppResponse stepFailed(const QString& prefix, TppResponse failed)
{
    // The response is returned unchanged, so callers can log and return in one expression; a
    // response without a message logs the prefix alone.
    quickQrError(prefix + failed.msg.value_or(QString()));
    return failed;
}

// Check and cancel send this same body and differ only in the path. The id travels in the body, so
// it needs no escaping for an address.
Json invoiceBody(const QString& invoiceId)
{
    return Json{{"hdr", {{"invoice_id", invoiceId.toStdString()}}}};
}

} // namespace

// The BRC is kept apart from the API client because createInvoice also writes it into the request
// body.
QuickQrQPayService::QuickQrQPayService(const QrServiceContext& context) : m_brc(context.brc), m_api(context) {}

QCoro::Task<TppResponse> QuickQrQPayService::createInvoice(double amount, QString description)
{
    const QString prefix = QStringLiteral("Create invoice failed: ");
    quickQrInfo(QStringLiteral("Creating invoice - Amount: ") + sanitizeAmount(amount) + QStringLiteral(", BRC: ") + m_brc);
    Json hdr = Json::object();
    hdr["company_id"] = 1;
    hdr["brc"] = m_brc.toStdString();
    hdr["amount"] = amount;
    hdr["currency"] = "MNT";
    hdr["description"] = description.toStdString();
    auto posting = m_api.post(QStringLiteral("/m25_new/qpay_quick_qr/invoice/"), Json{{"hdr", std::move(hdr)}});
    const ApiService::Reply reply = co_await posting;
    if (!reply)
        co_return stepFailed(prefix, failedResponse(reply.error()));
    // This case writes two error lines: the plain one here, then the same failure with the step's
    // prefix from stepFailed.
    if (reply->empty()) {
        quickQrError(QStringLiteral("Empty response received"));
        co_return stepFailed(prefix, TppResponse::error(QStringLiteral("Quick QR QPay: Empty response received from server")));
    }
    // Both conditions are needed: "ret" becomes the result's data, and reading a missing key of a
    // const reply is not allowed. An "ok" reply without "ret" therefore ends as a failure below.
    if (replyStatus(*reply) == QLatin1String("ok") && replyHas(*reply, "ret"))
        co_return TppResponse::success((*reply)["ret"], QStringLiteral("Invoice created"));
    const QString message = replyMessageBody(*reply).value_or(QStringLiteral("Quick QR invoice creation failed"));
    // A refusal by the server is logged here and not through stepFailed, because the result
    // returned must also carry the reply.
    quickQrError(QStringLiteral("Invoice creation failed: ") + message);
    co_return TppResponse::error(message, QStringLiteral("ng"), *reply);
}

QCoro::Task<TppResponse> QuickQrQPayService::checkPayment(QString invoiceId)
{
    quickQrInfo(QStringLiteral("Checking payment - Invoice: ") + sanitizeInvoiceId(invoiceId));
    auto posting = m_api.post(QStringLiteral("/m25_new/qpay_quick_qr/payment/check/"), invoiceBody(invoiceId));
    const ApiService::Reply reply = co_await posting;
    if (!reply)
        co_return stepFailed(QStringLiteral("Check payment failed: "), failedResponse(reply.error()));
    // Stricter than the plain QPay check, which accepts any reply. The whole reply is still the
    // data, so the caller reads the payment's state from it.
    if (replyStatus(*reply) == QLatin1String("ok")) {
        quickQrInfo(QStringLiteral("Payment check completed"));
        co_return TppResponse::success(*reply);
    }
    const QString message = replyMessageBody(*reply).value_or(QStringLiteral("Quick QR payment check failed"));
    quickQrError(QStringLiteral("Payment check failed: ") + message);
    co_return TppResponse::error(message, QStringLiteral("ng"), *reply);
}

QCoro::Task<TppResponse> QuickQrQPayService::cancelInvoice(QString invoiceId)
{
    quickQrInfo(QStringLiteral("Canceling invoice - Invoice: ") + sanitizeInvoiceId(invoiceId));
    auto posting = m_api.post(QStringLiteral("/m25_new/qpay_quick_qr/cancel_invoice/"), invoiceBody(invoiceId));
    const ApiService::Reply reply = co_await posting;
    // After this return the reply is known to hold a value, which the dereference below relies on.
    if (!reply)
        co_return stepFailed(QStringLiteral("Cancel invoice failed: "), failedResponse(reply.error()));
    quickQrInfo(QStringLiteral("Invoice canceled successfully"));
    co_return TppResponse::fromQirResponse(*reply);
}

} // namespace zarv::third_party_payment
