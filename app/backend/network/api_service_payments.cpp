// Loans (credit sales kept as invoices), the ERP bank statement, the QPay merchant
// registration and the orders of the Pass wallet payment.
#include "backend/network/api_erp_body.h"
#include "backend/network/api_service.h"
#include "foundation/runtime/programmer_error.h"

namespace zarv {

using namespace ApiRequestBody;
using namespace ApiErpBody;

namespace {

// passOrderInquiry adds this header only when the filled set lacks it, so a value that fillHeaders
// has already put there is kept.
const QString kSkipDuplicateHeader = QStringLiteral("HTTP_SKIP_DUPLICATE");

/// {"order_id": id}: the body of a Pass inquiry, cancel or void.
ApiService::Json passOrderFields(const QString& orderId)
{
    ApiService::Json fields = ApiService::Json::object();
    fields["order_id"] = text(orderId);
    return fields;
}

} // namespace

// ---- Loans ---------------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::getLoanList(Json filter, QString locationId, QString invoiceType)
{
    // The caller's filter is copied first and the fixed keys are written over it, so an
    // "invoice_type", "location_id" or "brc" inside the filter never wins over the arguments and
    // the stored value.
    Json fields = objectCopy(filter, "getLoanList");
    fields["invoice_type"] = text(invoiceType);
    fields["is_remaining_amount"] = false;
    fields["location_id"] = text(locationId);
    fields["brc"] = storedBrc();
    return postHeaderBody(QStringLiteral("/inv/invoice_list/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::getLoanDetail(QString invoiceId)
{
    Json fields = Json::object();
    fields["invoice_id"] = text(invoiceId);
    fields["is_detailed"] = true;
    return postHeaderBody(QStringLiteral("/m25_new/get_invoice_by_id/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::closeLoan(Json payment)
{
    Json fields = objectCopy(payment, "closeLoan");
    // Set after the copy, so the stored brc replaces any "brc" the caller put into the payment.
    fields["brc"] = storedBrc();
    return postHeaderBody(QStringLiteral("/m25_new/inv/payment_insert/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::closeManyLoanByBuyer(Json payment)
{
    Json fields = objectCopy(payment, "closeManyLoanByBuyer");
    fields["brc"] = storedBrc();
    return postHeaderBody(QStringLiteral("/inv/payment_by_customer_id/"), std::move(fields));
}

// ---- Bank statement and QPay merchant ------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::bankStatementFetch(std::optional<QString> brc, qint64 companyId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    // The key is written in either case. Here the brc comes from the caller, while the loan calls
    // above take it from storedBrc().
    params["brc"] = textOrNull(brc);
    return postRpc(QStringLiteral("/m25_new/bank_statement_fetch/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::createQPayMerchant(Json merchant)
{
    return postHeaderBody(QStringLiteral("/m25_new/qpay/create_merchant/"), objectCopy(merchant, "createQPayMerchant"));
}

// ---- Pass wallet orders --------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::passCreateOrder(Json order)
{
    return postHeaderBody(QStringLiteral("/m25/pass_order/"), objectCopy(order, "passCreateOrder"));
}

// Sends the request itself instead of going through postPassOrder, because it has to add a header
// to the user's set between filling that set and sending.
QCoro::Task<GenericResponse> ApiService::passOrderInquiry(QString orderId)
{
    // Everything the inquiry needs is taken before the first suspension: the facade (a
    // dialog's own, say) may be gone when the header set is ready, and the task never
    // touches it again.
    const QString body = encode(headerBody(passOrderFields(orderId)));
    // This copy of the shared pointer lives in the coroutine frame, so the HTTP client stays alive
    // across both awaits even when the facade that owned m_http is destroyed in between.
    const std::shared_ptr<HttpService> http = m_http;
    // With no client the task ends here with the notSent() answer, and nothing below dereferences
    // a null pointer.
    ZARV_ASSERT_OR(http, co_return co_await notSent());
    auto filling = http->fillHeaders(HeaderType::user);
    std::optional<HeaderMap> filled = co_await filling;
    // When no header set could be filled, the inquiry still goes out, carrying just the
    // skip-duplicate header added below.
    HeaderMap headers = filled.value_or(HeaderMap{});
    if (!headers.contains(kSkipDuplicateHeader))
        headers.insert(kSkipDuplicateHeader, QStringLiteral("true"));
    // The set is complete at this point, so it travels as customHeader together with the headers
    // themselves instead of asking for the user set by type again.
    ReqOptions options{.body = body,
                       .headerType = HeaderType::customHeader,
                       .headers = std::move(headers),
                       .method = ReqMethod::post,
                       .maxReplyBytes = ReplyLimit::standard};
    auto sending = http->req(QStringLiteral("/m25/pass_inquiry/"), std::move(options));
    co_return co_await sending;
}

QCoro::Task<GenericResponse> ApiService::passCancelOrder(QString orderId)
{
    return postPassOrder(QStringLiteral("/m25/pass_cancel/"), orderId);
}

QCoro::Task<GenericResponse> ApiService::passVoidOrder(QString orderId)
{
    return postPassOrder(QStringLiteral("/m25/pass_void/"), orderId);
}

// There is no co_await here, so this is a plain function that returns the task of postHeaderBody.
// The id is copied into the JSON body before it returns, which is why a reference to the caller's
// parameter is enough. Turning it into a coroutine would require taking the id by value.
QCoro::Task<GenericResponse> ApiService::postPassOrder(QString path, const QString& orderId) const
{
    return postHeaderBody(std::move(path), passOrderFields(orderId));
}

} // namespace zarv
