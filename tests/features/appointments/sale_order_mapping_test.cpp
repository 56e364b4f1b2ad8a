// The sale-order objects of the back-office read into appointment records: the tolerant
// value rules, the amounts and payment labels, the texts, and the line fields.
#include "features/appointments/data/sale_order_mapping.h"
#include "features/appointments/domain/appointment_records.h"
#include "utilities/format.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::SaleOrderMapping;
using Json = nlohmann::ordered_json;

namespace {

// Maps an order that the test expects to be readable. If it isn't, the failure is recorded with
// the order's JSON and a default record is returned, so the caller's checks run on instead of
// reading an empty optional.
AppointmentRecord mapped(const Json& order)
{
    const std::optional<AppointmentRecord> record = mapSaleOrder(order);
    EXPECT_TRUE(record) << order.dump();
    return record.value_or(AppointmentRecord{});
}

// Each invoice has id 1 and the name INV/1, so tests tell invoices apart by amounts and payment
// state alone. The default state not_paid matters: rows that expect "paid" with it show that the
// amounts outrank the state.
Json invoice(double total, double residual, const char* paymentState = "not_paid")
{
    return Json{{"id", 1}, {"name", "INV/1"}, {"amount_total", total}, {"amount_residual", residual}, {"payment_state", paymentState}};
}

} // namespace

TEST(SaleOrderValueRulesTest, ScalarsTakeTheirFallbackInsteadOfFailing)
{
    // The member defaults are the fallbacks 0, 0 and a dash. A row names a field when it expects
    // something else, so the rows for null, the text "null" and blanks check all three fallbacks.
    struct Case {
        const char* name;
        Json value;
        qint64 integer = 0;
        double number = 0;
        QString text = QStringLiteral("-");
    };
    // The integer rule looks at the JSON type as well as the value: 12 and the text " 12 " give
    // 12, but the real 12.0 gives 0 while still counting as the number 12. The text rule writes a
    // non-text value as compact JSON, hence "12.0" and the whole pair list.
    const Case cases[] = {
        {.name = "an integer", .value = 12, .integer = 12, .number = 12, .text = "12"},
        {.name = "a real is no integer", .value = 12.0, .integer = 0, .number = 12, .text = "12.0"},
        {.name = "an integer text", .value = " 12 ", .integer = 12, .number = 12, .text = "12"},
        {.name = "a pair list", .value = Json::array({12, "Бат"}), .integer = 0, .number = 0, .text = R"([12,"Бат"])"},
        {.name = "a number text", .value = "12.5", .integer = 0, .number = 12.5, .text = "12.5"},
        {.name = "null", .value = nullptr},
        {.name = "the text null", .value = "null"},
        {.name = "blanks", .value = "   "},
        {.name = "false", .value = false, .text = "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intValue(&c.value), c.integer);
        EXPECT_DOUBLE_EQ(numValue(&c.value), c.number);
        EXPECT_EQ(textValue(&c.value), c.text);
    }
    // The rules take a pointer, so null is valid input and yields the fallback. The text rule lets
    // the caller choose it, here "x" in place of the dash.
    EXPECT_EQ(intValue(nullptr), 0);
    EXPECT_EQ(textValue(nullptr, QStringLiteral("x")), QStringLiteral("x"));
    const Json falseFlag = false;
    EXPECT_EQ(optionalText(&falseFlag), std::nullopt) << "the optional text rule drops \"false\"";
    // The text "inf" must not become an infinity that would spread through sums and differences of
    // amounts, so the finite rule turns it into 0.
    const Json infinite = "inf";
    EXPECT_DOUBLE_EQ(finiteValue(&infinite), 0);
}

TEST(SaleOrderValueRulesTest, DatesReadWithABlankOrAZoneAndShowTheirOwnFields)
{
    const Json blank = "2024-05-07 10:30:00";
    // The late hour is deliberate: 23:30 UTC is already 8 May in a zone eight hours ahead, so a
    // conversion to local time would change the date and fail the check.
    const Json zoned = "2024-05-07T23:30:00Z";
    const Json odd = "07/05/2024";
    const Json empty = "";
    EXPECT_EQ(dateText(&blank), QStringLiteral("2024-05-07"));
    EXPECT_EQ(dateText(&zoned), QStringLiteral("2024-05-07")) << "UTC fields, no conversion";
    EXPECT_EQ(dateText(&odd), QStringLiteral("07/05/2024")) << "an unreadable date stays as sent";
    EXPECT_EQ(dateText(&empty), QStringLiteral("-"));
    // The same empty text has two readings: a dash where it is shown, and no value where a date
    // and time is needed for further work.
    EXPECT_EQ(dateTimeValue(&empty), std::nullopt);

    // Both keys are sent, so this also fixes the priority: the booking of 7 May wins over the
    // order date of 1 May, for the date and the time alike.
    const AppointmentRecord booked = mapped(Json{{"service_appointment_at", "2024-05-07 10:30:00"}, {"date_order", "2024-05-01 08:00:00"}});
    EXPECT_EQ(booked.date, QStringLiteral("2024-05-07"));
    EXPECT_EQ(booked.time, QStringLiteral("10:30"));
    // With no booking key at all, date and time both come from the order date.
    const AppointmentRecord ordered = mapped(Json{{"date_order", "2024-05-01 08:05:00"}});
    EXPECT_EQ(ordered.date + QLatin1Char(' ') + ordered.time, QStringLiteral("2024-05-01 08:05"));
    const AppointmentRecord none = mapped(Json::object());
    // The two dashes are one placeholder for the date and one for the time, joined together.
    EXPECT_EQ(none.date + none.time, QStringLiteral("--"));

    // A null under the first key counts as no value, so the search moves on to the second key.
    const AppointmentRecord second = mapped(Json{{"service_appointment_at", nullptr}, {"qir_service_appointment_at", "2024-05-08 09:00:00"}});
    EXPECT_EQ(second.date, QStringLiteral("2024-05-08")) << "the second key only when the first has no value";
    // An empty text differs from null here: it counts as present and stops the search, so 8 May is
    // never used. The shown date then falls to the order date, 1 May, while the booking field
    // stays empty.
    const AppointmentRecord emptyFirst = mapped(Json{{"service_appointment_at", ""},
                                                     {"qir_service_appointment_at", "2024-05-08 09:00:00"},
                                                     {"date_order", "2024-05-01 08:00:00"}});
    EXPECT_EQ(emptyFirst.serviceAppointmentAt, std::nullopt);
    EXPECT_EQ(emptyFirst.date, QStringLiteral("2024-05-01")) << "an empty first key gives no booking and no fallback";
}

TEST(SaleOrderMappingTest, PaidAmountStaysWithinZeroAndTheTotal)
{
    struct Case {
        double total;
        double remaining;
        double paid;
    };
    // Paid is the total less the remaining balance, held between 0 and the total: 100 - 120 gives
    // 0, 100 + 5 gives 100 and 100 - 40 gives 60. With a total of -10 the upper bound lies below
    // the lower one, and the result must still be 0 rather than 10 or -10.
    for (const Case& c : {Case{100, 120, 0}, Case{100, -5, 100}, Case{100, 40, 60}, Case{-10, -20, 0}}) {
        SCOPED_TRACE(testing::Message() << c.total << " less " << c.remaining);
        const AppointmentRecord record = mapped(Json{{"amount_total", c.total}, {"remaining_balance", c.remaining}});
        EXPECT_DOUBLE_EQ(record.paidAmountValue, c.paid);
        // The residual text is not held to that range: it shows the balance as sent, even -5 or
        // 120.
        EXPECT_EQ(record.residualAmount, Format::formatCurrency(c.remaining));
    }
    EXPECT_EQ(mapped(Json{{"amount_total", 1234.5}}).totalAmount, QStringLiteral("1,234.50₮"));
}

TEST(SaleOrderMappingTest, OrderPaymentLabelGoesByAmountsOrByTheInvoicesStates)
{
    // The invoices differ per row while the order sends no balance of its own, so the label has to
    // be worked out from the invoices.
    struct Case {
        const char* name;
        double total;
        Json invoices;
        QString label;
    };
    // With a positive total the summed residuals decide: 0.005 or 0.01 left of 100 is paid, 40
    // left is partial, all 100 left is unpaid. With a zero total the amounts say nothing, so the
    // payment states decide. For a mix of paid and in_payment the first invoice's state gives the
    // label, which is why the two orders of that pair have different results. Paid beside not_paid
    // is partial, and an unknown code is shown as it came.
    const Case cases[] = {
        {"no invoices", 100, Json::array(), PaymentLabel::unpaid},
        {"residuals of 0.005 against 100", 100, Json::array({invoice(60, 0.005), invoice(40, 0)}), PaymentLabel::paid},
        {"residuals of 40", 100, Json::array({invoice(60, 40), invoice(40, 0)}), PaymentLabel::partial},
        {"nothing paid", 100, Json::array({invoice(100, 100)}), PaymentLabel::unpaid},
        {"paid 99.99 of 100", 100, Json::array({invoice(100, 0.01)}), PaymentLabel::paid},
        {"zero total, in payment then paid", 0, Json::array({invoice(0, 0, "in_payment"), invoice(0, 0, "paid")}), PaymentLabel::inPayment},
        {"zero total, paid then in payment", 0, Json::array({invoice(0, 0, "paid"), invoice(0, 0, "in_payment")}), PaymentLabel::paid},
        {"zero total, paid and not paid", 0, Json::array({invoice(0, 0, "paid"), invoice(0, 0, "not_paid")}), PaymentLabel::partial},
        {"zero total, all not paid", 0, Json::array({invoice(0, 0, "not_paid")}), PaymentLabel::unpaid},
        {"zero total, a partial one", 0, Json::array({invoice(0, 0, "in_payment"), invoice(0, 0, "partial")}), PaymentLabel::partial},
        {"zero total, no codes", 0, Json::array({invoice(0, 0, "")}), PaymentLabel::unpaid},
        {"zero total, another code", 0, Json::array({invoice(0, 0, "reversed")}), QStringLiteral("reversed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapped(Json{{"amount_total", c.total}, {"invoices", c.invoices}}).paymentStatus, c.label);
    }
}

TEST(SaleOrderMappingTest, InvoicesGiveTheNameCodePaidAmountAndUntaxedResidual)
{
    // An order without any keys still maps: texts become a dash, the count is 0 and the payment
    // label is unpaid rather than empty.
    const AppointmentRecord none = mapped(Json::object());
    EXPECT_EQ(none.invoiceName, QStringLiteral("-"));
    EXPECT_EQ(none.invoiceCount, 0);
    EXPECT_EQ(none.paymentCode, QStringLiteral("-"));
    EXPECT_EQ(none.paymentStatus, PaymentLabel::unpaid);

    // Total 110, residual 55 and untaxed 100 are chosen so that half is open: the paid amount is
    // 110 - 55 = 55, and the untaxed residual is 100 * 55 / 110 = 50.
    Json first = invoice(110, 55);
    first["payment_code"] = "P77";
    first["amount_untaxed"] = 100.0;
    first["is_consolidated"] = true;
    // The count is sent as text to show that the tolerant integer rule applies inside invoices
    // too.
    first["linked_sale_order_count"] = "2";
    const AppointmentRecord three = mapped(Json{{"invoices", Json::array({first, invoice(1, 1), invoice(1, 1)})}});
    // The suffix counts the other invoices, so three invoices give the first name and "+2".
    EXPECT_EQ(three.invoiceName, QStringLiteral("INV/1 +2"));
    EXPECT_EQ(three.invoiceCount, 3);
    EXPECT_EQ(three.paymentCode, QStringLiteral("P77"));
    const InvoiceRecord& mappedFirst = three.invoices.first();
    EXPECT_EQ(mappedFirst.amountPaid, QStringLiteral("55.00₮"));
    EXPECT_EQ(mappedFirst.paymentStatus, PaymentLabel::partial);
    EXPECT_DOUBLE_EQ(mappedFirst.residualUntaxedEstimate, 50);
    EXPECT_TRUE(mappedFirst.isConsolidated);
    EXPECT_EQ(mappedFirst.linkedSaleOrderCount, 2);
    // The invoice sends no move type, so this is the default, which makes it an ordinary customer
    // invoice and not a refund.
    EXPECT_EQ(mappedFirst.moveType, QStringLiteral("out_invoice"));

    // An invoice that has an id but no name gets a fixed word. The dash is kept for an order that
    // has no invoices.
    EXPECT_EQ(mapped(Json{{"invoices", Json::array({Json{{"id", 4}}})}}).invoiceName, QStringLiteral("Invoice"));
    // A single invoice uses the same tolerance as the order label: 0.01 left of 100 still counts
    // as paid.
    EXPECT_EQ(mapInvoice(invoice(100, 0.01)).paymentStatus, PaymentLabel::paid);
    EXPECT_EQ(mapInvoice(invoice(100, 100)).paymentStatus, PaymentLabel::unpaid);
}

TEST(SaleOrderMappingTest, LabelsAndTheRestOfTheOrder)
{
    EXPECT_EQ(mapped(Json{{"state", "draft"}}).state, QStringLiteral("Ноорог"));
    EXPECT_EQ(mapped(Json{{"state", "sent"}}).state, QStringLiteral("Илгээсэн"));
    EXPECT_EQ(mapped(Json{{"state", "sale"}}).state, QStringLiteral("Баталгаажсан"));
    EXPECT_EQ(mapped(Json{{"state", "done"}}).state, QStringLiteral("Түгжигдсэн"));
    EXPECT_EQ(mapped(Json{{"state", "cancel"}}).state, QStringLiteral("Цуцлагдсан")) << "a refreshed order shows no English";
    // A state without a label is shown in capitals, so a new code stays visible instead of turning
    // into a dash.
    EXPECT_EQ(mapped(Json{{"state", "other"}}).state, QStringLiteral("OTHER"));
    EXPECT_EQ(mapped(Json::object()).state, QStringLiteral("-"));

    // One order collects the loose forms a value can take: an id as text, a blank phone beside a
    // filled mobile number, zero ids, a "false" sent as text and a negative net amount.
    const AppointmentRecord record = mapped(Json{{"id", 42},
                                                 {"partner_id", "12"},
                                                 {"partner_phone", " "},
                                                 {"partner_mobile", "99112233"},
                                                 {"partner_invoice", Json{{"name", "Номин ХХК"}, {"company_registry", "5123456"}}},
                                                 {"partner_invoice_id", 0},
                                                 {"carrier_id", 0},
                                                 {"ebarimt", Json{{"vatps_success", true}}},
                                                 {"appointment_status", "false"},
                                                 {"skip_appointment_financials", true},
                                                 {"posted_invoicing_net_amount", -3}});
    EXPECT_EQ(record.id, QStringLiteral("42"));
    EXPECT_EQ(record.partnerId, 12);
    // The phone holds just a blank, which counts as empty, so the mobile number takes its place.
    EXPECT_EQ(record.customerPhone, QStringLiteral("99112233"));
    EXPECT_EQ(record.paymentCustomerName, QStringLiteral("Номин ХХК"));
    EXPECT_EQ(record.paymentCustomerRegistry, QStringLiteral("5123456"));
    // An id of 0 means no record, so it becomes an empty optional. Keeping 0 would make callers
    // treat it as a real customer.
    EXPECT_EQ(record.paymentCustomerId, std::nullopt);
    EXPECT_EQ(record.carrierId, std::nullopt);
    EXPECT_TRUE(record.ebarimtSuccess);
    EXPECT_EQ(record.appointmentStatus, std::nullopt);
    EXPECT_TRUE(record.skipAppointmentFinancials);
    // A negative net amount is dropped rather than set to 0, so it reads the same as an amount
    // that was never sent.
    EXPECT_EQ(record.postedInvoicingNetAmount, std::nullopt);
    EXPECT_EQ(record.deliveryState, QStringLiteral("none"));
    // The real 12.0 is refused by the integer rule, so the partner id is 0 although the number
    // looks whole.
    EXPECT_EQ(mapped(Json{{"partner_id", 12.0}}).partnerId, 0);
}

TEST(SaleOrderMappingTest, LinesGiveTheirBarcodeTaxCodeTaxesAndCount)
{
    // The default barcode is the placeholder that a line gets when it has none. Rows without a
    // barcode of their own therefore check for the placeholder.
    struct Case {
        const char* name;
        Json line = Json::object();
        QString barcode = QStringLiteral("8901234567890");
        QString taxCode{};
    };
    // Order matters in these lookups. A dash under "barcode" ends the barcode search, so the
    // placeholder is used although product_barcode holds 865001. In a tax's code object a dash
    // under "value" is passed over instead, and "code" gives 7101. The text "x" in the tax list is
    // no object and is skipped without spoiling the line.
    const Case cases[] = {
        {.name = "no barcode key", .line = Json::object()},
        {.name = "own barcode", .line = Json{{"product_barcode", " 865001 "}}, .barcode = "865001"},
        {.name = "a dash decides", .line = Json{{"barcode", "-"}, {"product_barcode", "865001"}}},
        {.name = "from the product pair", .line = Json{{"product_id", Json::array({5, Json{{"barcode", "865005"}}})}}, .barcode = "865005"},
        {.name = "pair text is skipped", .line = Json{{"tax_product_code_id", "5,6"}}},
        {.name = "code object", .line = Json{{"tax_product_code_id", Json{{"code", "83150"}}}}, .taxCode = "83150"},
        {.name = "own code first", .line = Json{{"l10n_mn_tax_product_code", "8101"}, {"tax_product_code_id", "9"}}, .taxCode = "8101"},
        {.name = "code of a tax",
         .line = Json{{"taxes", Json::array({"x", Json{{"name", "НӨАТ"}, {"tax_product_code", Json{{"value", "-"}, {"code", "7101"}}}}})}},
         .taxCode = "7101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderLineRecord line = mapOrderLine(c.line);
        EXPECT_EQ(line.barcode, c.barcode);
        EXPECT_EQ(line.taxProductCode, c.taxCode);
    }

    // The tax_ids list mixes shapes: a pair gives its first element 3, the text "4" gives 4, and 0
    // and the empty list are dropped. The line total of 120 lies above the list price of 100, so
    // the discount would be -20 and is held at 0.
    const OrderLineRecord taxed = mapOrderLine(Json{{"taxes", Json::array({Json{{"name", "НӨАТ"}, {"amount", 10}, {"amount_type", "percent"}}})},
                                                    {"tax_ids", Json::array({Json::array({3, "НӨАТ"}), 0, "4", Json::array()})},
                                                    {"list_price", 100},
                                                    {"price_total", 120}});
    // Stops the test here if the taxes are absent, as the next check dereferences them.
    ASSERT_TRUE(taxed.taxes);
    EXPECT_EQ(*taxed.taxes, (QList<OrderLineTaxRecord>{{.name = "НӨАТ", .amount = 10, .amountType = "percent", .taxProductCode = ""}}));
    EXPECT_EQ(taxed.taxIds, (QList<qint64>{3, 4}));
    EXPECT_DOUBLE_EQ(taxed.discountAmount(), 0);
    EXPECT_EQ(taxed.name, QStringLiteral("Бараа"));
    // When every id is dropped the result is no value, not an empty list.
    EXPECT_EQ(mapOrderLine(Json{{"taxes", Json::array()}, {"tax_ids", Json::array({0})}}).taxIds, std::nullopt);

    // The first line has no product, no quantity and a total too small to matter, so it isn't
    // counted. The second counts for its -20 and the third for its product, which makes 2.
    const Json lines = Json::array({Json{{"product_id", 0}, {"product_uom_qty", 0}, {"price_total", 0.005}},
                                    Json{{"product_id", 0}, {"product_uom_qty", 0}, {"price_total", -20}}, Json{{"product_id", 5}}});
    EXPECT_EQ(mapped(Json{{"order_line", lines}}).lineCount, 2) << "only lines that carry something count";
    // A count sent by the order wins over the one taken from its lines.
    EXPECT_EQ(mapped(Json{{"order_line", lines}, {"order_line_count", 7}}).lineCount, 7);
}

TEST(SaleOrderMappingTest, AnElementThatIsNoObjectMakesTheOrderUnreadable)
{
    for (const char* key : {"invoices", "order_line", "pickings"}) {
        SCOPED_TRACE(key);
        // One bad element rejects the whole order, even beside a valid object. Dropping it
        // silently would leave an order with wrong totals or line counts.
        EXPECT_FALSE(mapSaleOrder(Json{{key, Json::array({Json::object(), 3})}}));
        EXPECT_TRUE(mapSaleOrder(Json{{key, "not a list"}})) << "a key that holds no list gives an empty list";
    }
}

TEST(AppointmentRecordTest, DerivedGettersDecideOnTheOrdersOwnFields)
{
    // One record is changed step by step, so later checks inherit earlier settings. Moving a block
    // can change what it proves.
    AppointmentRecord order;
    order.paymentCustomerName = QStringLiteral("  ");
    EXPECT_FALSE(order.hasPaymentCustomer());
    order.paymentCustomerName = QStringLiteral("Номин");
    EXPECT_TRUE(order.hasPaymentCustomer()) << "a name alone is enough";

    order.rawState = QStringLiteral("cancel");
    order.partnerId = 5;
    // The partner is set, so the cancelled state alone hides the section; the same order in state
    // "sale" shows it.
    EXPECT_FALSE(order.shouldDisplayOrderLinesSection());
    order.rawState = QStringLiteral("sale");
    EXPECT_TRUE(order.shouldDisplayOrderLinesSection());
    order.partnerId = 0;
    EXPECT_FALSE(order.canAddUnsavedOrderLines());

    // Done and draft pickings are passed over, and the assigned one is taken ahead of the waiting
    // one.
    order.pickings = {{.id = 1, .state = "done"}, {.id = 2, .state = "draft"}, {.id = 3, .state = "assigned"}, {.id = 4, .state = "waiting"}};
    ASSERT_TRUE(order.validatablePicking());
    EXPECT_EQ(order.validatablePicking()->id, 3);

    // The status is compared without regard to capitals or surrounding blanks.
    order.appointmentStatus = QStringLiteral(" Completed ");
    EXPECT_TRUE(order.isAppointmentServiceCompleted());
    order.appointmentStatus = std::nullopt;
    EXPECT_FALSE(order.isAppointmentServiceCompleted());

    order.totalAmountValue = 100;
    // The cancelled invoice of 100 must not count: 100 - 30 leaves 70. Counting it would leave
    // nothing to invoice.
    order.invoices = {{.state = "cancel", .amountTotalValue = 100}, {.state = "posted", .amountTotalValue = 30}};
    EXPECT_DOUBLE_EQ(order.uninvoicedAmountValue(), 70);
    // The posted invoices now add up to 120 against a total of 100, so the raw difference would be
    // -20.
    order.invoices.append({.state = "posted", .amountTotalValue = 90});
    EXPECT_DOUBLE_EQ(order.uninvoicedAmountValue(), 0) << "never below 0";

    // By now the order is invoiced beyond its total and has no partner, yet an invoice can still
    // be created in these three states. Neither condition blocks it.
    order.lineCount = 1;
    for (const char* state : {"draft", "sent", "sale"}) {
        order.rawState = QString::fromLatin1(state);
        EXPECT_TRUE(order.canCreateInvoice()) << state;
    }
    order.rawState = QStringLiteral("cancel");
    EXPECT_FALSE(order.canCreateInvoice());

    // Zero parses as a number but is no valid order id, so it gives no value.
    order.id = QStringLiteral("0");
    EXPECT_EQ(order.parsedOrderId(), std::nullopt);
    order.id = QStringLiteral("12");
    EXPECT_EQ(order.parsedOrderId(), 12);

    EXPECT_TRUE(OrderRefundInvoiceUtils::isRefundInvoice({.moveType = " out_refund "}));
    EXPECT_EQ(AppointmentListLoadException{.message = "x"}.toString(), QStringLiteral("AppointmentListLoadException: x"));
}

TEST(AppointmentRecordTest, LocalPaymentStatusComparesWithinACent)
{
    struct Case {
        double total;
        double paid;
        double residual;
        QString label;
    };
    // The residual is compared with 0 and with the total, each within a cent. A residual of 100
    // out of 100 is unpaid even beside a paid amount of 40, and 0.01 paid is too little to be
    // partial. A residual of exactly 0.01 is partial here, whereas the label worked out from the
    // invoices calls it paid.
    const Case cases[] = {{100, 99.995, 0.005, PaymentLabel::paid}, {0, 0, 0, PaymentLabel::paid},   {100, 50, 50, PaymentLabel::partial},
                          {100, 0.01, 99.99, PaymentLabel::unpaid}, {100, 40, 100, PaymentLabel::unpaid}, {100, 99.99, 0.01, PaymentLabel::partial}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paid << " of " << c.total);
        // The outer parentheses are needed: without them the macro would split its arguments at
        // the commas inside the braces.
        EXPECT_EQ((AppointmentRecord{.totalAmountValue = c.total, .paidAmountValue = c.paid, .residualAmountValue = c.residual}.localPaymentStatus()),
                  c.label);
    }
}
