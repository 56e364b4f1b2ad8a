/*
 * Turns one sale-order JSON object into an AppointmentRecord with its invoices, order lines and
 * pickings. mapSaleOrder first checks those three lists, then fills the record field by field;
 * scalars go through tolerant readers such as textValue, intValue and numValue, so bad data gives
 * a fallback instead of a failure. Order amounts are kept twice, as a number for later checks and
 * as formatted text for display. Payment labels are worked out from amounts where possible and
 * from state codes otherwise. Nothing is remembered between calls.
 */
#include "features/appointments/data/sale_order_mapping.h"

#include "features/appointments/data/sale_order_json.h"
#include "features/appointments/domain/amount_checks.h"
#include "utilities/format.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zarv::SaleOrderMapping {

namespace {

using SaleOrderJson::member;

// Treats an absent key and a JSON null alike, so callers test the pointer once and may then
// dereference it.
bool hasValue(const Json* value)
{
    return value && !value->is_null();
}

/// The value's text form: a text as it is, numbers and flags as written, null empty, lists
/// and objects as JSON.
QString textForm(const Json& value)
{
    // A text is taken out raw; dump() further down would put it in quotes and escape it.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Integers are written through qint64, so a long id does not lose digits in a double.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_float())
        return QString::fromStdString(value.dump());
    // Lists and objects become compact JSON text, which the number readers cannot parse and so
    // turn into 0.
    return QString::fromStdString(value.dump());
}

/// A trimmed text that is neither empty nor "null".
bool usable(const QString& trimmed)
{
    // The comparison is case-sensitive: "Null" passes as a real text.
    return !trimmed.isEmpty() && trimmed != QLatin1String("null");
}

// Tries the keys in the order given and returns the first usable text, trimmed. An absent, null,
// blank or "null" value is passed over and does not end the search. "-" does count as a text here,
// so a caller for whom it means nothing has to test for it.
QString firstNonEmpty(const Json& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    for (const char* key : keys)
        if (const Json* value = member(object, key); hasValue(value))
            if (const QString text = textForm(*value).trimmed(); usable(text))
                return text;
    return fallback;
}

QString money(double value)
{
    return Format::formatCurrency(value);
}

/// Paid = total − residual, kept within 0 and the total (a negative total counts as 0).
double paidWithin(double total, double residual)
{
    // std::clamp needs a lower bound that is not above the upper one, so a negative total is
    // raised to 0 first. Total 100 with residual 30 gives 70; residual 120 gives -20, clamped to
    // 0; residual -10 gives 110, clamped to 100.
    const double upper = std::max(total, 0.0);
    return std::clamp(total - residual, 0.0, upper);
}

// Reads a code that comes either as a plain value or wrapped in an object. In an object the keys
// are tried in order and "-" is passed over: {"value": "-", "code": "A1"} gives "A1".
QString codeText(const Json* value)
{
    if (!hasValue(value))
        return {};
    if (value->is_object()) {
        for (const char* key : {"value", "code", "name"})
            if (const Json* entry = member(*value, key); hasValue(entry)) {
                const QString text = textForm(*entry).trimmed();
                if (usable(text) && text != QLatin1String("-"))
                    return text;
            }
    }
    // Reached by plain values and lists, and by an object in which none of the three keys gave a
    // code; lists and objects come back as their JSON text. A plain "-" is kept here.
    const QString text = textForm(*value).trimmed();
    return text == QLatin1String("null") ? QString() : text;
}

// Judges an invoice by its amounts alone, not by its state code. Total 100 with residual 40 leaves
// 60 paid, so it is partial; with residual 100 nothing is paid, so it is unpaid.
QString invoicePaymentLabel(double residual, double total)
{
    residual = std::max(residual, 0.0);
    total = std::max(total, 0.0);
    // Tested first, so an invoice over 0 with nothing owed counts as paid, not as unpaid.
    if (AmountCheck::notAbove(residual, kAppointmentAmountTolerance))
        return PaymentLabel::paid;
    const double paid = paidWithin(total, residual);
    if (AmountCheck::above(paid, kAppointmentAmountTolerance))
        return AmountCheck::notAbove(total - paid, kAppointmentAmountTolerance) ? PaymentLabel::paid : PaymentLabel::partial;
    return PaymentLabel::unpaid;
}

// Labels an order from its invoices taken together. With a positive order total, what the invoices
// have collected is compared with that total; otherwise their payment_state codes decide.
QString orderPaymentLabel(const Json& invoices, double total)
{
    if (invoices.empty())
        return PaymentLabel::unpaid;
    if (total > 0) {
        // The measure is the order's total, not the sum of the invoices: an order of 100 with one
        // fully paid invoice of 40 has paid 40 and lacks 60, so it is partial.
        double paid = 0;
        for (const Json& invoice : invoices)
            paid += numValue(member(invoice, "amount_total")) - numValue(member(invoice, "amount_residual"));
        if (AmountCheck::notAbove(paid, kAppointmentAmountTolerance))
            return PaymentLabel::unpaid;
        return AmountCheck::notAbove(total - paid, kAppointmentAmountTolerance) ? PaymentLabel::paid : PaymentLabel::partial;
    }
    // Reached when the order total is zero or negative, or could not be read. Invoices without a
    // code are left out and do not affect the label.
    QStringList codes;
    for (const Json& invoice : invoices)
        if (const QString code = textValue(member(invoice, "payment_state"), QString()); !code.isEmpty())
            codes.append(code);
    if (codes.isEmpty())
        return PaymentLabel::unpaid;
    // std::all_of is true for an empty list, which is why the case without codes is answered
    // above.
    const auto all = [&codes](QLatin1StringView code) {
        return std::all_of(codes.begin(), codes.end(), [code](const QString& c) { return c == code; });
    };
    if (all(QLatin1StringView("paid")))
        return PaymentLabel::paid;
    if (all(QLatin1StringView("not_paid")))
        return PaymentLabel::unpaid;
    if (codes.contains(QLatin1String("partial")))
        return PaymentLabel::partial;
    // A mix that no rule here covers, such as "paid" with "in_payment", takes the label of the
    // first code found.
    if (codes.contains(QLatin1String("paid")) && codes.contains(QLatin1String("not_paid")))
        return PaymentLabel::partial;
    return paymentStateLabel(codes.first());
}

// Gives none instead of an empty list, so "no usable taxes" has a single form. An element that is
// not an object is skipped; unlike in the order's own lists, it does not make the order
// unreadable.
std::optional<QList<OrderLineTaxRecord>> lineTaxes(const Json& line)
{
    const Json* taxes = member(line, "taxes");
    if (!taxes || !taxes->is_array() || taxes->empty())
        return std::nullopt;
    QList<OrderLineTaxRecord> records;
    for (const Json& tax : *taxes) {
        if (!tax.is_object())
            continue;
        records.append(OrderLineTaxRecord{.name = textValue(member(tax, "name"), QString()),
                                          .amount = finiteValue(member(tax, "amount")),
                                          .amountType = textValue(member(tax, "amount_type"), QString()),
                                          .taxProductCode = codeText(member(tax, "tax_product_code"))});
    }
    if (records.isEmpty())
        return std::nullopt;
    return records;
}

// The line's own barcode keys go before those of the product, which are read only when product_id
// is a list whose second element is an object. "-" counts as no barcode in both places.
QString lineBarcode(const Json& line)
{
    const QString own = firstNonEmpty(line, {"barcode", "product_barcode", "product_barcode_gs1"}, QString());
    if (!own.isEmpty() && own != QLatin1String("-"))
        return own;
    // The size is tested before the index, because operator[] on a const JSON list does not check
    // its bounds.
    if (const Json* product = member(line, "product_id"); product && product->is_array() && product->size() > 1
                                                           && (*product)[1].is_object()) {
        const QString nested = firstNonEmpty((*product)[1], {"barcode", "product_barcode"}, QString());
        if (!nested.isEmpty() && nested != QLatin1String("-"))
            return nested;
    }
    return QStringLiteral("8901234567890");
}

// Takes plain ids as well as lists that begin with an id: [3, [5, "A"], 0, "x"] gives 3 and 5.
// Whatever does not read as a positive integer is dropped, and none is returned when nothing is
// left.
std::optional<QList<qint64>> lineTaxIds(const Json& line)
{
    const Json* ids = member(line, "tax_ids");
    if (!ids || !ids->is_array() || ids->empty())
        return std::nullopt;
    QList<qint64> kept;
    for (const Json& element : *ids) {
        // An empty list is passed on whole and reads as 0, so its first element is not touched.
        const Json* value = element.is_array() && !element.empty() ? &element[0] : &element;
        if (const qint64 id = intValue(value); id > 0)
            kept.append(id);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}

// The line's own code keys come first, then the id field, then the first tax that carries a code.
// `taxes` is expected to be what lineTaxes gave for the same line.
QString lineTaxProductCode(const Json& line, const std::optional<QList<OrderLineTaxRecord>>& taxes)
{
    for (const char* key : {"tax_product_code", "l10n_mn_tax_product_code", "tax_product_code_display"})
        if (const QString code = codeText(member(line, key)); !code.isEmpty())
            return code;
    // A comma shows that codeText handed back the JSON text of a list such as [5,"Name"]. That is
    // not a code, so the search goes on to the taxes.
    if (const QString code = codeText(member(line, "tax_product_code_id")); !code.isEmpty() && !code.contains(QLatin1Char(',')))
        return code;
    if (taxes)
        for (const OrderLineTaxRecord& tax : *taxes)
            if (!tax.taxProductCode.isEmpty())
                return tax.taxProductCode;
    return {};
}

/// The list under `key` when every element is an object; an empty list when the key holds
/// no list; null when an element is not an object. Points into `order` (not a copy: a page
/// of orders holds a thousand lines and invoices).
const Json* objectList(const Json& order, const char* key)
{
    // Static, so the pointer returned for an absent list stays valid after the call and callers
    // can loop over it like any other list.
    static const Json empty = Json::array();
    const Json* list = member(order, key);
    if (!list || !list->is_array())
        return &empty;
    for (const Json& element : *list)
        if (!element.is_object())
            return nullptr;
    return list;
}

QString twoDigits(int value)
{
    // Width 2, base 10 and "0" as filler: 7 becomes "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A moment that came with its zone is shown on the till's clock, as the cashier booked it.
QString dateOf(const DateTime& value)
{
    const DateTime::Parts p = value.toLocal().parts();
    // The arg() with two texts fills %2 and %3 in one step, so month 3 and day 5 end as "-03-05".
    return QStringLiteral("%1-%2-%3").arg(p.year).arg(twoDigits(p.month), twoDigits(p.day));
}

QString timeOf(const DateTime& value)
{
    const DateTime::Parts p = value.toLocal().parts();
    return twoDigits(p.hour) + QLatin1Char(':') + twoDigits(p.minute);
}

} // namespace

// The flag false reads as the text "false" here, whereas optionalText takes it as no value.
QString textValue(const Json* value, const QString& fallback)
{
    if (!hasValue(value))
        return fallback;
    const QString text = textForm(*value).trimmed();
    return usable(text) ? text : fallback;
}

std::optional<QString> optionalText(const Json* value)
{
    if (!hasValue(value))
        return std::nullopt;
    const QString text = textForm(*value).trimmed();
    // The flag false and the text "false" have the same text form, so both count as no value.
    if (!usable(text) || text == QLatin1String("false"))
        return std::nullopt;
    return text;
}

qint64 intValue(const Json* value)
{
    if (!hasValue(value))
        return 0;
    if (value->is_number_integer())
        return value->get<qint64>();
    bool ok = false;
    // Floats also come this way: 12.0 is written "12.0", which toLongLong refuses. A text " 42 "
    // is trimmed and gives 42.
    const qint64 parsed = textForm(*value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

double numValue(const Json* value)
{
    if (!hasValue(value))
        return 0;
    if (value->is_number())
        return value->get<double>();
    // Flags, lists and objects stop here as 0; true is not read as 1.
    if (!value->is_string())
        return 0;
    bool ok = false;
    const double parsed = textForm(*value).trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

double finiteValue(const Json* value)
{
    const double number = numValue(value);
    // Needed because a text such as "inf" or "nan" also parses as a number.
    return std::isfinite(number) ? number : 0.0;
}

std::optional<DateTime> dateTimeValue(const Json* value)
{
    if (!hasValue(value))
        return std::nullopt;
    QString text = textForm(*value);
    if (text.isEmpty())
        return std::nullopt;
    // Turns the blank between day and time into the "T" of ISO 8601. A text without a blank, such
    // as a day alone, goes to the parser unchanged.
    if (const qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 0)
        text[blank] = QLatin1Char('T');
    return DateTime::parse(text);
}

QString dateText(const Json* value)
{
    if (!hasValue(value))
        return QStringLiteral("-");
    const QString raw = textForm(*value);
    if (raw.isEmpty())
        return QStringLiteral("-");
    // The day is that of the local clock: a moment at 20:00 UTC shows the next day on a till eight
    // hours ahead.
    if (const std::optional<DateTime> parsed = dateTimeValue(value))
        return dateOf(*parsed);
    return raw;
}

QString stateLabel(const QString& code)
{
    if (code == QLatin1String("draft"))
        return QStringLiteral("Ноорог");
    if (code == QLatin1String("sale"))
        return QStringLiteral("Баталгаажсан");
    if (code == QLatin1String("sent"))
        return QStringLiteral("Илгээсэн");
    // An order cancelled or locked by an action comes back into the list by its refresh.
    if (code == QLatin1String("cancel"))
        return QStringLiteral("Цуцлагдсан");
    if (code == QLatin1String("done"))
        return QStringLiteral("Түгжигдсэн");
    if (code == QLatin1String("-"))
        return code;
    // An unknown code stays visible in capitals instead of turning blank.
    return code.toUpper();
}

QString paymentStateLabel(const QString& code)
{
    if (code == QLatin1String("paid"))
        return PaymentLabel::paid;
    if (code == QLatin1String("not_paid"))
        return PaymentLabel::unpaid;
    if (code == QLatin1String("partial"))
        return PaymentLabel::partial;
    if (code == QLatin1String("in_payment"))
        return PaymentLabel::inPayment;
    return code;
}

InvoiceRecord mapInvoice(const Json& invoice)
{
    const double total = finiteValue(member(invoice, "amount_total"));
    const double untaxed = finiteValue(member(invoice, "amount_untaxed"));
    const double residual = finiteValue(member(invoice, "amount_residual"));
    // Scales the residual by the untaxed share of the total: untaxed 100 of 110 with residual 55
    // gives 100 / 110 * 55 = 50. A total within the tolerance, or a negative one, gives 0 and is
    // not divided by.
    double untaxedEstimate = total > kAppointmentAmountTolerance ? untaxed / total * residual : 0.0;
    // Finite amounts can still overflow in the division or the product.
    if (!std::isfinite(untaxedEstimate))
        untaxedEstimate = 0;
    // Both flags are compared with JSON true below, so an absent key, the number 1 or the text
    // "true" leaves them false.
    const Json* downpayment = member(invoice, "is_downpayment");
    const Json* consolidated = member(invoice, "is_consolidated");
    return InvoiceRecord{.id = intValue(member(invoice, "id")),
                         .name = textValue(member(invoice, "name")),
                         .ref = textValue(member(invoice, "ref")),
                         .invoiceDate = dateText(member(invoice, "invoice_date")),
                         .paymentStatus = invoicePaymentLabel(residual, total),
                         .paymentCode = textValue(member(invoice, "payment_code")),
                         .currencyName = textValue(member(invoice, "currency_name")),
                         .state = textValue(member(invoice, "state"), QString()),
                         .moveType = textValue(member(invoice, "move_type"), QStringLiteral("out_invoice")),
                         .isConsolidated = consolidated && *consolidated == true,
                         .isDownpayment = downpayment && *downpayment == true,
                         .linkedSaleOrderCount = intValue(member(invoice, "linked_sale_order_count")),
                         .amountTotal = money(total),
                         .amountTotalValue = total,
                         .amountUntaxedValue = untaxed,
                         .amountResidualValue = residual,
                         .residualUntaxedEstimate = untaxedEstimate,
                         .amountResidual = money(residual),
                         .amountPaid = money(paidWithin(total, residual))};
}

OrderLineRecord mapOrderLine(const Json& line)
{
    // Read ahead of the record because the line's product code may have to come from its taxes.
    const std::optional<QList<OrderLineTaxRecord>> taxes = lineTaxes(line);
    return OrderLineRecord{.id = intValue(member(line, "id")),
                           .productId = intValue(member(line, "product_id")),
                           .name = textValue(member(line, "name"), QStringLiteral("Бараа")),
                           .quantity = numValue(member(line, "product_uom_qty")),
                           .priceUnit = numValue(member(line, "price_unit")),
                           .discount = numValue(member(line, "discount")),
                           .priceSubtotal = numValue(member(line, "price_subtotal")),
                           .priceTax = numValue(member(line, "price_tax")),
                           .priceTotal = numValue(member(line, "price_total")),
                           .taxProductCode = lineTaxProductCode(line, taxes),
                           .listPrice = numValue(member(line, "list_price")),
                           .barcode = lineBarcode(line),
                           .taxes = taxes,
                           .taxIds = lineTaxIds(line),
                           .rewardProgramType = optionalText(member(line, "reward_program_type"))};
}

PickingRecord mapPicking(const Json& picking)
{
    return PickingRecord{.id = intValue(member(picking, "id")),
                         .name = textValue(member(picking, "name")),
                         .state = textValue(member(picking, "state"), QString()),
                         .partnerName = textValue(member(picking, "partner_name")),
                         .scheduledDate = dateText(member(picking, "scheduled_date"))};
}

std::optional<AppointmentRecord> mapSaleOrder(const Json& order)
{
    // The lists are checked before anything is mapped, so an unreadable order yields no
    // half-filled record. An absent list comes back empty, so null here means an element that is
    // not an object.
    const Json* invoices = objectList(order, "invoices");
    const Json* lines = objectList(order, "order_line");
    const Json* pickings = objectList(order, "pickings");
    if (!invoices || !lines || !pickings)
        return std::nullopt;

    AppointmentRecord record;
    record.rawState = textValue(member(order, "state"), QString());
    record.orderedAt = dateTimeValue(member(order, "date_order"));

    const Json* booking = member(order, "service_appointment_at");
    // The second key is used only when the first is absent or null; a first value that does not
    // parse does not lead to it.
    if (!hasValue(booking))
        booking = member(order, "qir_service_appointment_at");
    record.serviceAppointmentAt = dateTimeValue(booking);
    // The booked time is shown when there is one, otherwise the time of ordering. With neither,
    // date and time keep the record's defaults.
    if (const std::optional<DateTime> shown = record.serviceAppointmentAt ? record.serviceAppointmentAt : record.orderedAt) {
        record.date = dateOf(*shown);
        record.time = timeOf(*shown);
    }

    const double total = numValue(member(order, "amount_total"));
    const double remaining = numValue(member(order, "remaining_balance"));
    record.totalAmountValue = total;
    record.totalAmount = money(total);
    record.residualAmountValue = remaining;
    record.residualAmount = money(remaining);
    // Taken from the order's remaining balance, while paymentStatus further down is worked out
    // from the invoices, so the two have different sources.
    record.paidAmountValue = paidWithin(total, remaining);
    record.paidAmount = money(record.paidAmountValue);
    // Only a positive net amount is stored; an absent, zero or negative one leaves the field at
    // its default.
    if (const Json* net = member(order, "posted_invoicing_net_amount"); hasValue(net))
        if (const double value = finiteValue(net); value > 0)
            record.postedInvoicingNetAmount = value;
    record.untaxedAmountValue = numValue(member(order, "amount_untaxed"));
    record.untaxedAmount = money(record.untaxedAmountValue);
    record.taxAmountValue = numValue(member(order, "amount_tax"));
    record.taxAmount = money(record.taxAmountValue);
    record.discountAmountValue = numValue(member(order, "discount_amount"));
    record.discountAmount = money(record.discountAmountValue);

    for (const Json& invoice : *invoices)
        record.invoices.append(mapInvoice(invoice));
    for (const Json& line : *lines)
        record.orderLines.append(mapOrderLine(line));
    for (const Json& picking : *pickings)
        record.pickings.append(mapPicking(picking));

    record.lineCount = intValue(member(order, "order_line_count"));
    // The order's own count is used when it is at least 1. Otherwise the mapped lines are counted,
    // so this must follow the loop that appends them. A line without product and quantity counts
    // only when its total exceeds the tolerance in either direction.
    if (record.lineCount < 1)
        record.lineCount = std::count_if(record.orderLines.begin(), record.orderLines.end(), [](const OrderLineRecord& line) {
            return line.productId > 0 || line.quantity > 0 || AmountCheck::above(std::abs(line.priceTotal), kAppointmentAmountTolerance);
        });

    record.invoiceCount = qint64(invoices->size());
    if (!invoices->empty()) {
        // Name and payment code are those of the first invoice: three invoices, the first named
        // "INV1", show as "INV1 +2".
        record.invoiceName = textValue(member((*invoices)[0], "name"), QStringLiteral("Invoice"));
        if (invoices->size() > 1)
            record.invoiceName += QStringLiteral(" +%1").arg(invoices->size() - 1);
        record.paymentCode = textValue(member((*invoices)[0], "payment_code"));
    }
    record.paymentStatus = orderPaymentLabel(*invoices, total);

    // Uses textForm directly, so a missing id stays empty and does not become "-".
    record.id = hasValue(member(order, "id")) ? textForm(*member(order, "id")) : QString();
    record.partnerId = intValue(member(order, "partner_id"));
    record.orderNo = textValue(member(order, "name"));
    record.customerName = textValue(member(order, "partner_name"));
    record.customerLastName = textValue(member(order, "partner_last_name"));
    record.customerPhone = firstNonEmpty(order, {"partner_phone", "partner_mobile"}, QStringLiteral("-"));
    // The label is for display: a missing state shows as "-", while rawState above stays empty.
    // Decisions go by rawState.
    record.state = stateLabel(textValue(member(order, "state")));
    record.validityDate = dateText(member(order, "validity_date"));
    record.orderSource = textValue(member(order, "order_source"));
    record.note = textValue(member(order, "note"), QString());
    record.deliveryState = textValue(member(order, "delivery_aggregate_state"), QStringLiteral("none"));
    record.shippingWeight = numValue(member(order, "shipping_weight"));
    record.pickingCount = intValue(member(order, "picking_count"));
    if (const qint64 carrier = intValue(member(order, "carrier_id")); carrier >= 1)
        record.carrierId = carrier;
    record.carrierName = textValue(member(order, "carrier_name"));
    if (const Json* ebarimt = member(order, "ebarimt"); ebarimt && ebarimt->is_object()) {
        if (const Json* success = member(*ebarimt, "vatps_success"))
            record.ebarimtSuccess = *success == true;
        // Receipts are kept as raw JSON in the order they came; an element that is not an object
        // is skipped.
        if (const Json* receipts = member(*ebarimt, "receipts"); receipts && receipts->is_array())
            for (const Json& receipt : *receipts)
                if (receipt.is_object())
                    record.ebarimtReceipts.push_back(receipt);
    }
    record.appointmentStatus = optionalText(member(order, "appointment_status"));
    record.pricelistId = intValue(member(order, "pricelist_id"));
    record.pricelistName = optionalText(member(order, "pricelist_name"));
    if (const Json* invoicePartner = member(order, "partner_invoice"); invoicePartner && invoicePartner->is_object()) {
        record.paymentCustomerName = optionalText(member(*invoicePartner, "name"));
        record.paymentCustomerRegistry = optionalText(member(*invoicePartner, "company_registry"));
    }
    // An id below 1 leaves the field unset. AppointmentListNotifier compares it with an optional
    // to see whether a change of payer was kept, so "no payer" must not be stored as 0.
    if (const qint64 paymentCustomer = intValue(member(order, "partner_invoice_id")); paymentCustomer >= 1)
        record.paymentCustomerId = paymentCustomer;
    if (const Json* skip = member(order, "skip_appointment_financials"))
        record.skipAppointmentFinancials = *skip == true;
    return record;
}

} // namespace zarv::SaleOrderMapping
