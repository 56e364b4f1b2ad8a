// The e-receipt payload of an appointment order: the line split of VAT and city tax, the
// receipt amounts (reward lines, the synthetic line, credit notes, a split's override) and
// the payment parts, built without a back-office.
#include "features/appointments/domain/vatps_payload.h"

#include <gtest/gtest.h>

#include <string>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

// The type is "percent" because the rate counts just for that type; the split test builds its
// fixed-amount tax by hand.
OrderLineTaxRecord tax(const char* name, double rate)
{
    return OrderLineTaxRecord{.name = QString::fromUtf8(name), .amount = rate, .amountType = QStringLiteral("percent")};
}

/// A line of `total` with tax, untaxed 10/11 of it.
OrderLineRecord line(const char* name, double total, double quantity = 1)
{
    // The quantity must not be 0, since the unit price is the total divided by it. The subtotal
    // equals the total, so a test that needs tax sets the subtotal and the tax itself.
    OrderLineRecord l;
    l.name = QString::fromUtf8(name);
    l.quantity = quantity;
    l.priceUnit = total / quantity;
    l.priceTotal = total;
    l.priceSubtotal = total;
    // An empty list says that the line has no taxes, which is different from an optional that
    // holds no list.
    l.taxes = QList<OrderLineTaxRecord>{};
    l.taxProductCode = QStringLiteral("83150");
    return l;
}

AppointmentRecord orderOf(QList<OrderLineRecord> lines)
{
    AppointmentRecord order;
    order.id = QStringLiteral("42");
    order.partnerId = 7;
    order.orderNo = QStringLiteral("S00042");
    // A fixed local time, so the payload's date text is the same on every run and in every time
    // zone.
    order.orderedAt = DateTime::local(2025, 3, 7, 15, 4, 5);
    order.orderLines = std::move(lines);
    return order;
}

Json payloadOf(const AppointmentRecord& order, VatpsReceiptRequest request = {})
{
    // A test that expects no payload calls the builder directly, because this helper records a
    // failure when none comes back.
    const std::optional<Json> payload = buildVatpsPayload(order, request, VatpsTerminal{});
    EXPECT_TRUE(payload.has_value());
    return payload.value_or(Json::object());
}

} // namespace

TEST(VatpsLineSplit, SplitsByTheLinesTaxesAndFallsBackToTheDefaultRates)
{
    // Each row gives the line's taxes and amounts and the expected pair, VAT first and city tax
    // second.
    struct Case {
        const char* name;
        QList<OrderLineTaxRecord> taxes{};
        QList<qint64> taxIds{};
        double priceTax = 0;
        double priceTotal = 0;
        VatpsLineTaxes expected{};
    };
    // A total of 112 with 12 of tax leaves 100 untaxed, so 10% and 2% give 10 and 2. With one
    // named tax the whole amount goes to it, without using the rate. The fixed 5 is not a
    // percentage, so the default rate stands in and gives 10 again. The last two rows cover
    // rounding, 3.333 to 3.33, and a line with nothing to split.
    const Case cases[] = {
        {"both named taxes at their rates", {tax("НӨАТ 10%", 10), tax("НХАТ 2%", 2)}, {1, 2}, 12, 112, {10.0, 2.0}},
        {"VAT only takes the whole tax amount", {tax("НӨАТ", 10)}, {1}, 10.18, 112, {10.18, 0.0}},
        {"city tax only takes the whole tax amount", {tax("НХАТ", 2)}, {2}, 2.2, 112, {0.0, 2.2}},
        {"unnamed taxes with two ids split by the default rates", {tax("Tax A", 0), tax("Tax B", 0)}, {1, 2}, 12, 112, {10.0, 2.0}},
        {"a named tax without a percent rate takes the default rate",
         {OrderLineTaxRecord{.name = QStringLiteral("НӨАТ"), .amount = 5, .amountType = QStringLiteral("fixed")}, tax("НХАТ", 2)},
         {1, 2}, 12, 112, {10.0, 2.0}},
        {"no taxes at all: the tax amount is VAT", {}, {}, 3.333, 36.66, {3.33, 0.0}},
        {"two ids without a tax amount are not split", {}, {1, 2}, 0, 100, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderLineRecord l = line("Үйлчилгээ", c.priceTotal);
        l.taxes = c.taxes;
        l.taxIds = c.taxIds;
        l.priceTax = c.priceTax;
        EXPECT_EQ(splitVatpsLineNuatAndNhat(l, 2, 10), c.expected);
    }
}

TEST(VatpsPayload, HasItsKeysAndItsLinesKeysInTheBackOfficesOrder)
{
    const Json payload = payloadOf(orderOf({line("Үс засалт", 100)}));
    // The JSON type keeps the order in which keys were inserted, so this compares both the set of
    // keys and their sequence. A key added or moved in the builder has to be changed here as well.
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items())
        keys.push_back(key);
    const std::vector<std::string> expected{"company_id", "sale_order_id", "partner_id", "brc", "description", "datetime",
                                            "total", "total_no_tax", "total_vat", "total_capital_tax", "cash_paid", "card_paid",
                                            "loan_paid", "change", "vatps_bill_type", "vatps_customer_no", "vatps_tax_type",
                                            "db_ref_no", "terminal_name", "send_to_gate", "is_internal_expense", "payment_lines",
                                            "lines", "bonus_paid"};
    EXPECT_EQ(keys, expected);
    std::vector<std::string> lineKeys;
    // The first line stands for the rest, and its keys are held to a fixed order in the same way.
    for (const auto& [key, value] : payload["lines"][0].items())
        lineKeys.push_back(key);
    const std::vector<std::string> expectedLine{"name", "barcode", "barcode_type", "quantity", "unit_price", "vat", "capital_tax",
                                                "total_price", "classification_code", "tax_product_code", "stock_qr"};
    EXPECT_EQ(lineKeys, expectedLine);
    EXPECT_EQ(payload["description"], "E-barimt S00042");
    EXPECT_EQ(payload["datetime"], "2025-03-07 15:04:05");
    EXPECT_EQ(payload["terminal_name"], "POS01");
    EXPECT_EQ(payload["lines"][0]["classification_code"], "83150") << "a built line carries its code as classification";
    EXPECT_EQ(payload["lines"][0]["tax_product_code"], "");
}

TEST(VatpsPayload, PersonAndOrganisationReceipts)
{
    const AppointmentRecord order = orderOf({line("Үс засалт", 100)});
    // The number is passed on purpose, to show that the choice of a person outranks it.
    const Json person = payloadOf(order, {.customer = VatpsCustomer::person, .vatpsCustomerNo = QStringLiteral("1234567")});
    EXPECT_EQ(person["vatps_bill_type"], 1);
    EXPECT_EQ(person["vatps_customer_no"], "") << "a person receipt never carries a number";
    const Json organisation = payloadOf(order, {.customer = VatpsCustomer::organisation, .vatpsCustomerNo = QStringLiteral(" 1234567 ")});
    EXPECT_EQ(organisation["vatps_bill_type"], 3);
    EXPECT_EQ(organisation["vatps_customer_no"], "1234567");
    AppointmentRecord unparsed = order;
    // The id is no number, so the payload carries 0 and is still built rather than refused.
    unparsed.id = QStringLiteral("x42");
    EXPECT_EQ(payloadOf(unparsed)["sale_order_id"], 0);
}

TEST(VatpsPayload, AmountsAndPaymentParts)
{
    // The reward program type marks this line as a gift card; the discount below has none and
    // therefore counts as bonus.
    OrderLineRecord gift = line("Бэлгийн карт", -20);
    gift.rewardProgramType = QStringLiteral("gift_card");
    const OrderLineRecord discount = line("Хөнгөлөлт", -10);

    {
        SCOPED_TRACE("reward lines: gift cards are card, the others bonus");
        // The negative lines are payments, not goods: of the 100, 20 goes to card and 10 to bonus,
        // which leaves 70 in cash. That is also why one line is sent and the total stays 100.
        const Json p = payloadOf(orderOf({line("Үс засалт", 100), gift, discount}));
        EXPECT_EQ(p["total"], 100.0);
        EXPECT_EQ(p["card_paid"], 20.0);
        EXPECT_EQ(p["bonus_paid"], 10.0);
        EXPECT_EQ(p["cash_paid"], 70.0);
        EXPECT_EQ(p["lines"].size(), 1u);
    }
    {
        SCOPED_TRACE("a line named gift card counts as one");
        // There is no program type here, so the name has to decide, in spite of its blanks,
        // capitals and trailing number.
        OrderLineRecord named = line(" Gift Card 5000 ", -20);
        const Json p = payloadOf(orderOf({line("Үс засалт", 100), named}));
        EXPECT_EQ(p["card_paid"], 20.0);
        EXPECT_EQ(p["bonus_paid"], 0.0);
    }
    {
        SCOPED_TRACE("a split's override scales everything; no bonus, no card");
        OrderLineRecord a = line("Будалт", 90, 3);
        a.priceSubtotal = 80;
        a.priceTax = 10;
        OrderLineRecord b = line("Засалт", 30);
        b.priceSubtotal = 26;
        b.priceTax = 4;
        // The positive lines total 120, so the override of 30 scales by 0.25: untaxed 106 becomes
        // 26.5 and tax 14 becomes 3.5. The gift card is in the order to show that a split ignores
        // it.
        const Json p = payloadOf(orderOf({a, b, gift}), {.totalOverride = 30.0});
        EXPECT_EQ(p["total"], 30.0);
        EXPECT_EQ(p["total_no_tax"], 26.5);
        EXPECT_EQ(p["total_vat"], 3.5);
        EXPECT_EQ(p["lines"][0]["total_price"], 22.5);
        // The untaxed 80 over 3 pieces rounds to 26.67 before scaling, and a quarter of that
        // rounds to 6.67. The quantity is left as it is.
        EXPECT_EQ(p["lines"][0]["unit_price"], 6.67) << "the rounded 26.67, scaled";
        EXPECT_EQ(p["lines"][0]["quantity"], 3.0);
        EXPECT_EQ(p["lines"][1]["total_price"], 7.5);
        EXPECT_EQ(p["bonus_paid"], 0.0);
        EXPECT_EQ(p["card_paid"], 0.0);
        EXPECT_EQ(p["cash_paid"], 30.0);
    }
    {
        SCOPED_TRACE("only free lines: one synthetic line over the posted net amount");
        // No line has a positive total, so there is nothing to list. The posted net amount
        // supplies the receipt instead, and the order's tax amount supplies its VAT.
        AppointmentRecord order = orderOf({line("Үнэгүй үйлчилгээ", 0), discount});
        order.postedInvoicingNetAmount = 50;
        order.taxAmountValue = 4.5454;
        const Json p = payloadOf(order);
        ASSERT_EQ(p["lines"].size(), 1u);
        const Json& l = p["lines"][0];
        EXPECT_EQ(l["name"], "Үйлчилгээ");
        EXPECT_EQ(l["barcode"], "8901234567890");
        EXPECT_EQ(l["quantity"], 1);
        // 50 - 4.5454 = 45.4546, rounded to 45.45. With the VAT of 4.55 it adds up to the total of
        // 50 again.
        EXPECT_EQ(l["unit_price"], 45.45);
        EXPECT_EQ(l["vat"], 4.55);
        EXPECT_EQ(l["total_price"], 50.0);
        EXPECT_EQ(l["classification_code"], "");
        EXPECT_EQ(l["tax_product_code"], "83150");
        EXPECT_EQ(p["total"], 50.0);
        EXPECT_EQ(p["card_paid"], 0.0);
        // Cash covers the whole 50: the bonus of 10 is reported beside it and not taken off.
        EXPECT_EQ(p["cash_paid"], 50.0);
        EXPECT_EQ(p["bonus_paid"], 10.0) << "the discount lines still count as bonus";
    }
    {
        SCOPED_TRACE("nothing positive and no posted net amount: nothing to send");
        // Both a free line and an empty order give no value, so a caller has to check the result
        // before sending.
        EXPECT_FALSE(buildVatpsPayload(orderOf({line("Үнэгүй", 0)}), {}, VatpsTerminal{}).has_value());
        EXPECT_FALSE(buildVatpsPayload(orderOf({}), {}, VatpsTerminal{}).has_value());
    }
    {
        SCOPED_TRACE("a credit note without an untaxed amount comes off at VAT 10");
        OrderLineRecord a = line("Будалт", 60);
        a.priceSubtotal = 54.55;
        a.priceTax = 5.45;
        OrderLineRecord b = line("Засалт", 40);
        b.priceSubtotal = 36.36;
        b.priceTax = 3.64;
        AppointmentRecord order = orderOf({a, b});
        InvoiceRecord credit;
        // Blanks and capitals in the type must not hide a credit note, or the receipt would cover
        // the full 100.
        credit.moveType = QStringLiteral(" OUT_REFUND ");
        credit.amountTotalValue = 40;
        // With 0 as the untaxed amount, it is worked out from the total: 40 / 1.1 = 36.36.
        credit.amountUntaxedValue = 0;
        InvoiceRecord invoice;
        invoice.amountTotalValue = 100;
        order.invoices = {invoice, credit};
        const Json p = payloadOf(order);
        // The credit note's 40 comes off the lines' 100. The ordinary invoice changes nothing.
        EXPECT_EQ(p["total"], 60.0);
        EXPECT_EQ(p["total_no_tax"], 54.55) << "90.91 - 40 / 1.1";
        // VAT is what remains of the reduced total: 60 - 54.55 = 5.45.
        EXPECT_EQ(p["total_vat"], 5.45);
        // The lines shrink by 60 / 100, so 60 becomes 36 and 40 becomes 24, which together match
        // the receipt total.
        EXPECT_EQ(p["lines"][0]["total_price"], 36.0) << "each line by its share of the positive totals";
        EXPECT_EQ(p["lines"][1]["total_price"], 24.0);
        EXPECT_EQ(p["lines"][0]["classification_code"], "");
        EXPECT_EQ(p["lines"][0]["tax_product_code"], "83150") << "a rebuilt line carries its code as tax product code";
    }
}

TEST(VatpsPayload, TheTaxProductCodeNeedsNoCatalogueForThePlaceholderBarcode)
{
    OrderLineRecord l = line("Үйлчилгээ", 100);
    // A code of blanks counts as none. Together with the placeholder barcode, the line offers
    // nothing to look a code up by.
    l.taxProductCode = QStringLiteral("  ");
    l.barcode = QStringLiteral("8901234567890");
    const Json p = payloadOf(orderOf({l}));
    // The payload is still built, with an empty classification code and not the blanks from the
    // line.
    EXPECT_EQ(p["lines"][0]["classification_code"], "");
}
