// The facade's ERP sale orders, pricing, discounts, gift cards, invoices, refunds,
// e-receipts and the ERP country and state lists.
#include "api_fixture.h"
#include "backend/network/json_rpc_body.h"
#include "erp_routes.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Checks the ERP operations of ApiService, most of whose expected bodies are a parameter object
// wrapped by rpc(). Four tests feed tables of calls to runCases, and the last one reads the
// replies themselves. Much of the tables is about optional values: depending on the operation, a
// missing branch code is sent as null or its key is left out, and texts such as a search or a
// reason are trimmed and dropped when blank. The branch code comes from the caller in some
// operations and from the stored settings in others.
class ApiServiceErpTest : public ApiFixture {};

// The order lines that the sale order, pricing and gift card cases send. kLinesText is the same
// list as text, so a change to one needs the same change in the other.
Json haircutLines()
{
    // Whole quantities and prices are given as doubles, since the expected text has 1.0 and
    // 85000.0; the integer 501 is written without a decimal point.
    return Json::array({Json{{"product_id", 501}, {"product_uom_qty", 1.0}, {"price_unit", 85000.0}}});
}

// Must match the compact dump of haircutLines() character for character, including key order and
// the absence of spaces. Where it is joined with +, the other operand has to be a QString, because
// two plain character pointers cannot be added.
const char* const kLinesText = R"([{"product_id":501,"product_uom_qty":1.0,"price_unit":85000.0}])";

} // namespace

// Covers listing, creating, changing, confirming and delivering a sale order. Creating an order,
// changing it and the two appointment updates share the path sale_order_upsert, so the parameters
// alone tell them apart.
TEST_F(ApiServiceErpTest, SaleOrderOperationsSendTheirOneRequest)
{
    // saleOrderList and saleOrderUpsert send "brc":null when the caller gives no branch code. The
    // appointment status update leaves the key out for std::nullopt, and the shipping carrier
    // check leaves it out for an empty string. The states and include_deliveries in the list
    // bodies come from the facade, as the calls do not pass them.
    const ApiCase cases[] = {
        {.name = "saleOrderList with every filter",
         .call = [](ApiService& a) {
             // The search is trimmed, so "  S000 " goes out as "S000"; the next case shows that a
             // search of blanks drops the key. The optional filters follow the fixed parameters in
             // the body. A limit of 20 with an offset of 40 asks for the third page of twenty.
             return a.saleOrderList({.brc = QStringLiteral("B01"), .companyId = 2, .dateFrom = QStringLiteral("2025-03-01"),
                                     .dateTo = QStringLiteral("2025-03-07"), .limit = 20, .offset = 40,
                                     .remainingBalance = QStringLiteral("pending"), .search = QStringLiteral("  S000 ")});
         },
         .method = "POST",
         .path = "/m25_new/sale_order_list/",
         .body = rpc(R"({"company_id":2,"states":["draft","sent","sale"],"limit":20,"offset":40,"include_deliveries":true,)"
                     R"("brc":"B01","search":"S000","date_from":"2025-03-01","date_to":"2025-03-07","remaining_balance":"pending"})",
                     4),
         .timeout = 60s},
        {.name = "saleOrderList without a branch code and with a blank search",
         .call = [](ApiService& a) { return a.saleOrderList({.companyId = 2, .limit = 10, .offset = 0, .search = QStringLiteral("   ")}); },
         .method = "POST",
         .path = "/m25_new/sale_order_list/",
         .body = rpc(R"({"company_id":2,"states":["draft","sent","sale"],"limit":10,"offset":0,"include_deliveries":true,"brc":null})", 4),
         .timeout = 60s},
        {.name = "saleOrderUpsert of a new order",
         .call = [](ApiService& a) {
             // A saleOrderId of 0 stands for an order that does not exist yet, so the body has no
             // "id". The empty tezoAppointmentId drops its key in the same way, and order_source
             // is added by the facade.
             return a.saleOrderUpsert({.brc = QStringLiteral("B01"), .companyId = 2, .orderLines = haircutLines(),
                                       .partnerId = seed::partnerId, .tezoAppointmentId = QString(), .saleOrderId = 0});
         },
         .method = "POST",
         .path = "/m25_new/sale_order_upsert/",
         .body = rpc(QStringLiteral(R"({"company_id":2,"partner_id":8801,"order_source":"zarvpos","order_line":)") + kLinesText
                     + QStringLiteral(R"(,"brc":"B01"})")),
         .timeout = 45s},
        {.name = "saleOrderUpsert of an order that exists, with every field",
         .call = [](ApiService& a) {
             // With an order id of 42 the body gains "id", placed after brc and before the
             // optional fields. Some fields change their names on the way: appointmentAt becomes
             // qir_service_appointment_at and giftCardNumber becomes gift_card_code. The branch
             // code is not set here, and the body still has the key, as null.
             return a.saleOrderUpsert({.appointmentStatus = QStringLiteral("booked"), .companyId = 2, .orderLines = haircutLines(),
                                       .partnerId = seed::partnerId, .appointmentAt = QStringLiteral("2025-03-08 11:00:00"),
                                       .giftCardNumber = seed::giftCardCode, .tezoAppointmentId = QStringLiteral("T-77"),
                                       .partnerInvoiceId = 8802, .partnerShippingId = 8803, .saleOrderId = seed::saleOrderId,
                                       .shippingChoice = QStringLiteral("delivery")});
         },
         .method = "POST",
         .path = "/m25_new/sale_order_upsert/",
         .body = rpc(QStringLiteral(R"({"company_id":2,"partner_id":8801,"order_source":"zarvpos","order_line":)") + kLinesText
                     + QStringLiteral(R"(,"brc":null,"id":42,"appointment_status":"booked","partner_invoice_id":8802,)"
                                      R"("qir_service_appointment_at":"2025-03-08 11:00:00","shipping_choice":"delivery",)"
                                      R"("partner_shipping_id":8803,"gift_card_code":"GC-5000-0001","tezo_appointment_id":"T-77"})")),
         .timeout = 45s},
        {.name = "saleOrderUpdateAppointmentDate",
         .call = [](ApiService& a) {
             // Sends neither order lines nor an order_source, just the new time and the keys that
             // identify the order. Company, partner and order are numbers side by side in the
             // argument list; their distinct values 2, 8801 and 42 make a swapped pair show up in
             // the body.
             return a.saleOrderUpdateAppointmentDate(QStringLiteral("2025-03-08 11:00:00"), QStringLiteral("B01"), 2, seed::partnerId,
                                                     seed::saleOrderId);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_upsert/",
         .body = rpc(R"({"company_id":2,"id":42,"partner_id":8801,"qir_service_appointment_at":"2025-03-08 11:00:00","brc":"B01"})"),
         .timeout = 45s},
        {.name = "saleOrderUpdateAppointmentStatus without a branch code",
         .call = [](ApiService& a) {
             // std::nullopt removes the brc key here, whereas saleOrderUpsert sends null on the
             // same path. Sharing one parameter builder between the two would change one of these
             // bodies.
             return a.saleOrderUpdateAppointmentStatus(QStringLiteral("arrived"), std::nullopt, 2, seed::partnerId, seed::saleOrderId);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_upsert/",
         .body = rpc(R"({"company_id":2,"id":42,"partner_id":8801,"appointment_status":"arrived"})"),
         .timeout = 45s},
        {.name = "saleOrderConfirm",
         .call = [](ApiService& a) { return a.saleOrderConfirm(2, seed::saleOrderId); },
         .method = "POST",
         .path = "/m25_new/sale_order_confirm/",
         .body = rpc(R"({"company_id":2,"id":42})"),
         .timeout = 45s},
        {.name = "saleOrderPickingValidate",
         .call = [](ApiService& a) { return a.saleOrderPickingValidate(QStringLiteral("B01"), 2, seed::pickingId, seed::saleOrderId); },
         .method = "POST",
         .path = "/m25_new/sale_order_picking_validate/",
         .body = rpc(R"({"company_id":2,"picking_id":4201,"id":42,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "saleOrderShippingCarrierValidate with an empty branch code",
         .call = [](ApiService& a) { return a.saleOrderShippingCarrierValidate(QString(), 2, seed::partnerId, 8803); },
         .method = "POST",
         .path = "/m25_new/sale_order_shipping_carrier_validate/",
         .body = rpc(R"({"company_id":2,"partner_id":8801,"carrier_name":"УБ доторх хүргэлт","partner_shipping_id":8803})"),
         .timeout = 45s},
        {.name = "saleOrderShippingCarrierValidate with a branch code",
         .call = [](ApiService& a) { return a.saleOrderShippingCarrierValidate(QStringLiteral("B01"), 2, seed::partnerId, 8803); },
         .method = "POST",
         .path = "/m25_new/sale_order_shipping_carrier_validate/",
         .body = rpc(R"({"company_id":2,"partner_id":8801,"carrier_name":"УБ доторх хүргэлт","partner_shipping_id":8803,"brc":"B01"})"),
         .timeout = 45s},
    };
    // The two carrier calls pass no carrier name, yet carrier_name stands in both expected bodies,
    // because the facade supplies that text itself.
    runCases(cases);
}

// In these operations a branch code that is absent or empty leaves no key behind; none of the
// expected bodies has "brc":null.
TEST_F(ApiServiceErpTest, PricingDiscountAndGiftCardOperationsSendTheirOneRequest)
{
    // Where the lines come last, as in the pricing case, the text before kLinesText leaves the
    // parameter object open and the single closing brace after it ends the object. The two loyalty
    // lists ask for active entries with limit 200 and offset 0, values the caller does not pass,
    // so one call requests at most the first 200.
    const ApiCase cases[] = {
        {.name = "saleOrderPricingCompute without a branch code",
         .call = [](ApiService& a) { return a.saleOrderPricingCompute(std::nullopt, 2, haircutLines(), seed::partnerId); },
         .method = "POST",
         .path = "/m25_new/sale_order_pricing_compute/",
         .body = rpc(QStringLiteral(R"({"company_id":2,"partner_id":8801,"order_line":)") + kLinesText + QLatin1Char('}')),
         .timeout = 45s},
        {.name = "saleOrderDiscountApply with a reason",
         .call = [](ApiService& a) {
             // The integer 5000 reaches the body as 5000.0, as the amount is sent as a
             // floating-point number. The reason loses its outer blanks and follows brc; in the
             // next case a reason of blanks leaves no key. The mode is fixed_amount in both cases
             // without the caller naming it.
             return a.saleOrderDiscountApply(QStringLiteral("B01"), 2, QStringLiteral("  Байнгын үйлчлүүлэгч "), seed::saleOrderId, 5000);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_discount_apply/",
         .body = rpc(R"({"company_id":2,"id":42,"discount_mode":"fixed_amount","value":5000.0,"brc":"B01",)"
                     R"("discount_reason":"Байнгын үйлчлүүлэгч"})"),
         .timeout = 45s},
        {.name = "saleOrderDiscountApply with an empty branch code and a blank reason",
         .call = [](ApiService& a) { return a.saleOrderDiscountApply(QString(), 2, QStringLiteral("  "), seed::saleOrderId, 2500.5); },
         .method = "POST",
         .path = "/m25_new/sale_order_discount_apply/",
         .body = rpc(R"({"company_id":2,"id":42,"discount_mode":"fixed_amount","value":2500.5})"),
         .timeout = 45s},
        {.name = "saleOrderGiftCardPreview with a price list",
         .call = [](ApiService& a) {
             // The last argument is the price list, which is written after brc as pricelist_id.
             // The next case omits the argument and the key disappears.
             return a.saleOrderGiftCardPreview(QStringLiteral("B01"), 2, seed::giftCardCode, haircutLines(), seed::partnerId, 1);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_gift_card_preview/",
         .body = rpc(QStringLiteral(R"({"company_id":2,"partner_id":8801,"gift_card_code":"GC-5000-0001","order_line":)") + kLinesText
                     + QStringLiteral(R"(,"brc":"B01","pricelist_id":1})")),
         .timeout = 45s},
        {.name = "saleOrderGiftCardPreview without a branch code or price list",
         .call = [](ApiService& a) {
             // An empty list of lines is still sent, as []. Json::array() is needed for that,
             // since a default-constructed Json is null.
             return a.saleOrderGiftCardPreview(std::nullopt, 2, QStringLiteral("GC-0000"), Json::array(), seed::partnerId);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_gift_card_preview/",
         .body = rpc(R"({"company_id":2,"partner_id":8801,"gift_card_code":"GC-0000","order_line":[]})"),
         .timeout = 45s},
        {.name = "loyaltyGiftCardProgramsList",
         .call = [](ApiService& a) { return a.loyaltyGiftCardProgramsList(QStringLiteral("B01"), 2); },
         .method = "POST",
         .path = "/m25_new/loyalty_gift_card_programs_list/",
         .body = rpc(R"({"company_id":2,"active_only":true,"limit":200,"offset":0,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "loyaltyGiftCardsList without a branch code",
         .call = [](ApiService& a) { return a.loyaltyGiftCardsList(std::nullopt, 2, seed::giftCardProgramId); },
         .method = "POST",
         .path = "/m25_new/loyalty_gift_cards_list/",
         .body = rpc(R"({"company_id":2,"program_id":3,"active_only":true,"limit":200,"offset":0})"),
         .timeout = 45s},
    };
    runCases(cases);
}

// The long timeout of 130 s belongs to creating an invoice and registering a payment; the other
// operations here have 45 s.
TEST_F(ApiServiceErpTest, InvoiceRefundAndReceiptOperationsSendTheirOneRequest)
{
    // The invoice creation bodies are written out in full instead of through rpc(), because the
    // branch code stands in them twice: inside params and again beside "id".
    // saleOrderInvoiceCancel takes no branch code argument and reads the stored one, so its second
    // case empties the store to show the key vanish.
    const ApiCase cases[] = {
        {.name = "saleOrderCreateInvoice without a method or amounts",
         .call = [](ApiService& a) { return a.saleOrderCreateInvoice({.brc = QStringLiteral("B01"), .companyId = 2, .orderId = seed::saleOrderId}); },
         .method = "POST",
         .path = "/m25_new/sale_order_create_invoice/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"id":42,"post_invoice":true,"brc":"B01"},"id":1,"brc":"B01"})",
         .timeout = 130s},
        {.name = "saleOrderCreateInvoice of a fixed down payment without a branch code",
         .call = [](ApiService& a) {
             // The 20000 is given twice and sent twice, as amount and as fixed_amount, both
             // written 20000.0. With no branch code both places hold null. The case before it sets
             // neither a method nor amounts, and those three keys are then missing.
             return a.saleOrderCreateInvoice({.advancePaymentMethod = QStringLiteral("fixed"), .companyId = 2, .fixedAmount = 20000,
                                              .amount = 20000, .orderId = seed::saleOrderId});
         },
         .method = "POST",
         .path = "/m25_new/sale_order_create_invoice/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"id":42,"post_invoice":true,"brc":null,)"
                 R"("advance_payment_method":"fixed","amount":20000.0,"fixed_amount":20000.0},"id":1,"brc":null})",
         .timeout = 130s},
        {.name = "saleOrderInvoiceCancel with the stored branch code",
         .call = [](ApiService& a) { return a.saleOrderInvoiceCancel(2, seed::invoiceId); },
         .method = "POST",
         .path = "/m25_new/sale_order_invoice_cancel/",
         .body = rpc(R"({"company_id":2,"invoice_id":9001,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "saleOrderInvoiceCancel without a stored branch code",
         .call = [](ApiService& a) { return a.saleOrderInvoiceCancel(2, seed::invoiceId); },
         .method = "POST",
         .path = "/m25_new/sale_order_invoice_cancel/",
         .body = rpc(R"({"company_id":2,"invoice_id":9001})"),
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "odooInvoiceRegisterPayment",
         .call = [](ApiService& a) {
             // The payment date is the caller's own and is sent as given. The amount 85000 goes
             // out as 85000.0.
             return a.odooInvoiceRegisterPayment({.brc = QStringLiteral("B01"), .companyId = 2, .invoiceId = seed::invoiceId,
                                                  .memo = QStringLiteral("S00042 үлдэгдэл"), .paymentDate = QStringLiteral("2025-03-07"),
                                                  .amount = 85000});
         },
         .method = "POST",
         .path = "/m25_new/odoo_invoice_register_payment/",
         .body = rpc(R"({"company_id":2,"invoice_id":9001,"amount":85000.0,"payment_date":"2025-03-07","memo":"S00042 үлдэгдэл","brc":"B01"})"),
         .timeout = 130s},
        {.name = "odooInvoiceRegisterPayment of nothing with an empty branch code",
         .call = [](ApiService& a) {
             // A zero amount and an empty memo are still sent, as 0.0 and "", while the empty
             // branch code drops its key. Leaving out empty values in general would break this
             // body.
             return a.odooInvoiceRegisterPayment({.brc = QString(), .companyId = 2, .invoiceId = seed::invoiceId, .memo = QString(),
                                                  .paymentDate = QStringLiteral("2025-03-07"), .amount = 0});
         },
         .method = "POST",
         .path = "/m25_new/odoo_invoice_register_payment/",
         .body = rpc(R"({"company_id":2,"invoice_id":9001,"amount":0.0,"payment_date":"2025-03-07","memo":""})"),
         .timeout = 130s},
        {.name = "saleOrderRefundPreview",
         .call = [](ApiService& a) { return a.saleOrderRefundPreview(2, seed::saleOrderId); },
         .method = "POST",
         .path = "/m25_new/sale_order_refund_preview/",
         .body = rpc(R"({"company_id":2,"id":42})"),
         .timeout = 45s},
        {.name = "saleOrderRefundSubmit never sends the branch code",
         .call = [](ApiService& a) {
             // The reason is trimmed and the remark, which is blank, is left out; the next case
             // turns the two round. "confirm":true is added by the facade. This case does not
             // clear the stored branch code, so the body also shows that the stored one is not
             // used.
             return a.saleOrderRefundSubmit(2, QStringLiteral("  Үйлчилгээ цуцлагдсан "), QStringLiteral("   "), seed::saleOrderId);
         },
         .method = "POST",
         .path = "/m25_new/sale_order_refund_submit/",
         .body = rpc(R"({"company_id":2,"id":42,"confirm":true,"reason":"Үйлчилгээ цуцлагдсан"})"),
         .timeout = 45s},
        {.name = "saleOrderRefundSubmit with a remark and a blank reason",
         .call = [](ApiService& a) { return a.saleOrderRefundSubmit(2, QString(), QStringLiteral(" Бэлнээр буцаав"), seed::saleOrderId); },
         .method = "POST",
         .path = "/m25_new/sale_order_refund_submit/",
         .body = rpc(R"({"company_id":2,"id":42,"confirm":true,"remark":"Бэлнээр буцаав"})"),
         .timeout = 45s},
        {.name = "odooVatpsSend sends the payload flat",
         .call = [](ApiService& a) {
             // The caller's map is the whole body: no JSON-RPC envelope, no "hdr" and no branch
             // code. The empty customer_no stays in it as "".
             return a.odooVatpsSend(Json{{"bill_type", "1"}, {"amount", 85000.0}, {"sale_order_id", 42}, {"customer_no", ""}});
         },
         .method = "POST",
         .path = "/m25_new/odoo/vatps/send/",
         .body = R"({"bill_type":"1","amount":85000.0,"sale_order_id":42,"customer_no":""})",
         .timeout = 45s},
        {.name = "saleOrderCancel",
         .call = [](ApiService& a) { return a.saleOrderCancel(2, seed::saleOrderId); },
         .method = "POST",
         .path = "/m25_new/sale_order_cancel/",
         .body = rpc(R"({"company_id":2,"id":42})"),
         .timeout = 45s},
    };
    runCases(cases);
}

// These lists take the branch code from the stored settings, as the calls have no argument for it.
TEST_F(ApiServiceErpTest, GeographyListsSendTheirOneRequest)
{
    // Value(QString()) stores a code that is present but empty, which is not the same as
    // std::nullopt, where nothing is stored. The empty one must not go out as "brc":"". Both
    // operations ask for 500 entries from offset 0, and the state list puts country_id before the
    // limit.
    const ApiCase cases[] = {
        {.name = "odooGeoCountryList with the stored branch code",
         .call = [](ApiService& a) { return a.odooGeoCountryList(2); },
         .method = "POST",
         .path = "/m25_new/odoo/geo/country/list/",
         .body = rpc(R"({"company_id":2,"limit":500,"offset":0,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "odooGeoCountryList with an empty stored branch code",
         .call = [](ApiService& a) { return a.odooGeoCountryList(2); },
         .method = "POST",
         .path = "/m25_new/odoo/geo/country/list/",
         .body = rpc(R"({"company_id":2,"limit":500,"offset":0})"),
         .timeout = 45s,
         .storedBrc = Value(QString())},
        {.name = "odooGeoStateList",
         .call = [](ApiService& a) { return a.odooGeoStateList(2, 146); },
         .method = "POST",
         .path = "/m25_new/odoo/geo/state/list/",
         .body = rpc(R"({"company_id":2,"country_id":146,"limit":500,"offset":0,"brc":"B01"})"),
         .timeout = 45s},
    };
    runCases(cases);
}

// A reply has two levels of success: that of the envelope, in GenericResponse::success, and that
// of the ERP, in ret["success"]. A caller that looks at the first alone would take a refused order
// for a confirmed one.
TEST_F(ApiServiceErpTest, TheErpAnswersReachTheCallerUnchanged)
{
    const GenericResponse created = runTask(api->saleOrderCreateInvoice({.brc = QStringLiteral("B01"), .companyId = 2, .orderId = seed::saleOrderId}));
    // Has to stop the test on failure, because ret is const below and indexing it by a key that is
    // not there is undefined.
    ASSERT_TRUE(created.success) << created.body.toStdString();
    // The default is the opposite of the expected value, here and for the refusal below, so a
    // reply without the key fails the test instead of passing by accident.
    EXPECT_EQ(created.ret.value("success", false), true);
    // The seeded invoice is 9001, so the first one created is expected to be 9002. Comparing with
    // a whole array also checks that exactly one id came back.
    EXPECT_EQ(created.ret["invoice_ids"], Json::array({seed::invoiceId + 1}));

    // 999 is not the seeded order, whose id is 42.
    const GenericResponse refused = runTask(api->saleOrderConfirm(2, 999));
    EXPECT_TRUE(refused.success) << "the envelope succeeds; the ERP refusal is in ret";
    EXPECT_EQ(refused.ret.value("success", true), false);
    EXPECT_EQ(refused.ret.value("error_message_mn", ""), "Захиалга олдсонгүй");
}
