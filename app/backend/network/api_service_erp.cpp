// ERP sale orders, pricing, discounts, gift cards, invoices, refunds, e-receipts and the ERP
// country and state lists: JSON-RPC requests relayed by the back-office to the ERP.
#include "backend/network/api_erp_body.h"
#include "backend/network/api_service.h"

#include <chrono>

namespace zarv {

using namespace ApiRequestBody;
using namespace ApiErpBody;
using namespace std::chrono_literals;

namespace {

/// "company_id" first, then the order "id": the start of most order requests.
ApiService::Json companyAndOrder(qint64 companyId, qint64 orderId)
{
    // Both parameters are qint64, so swapped arguments would compile unnoticed. companyAndOrder(3,
    // 41) gives "company_id" 3 and "id" 41.
    ApiService::Json params = ApiService::Json::object();
    params["company_id"] = companyId;
    params["id"] = orderId;
    return params;
}

/// One changed field of an appointment's order: the order, its partner, the field, then
/// "brc" when given.
ApiService::Json appointmentChange(qint64 companyId, qint64 orderId, qint64 partnerId, const char* key, const QString& value,
                                   const std::optional<QString>& brc)
{
    ApiService::Json params = companyAndOrder(companyId, orderId);
    params["partner_id"] = partnerId;
    // The key comes from the caller and must differ from "company_id", "id" and "partner_id",
    // since assigning to one of those would overwrite the value set above.
    params[key] = text(value);
    putWhenGiven(params, "brc", brc);
    return params;
}

} // namespace

QCoro::Task<GenericResponse> ApiService::postRpc(QString path, const Json& body, std::optional<std::chrono::milliseconds> timeout) const
{
    // The body is encoded here, before the task is returned, so callers may pass a temporary or a
    // local. Code that read body after a suspension would be left with a dangling reference. A
    // timeout such as 60s converts to 60000 ms; an empty one is handed to send as it is.
    return send(std::move(path), {.body = encode(body), .method = ReqMethod::post, .timeout = timeout});
}

// ---- Sale orders ---------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::saleOrderList(SaleOrderListQuery query)
{
    Json params = Json::object();
    params["company_id"] = query.companyId;
    // Set before the loop so that an empty state list still sends "states" as an empty array
    // instead of leaving the key out.
    params["states"] = Json::array();
    for (const QString& state : query.states)
        params["states"].push_back(state.toStdString());
    params["limit"] = query.limit;
    params["offset"] = query.offset;
    params["include_deliveries"] = true;
    // Assigned unconditionally, so the "brc" key is present even when the query has no value for
    // it. The optional filters below go through helpers that take the key and the value together.
    params["brc"] = textOrNull(query.brc);
    putWhenNotBlank(params, "search", query.search);
    putWhenGiven(params, "date_from", query.dateFrom);
    putWhenGiven(params, "date_to", query.dateTo);
    putWhenGiven(params, "remaining_balance", query.remainingBalance);
    // The one call here that gives rpcBody a second argument; the others rely on its default.
    return postRpc(QStringLiteral("/m25_new/sale_order_list/"), rpcBody(std::move(params), 4), 60s);
}

QCoro::Task<GenericResponse> ApiService::saleOrderUpsert(SaleOrderUpsert order)
{
    Json params = Json::object();
    params["company_id"] = order.companyId;
    params["partner_id"] = order.partnerId;
    params["order_source"] = "zarvpos";
    // Moves the lines out of the by-value parameter, so order.orderLines must not be read after
    // this point.
    params["order_line"] = std::move(order.orderLines);
    params["brc"] = textOrNull(order.brc);
    // Only a positive id is sent, and the optional is tested before it is read. With 57 the
    // request carries "id" 57; with no value, 0 or a negative number it carries no "id" at all.
    if (order.saleOrderId && *order.saleOrderId > 0)
        params["id"] = *order.saleOrderId;
    putWhenNotEmpty(params, "appointment_status", order.appointmentStatus);
    // Presence is the only test here, so a given 0 is sent, unlike the order id above. The
    // shipping partner is treated the same way.
    if (order.partnerInvoiceId)
        params["partner_invoice_id"] = *order.partnerInvoiceId;
    putWhenGiven(params, "qir_service_appointment_at", order.appointmentAt);
    putWhenGiven(params, "shipping_choice", order.shippingChoice);
    if (order.partnerShippingId)
        params["partner_shipping_id"] = *order.partnerShippingId;
    putWhenGiven(params, "gift_card_code", order.giftCardNumber);
    putWhenNotEmpty(params, "tezo_appointment_id", order.tezoAppointmentId);
    return postRpc(QStringLiteral("/m25_new/sale_order_upsert/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderUpdateAppointmentDate(QString appointmentAt, std::optional<QString> brc,
                                                                        qint64 companyId, qint64 partnerId, qint64 orderId)
{
    // Uses the same endpoint as saleOrderUpsert but sends one changed field, without order lines
    // or source. This function takes partnerId before orderId, while appointmentChange takes
    // orderId first; all are qint64, so the compiler would not catch a mix-up. The order id goes
    // out unchecked, so 0 is sent as 0.
    return postRpc(QStringLiteral("/m25_new/sale_order_upsert/"),
                   rpcBody(appointmentChange(companyId, orderId, partnerId, "qir_service_appointment_at", appointmentAt, brc)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderUpdateAppointmentStatus(QString appointmentStatus, std::optional<QString> brc,
                                                                          qint64 companyId, qint64 partnerId, qint64 orderId)
{
    // The status is written whatever it holds, whereas saleOrderUpsert passes it through
    // putWhenNotEmpty. The partner and order ids change places here too.
    return postRpc(QStringLiteral("/m25_new/sale_order_upsert/"),
                   rpcBody(appointmentChange(companyId, orderId, partnerId, "appointment_status", appointmentStatus, brc)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderConfirm(qint64 companyId, qint64 orderId)
{
    return postRpc(QStringLiteral("/m25_new/sale_order_confirm/"), rpcBody(companyAndOrder(companyId, orderId)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderCancel(qint64 companyId, qint64 orderId)
{
    return postRpc(QStringLiteral("/m25_new/sale_order_cancel/"), rpcBody(companyAndOrder(companyId, orderId)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderPickingValidate(std::optional<QString> brc, qint64 companyId, qint64 pickingId,
                                                                  qint64 orderId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["picking_id"] = pickingId;
    // "id" is the order and "picking_id" the picking; pickingId comes before orderId in the
    // parameter list, so check the order at each call.
    params["id"] = orderId;
    putWhenGiven(params, "brc", brc);
    return postRpc(QStringLiteral("/m25_new/sale_order_picking_validate/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderShippingCarrierValidate(std::optional<QString> brc, qint64 companyId,
                                                                          qint64 partnerId, qint64 partnerShippingId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["partner_id"] = partnerId;
    // The carrier is fixed here and cannot be chosen by the caller. JSON text has to be UTF-8, so
    // this file must keep that encoding for the Cyrillic name to arrive intact.
    params["carrier_name"] = "УБ доторх хүргэлт";
    params["partner_shipping_id"] = partnerShippingId;
    putWhenNotEmpty(params, "brc", brc);
    return postRpc(QStringLiteral("/m25_new/sale_order_shipping_carrier_validate/"), rpcBody(std::move(params)));
}

// ---- Pricing, discounts and gift cards -----------------------------------------------------

QCoro::Task<GenericResponse> ApiService::saleOrderPricingCompute(std::optional<QString> brc, qint64 companyId, Json orderLines,
                                                                 qint64 partnerId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["partner_id"] = partnerId;
    // The lines to price travel in the request itself and no order id is sent, in contrast to
    // saleOrderDiscountApply, which refers to an order by id.
    params["order_line"] = std::move(orderLines);
    putWhenGiven(params, "brc", brc);
    return postRpc(QStringLiteral("/m25_new/sale_order_pricing_compute/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderDiscountApply(std::optional<QString> brc, qint64 companyId, QString discountReason,
                                                                qint64 orderId, double value)
{
    Json params = companyAndOrder(companyId, orderId);
    params["discount_mode"] = "fixed_amount";
    // An amount, not a percentage, because the mode above is fixed. For 10 percent off 50000 the
    // caller has to work out and pass 5000.
    params["value"] = value;
    putWhenNotEmpty(params, "brc", brc);
    putWhenNotBlank(params, "discount_reason", discountReason);
    return postRpc(QStringLiteral("/m25_new/sale_order_discount_apply/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderGiftCardPreview(std::optional<QString> brc, qint64 companyId, QString giftCardCode,
                                                                  Json orderLines, qint64 partnerId,
                                                                  std::optional<qint64> pricelistId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["partner_id"] = partnerId;
    params["gift_card_code"] = text(giftCardCode);
    params["order_line"] = std::move(orderLines);
    putWhenGiven(params, "brc", brc);
    // Without a price list the key is left out altogether; any given id, including 0, is sent.
    if (pricelistId)
        params["pricelist_id"] = *pricelistId;
    return postRpc(QStringLiteral("/m25_new/sale_order_gift_card_preview/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::loyaltyGiftCardProgramsList(std::optional<QString> brc, qint64 companyId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["active_only"] = true;
    // Requests a single page of at most 200 entries from the start. Neither limit nor offset is a
    // parameter, so callers cannot ask for a later page.
    params["limit"] = 200;
    params["offset"] = 0;
    putWhenGiven(params, "brc", brc);
    return postRpc(QStringLiteral("/m25_new/loyalty_gift_card_programs_list/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::loyaltyGiftCardsList(std::optional<QString> brc, qint64 companyId, qint64 programId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["program_id"] = programId;
    params["active_only"] = true;
    // The same fixed page as in loyaltyGiftCardProgramsList, here for one program.
    params["limit"] = 200;
    params["offset"] = 0;
    putWhenGiven(params, "brc", brc);
    return postRpc(QStringLiteral("/m25_new/loyalty_gift_cards_list/"), rpcBody(std::move(params)));
}

// ---- Invoices, refunds and e-receipts ------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::saleOrderCreateInvoice(SaleOrderInvoiceRequest request)
{
    // Kept in a constant because it is needed twice: once inside the parameters and once on the
    // finished body.
    const Json brc = textOrNull(request.brc);
    Json params = companyAndOrder(request.companyId, request.orderId);
    params["post_invoice"] = true;
    params["brc"] = brc;
    putWhenGiven(params, "advance_payment_method", request.advancePaymentMethod);
    // The two amounts are independent: either, both or neither can be sent, and nothing here
    // checks them against the advance payment method. The caller has to supply a matching
    // combination.
    if (request.amount)
        params["amount"] = *request.amount;
    if (request.fixedAmount)
        params["fixed_amount"] = *request.fixedAmount;
    Json body = rpcBody(std::move(params));
    // Has to follow rpcBody, which creates the object being extended. This places "brc" at the top
    // level of the body in addition to the copy in the parameters.
    body["brc"] = brc;
    return postRpc(QStringLiteral("/m25_new/sale_order_create_invoice/"), body, 130s);
}

QCoro::Task<GenericResponse> ApiService::saleOrderInvoiceCancel(qint64 companyId, qint64 invoiceId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["invoice_id"] = invoiceId;
    // The value comes from the service's stored state, since this call has no brc parameter;
    // odooInvoiceRegisterPayment takes it from the request instead.
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postRpc(QStringLiteral("/m25_new/sale_order_invoice_cancel/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::odooInvoiceRegisterPayment(InvoicePaymentRequest payment)
{
    Json params = Json::object();
    params["company_id"] = payment.companyId;
    params["invoice_id"] = payment.invoiceId;
    params["amount"] = payment.amount;
    // Date and memo are assigned unconditionally, so their keys are sent even when the strings are
    // empty.
    params["payment_date"] = text(payment.paymentDate);
    params["memo"] = text(payment.memo);
    putWhenNotEmpty(params, "brc", payment.brc);
    return postRpc(QStringLiteral("/m25_new/odoo_invoice_register_payment/"), rpcBody(std::move(params)), 130s);
}

QCoro::Task<GenericResponse> ApiService::saleOrderRefundPreview(qint64 companyId, qint64 orderId)
{
    return postRpc(QStringLiteral("/m25_new/sale_order_refund_preview/"), rpcBody(companyAndOrder(companyId, orderId)));
}

QCoro::Task<GenericResponse> ApiService::saleOrderRefundSubmit(qint64 companyId, QString reason, QString remark, qint64 orderId)
{
    Json params = companyAndOrder(companyId, orderId);
    // Set on every call, so calling this function is itself the confirmation. Any question to the
    // user, or a look at saleOrderRefundPreview for the same company and order, must come first.
    params["confirm"] = true;
    putWhenNotBlank(params, "reason", reason);
    putWhenNotBlank(params, "remark", remark);
    return postRpc(QStringLiteral("/m25_new/sale_order_refund_submit/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::odooVatpsSend(Json payload)
{
    // Goes through postJson without rpcBody, unlike the other calls in this group. No company or
    // "brc" is added here, so the payload must already hold the fields the endpoint needs.
    return postJson(QStringLiteral("/m25_new/odoo/vatps/send/"), objectCopy(payload, "odooVatpsSend"));
}

// ---- ERP geography -------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::odooGeoCountryList(qint64 companyId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    // One page of up to 500 countries from the start, with no way for the caller to move the
    // offset.
    params["limit"] = 500;
    params["offset"] = 0;
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postRpc(QStringLiteral("/m25_new/odoo/geo/country/list/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::odooGeoStateList(qint64 companyId, qint64 countryId)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    // The country id is sent unchecked, so a 0 goes out as 0. Paging is the same fixed 500 from
    // offset 0 as in the country list.
    params["country_id"] = countryId;
    params["limit"] = 500;
    params["offset"] = 0;
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postRpc(QStringLiteral("/m25_new/odoo/geo/state/list/"), rpcBody(std::move(params)));
}

} // namespace zarv
