// The ERP relay: sale orders (appointments among them), pricing, discounts, gift cards,
// invoices, refunds, e-receipts and the ERP country and state lists. Every path takes a
// JSON-RPC body and answers {"success": …} inside the back-office envelope.
#include "api_routes.h"
#include "erp_routes.h"
#include "route_support.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QMap>

#include <functional>
#include <memory>

namespace zarv::fake {

namespace {

// The state behind one server's ERP routes, shared by their handlers through a shared_ptr: a
// change one route makes is what the next route reads. The counters only move forward, so a number
// handed out here is not handed out again.
struct ErpState {
    // Keyed by order id and therefore walked in id order, which the order list uses to show the
    // highest id first. Each order holds its own lines, invoices, pickings and e-receipts, so
    // there is no separate invoice store and findInvoice has to search the orders.
    QMap<qint64, Json> orders;
    /// The cancellation fee (percent) of orders booked too late to cancel free of charge.
    QMap<qint64, double> penalties;
    // Seeding takes ids 1 to saleOrderCount, so created orders begin right after them.
    qint64 nextOrderId = seed::saleOrderCount + 1;
    // Invoices and credit notes draw from this one counter, so a credit note cannot share an id
    // with an invoice made here.
    qint64 nextInvoiceId = seed::invoiceId + 1;
    // Used for upserted lines sent without an id and for discount lines. Seeded lines are numbered
    // order id * 10 + n, which stays below this start as long as order ids are below 10000.
    qint64 nextLineId = 100000;
    /// The number of the next e-receipt registered.
    qint64 nextReceiptNo = 1;
};

/// {"success": true} followed by `fields`.
Reply erpReply(const Json& fields)
{
    // The fields are copied after "success" is set, so a field of that name would win over the
    // true. `fields` has to be an object, since its keys become the keys of the reply.
    Json ret = Json::object();
    ret["success"] = true;
    for (const auto& [key, value] : fields.items())
        ret[key] = value;
    return okReply(ret);
}

Reply erpRefusal(const char* error, const char* messageMn)
{
    // A business refusal travels through okReply with success false, whereas a malformed request
    // is answered by the routes with errorReply and 400. The code is repeated as "message".
    return okReply(Json{{"success", false}, {"error", error}, {"error_message_mn", messageMn}, {"message", error}});
}

/// A refusal by code alone: the terminal turns the code into its own text.
Reply erpCode(const char* error)
{
    return okReply(Json{{"success", false}, {"error", error}});
}

/// The parameters of a well-formed request with an integer "company_id"; null otherwise.
Json companyParams(const RecordedRequest& request)
{
    // The object test has to come first, because value() throws on anything that is not an object.
    // The company id is only checked for being an integer; it does not select orders. Callers test
    // the result with is_null() before they read from it.
    const Json params = rpcParams(request);
    if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
        return nullptr;
    return params;
}

bool hasInteger(const Json& params, const char* key)
{
    // contains() guards the lookup, since operator[] on a const object must not be given a missing
    // key. A number written as 12.0 is a float in JSON and does not pass.
    return params.contains(key) && params[key].is_number_integer();
}

/// The gift-card programmes: three with cards, the last one without.
Json seededGiftCardPrograms()
{
    // The ids and names have to agree with the rows in seededGiftCards, where the card list picks
    // cards by "program_id". Programme 6 has no rows, so asking for its cards succeeds with an
    // empty list.
    return Json::array({Json{{"id", seed::giftCardProgramId}, {"name", "Бэлгийн карт"}},
                        Json{{"id", 4}, {"name", "Зуны карт"}},
                        Json{{"id", 5}, {"name", "Өвлийн карт"}},
                        Json{{"id", 6}, {"name", "Хаврын карт"}}});
}

/// A dozen cards of the first three programmes, expired, inactive and empty ones among them.
const Json& seededGiftCards()
{
    // Built once, on the first call, and then handed out by const reference. All servers in the
    // process share it, so it must stay read-only.
    static const Json cards = [] {
        struct Card {
            qint64 id;
            const char* code;
            double points;
            qint64 program;
            const char* programName;
            const char* partner;
            bool active;
            const char* expires;
        };
        // An empty last column means the card has no expiry date. The dates come both with and
        // without a time of day, so a reader of the list meets both forms.
        static const Card rows[] = {
            {7001, "GC-5000-0001", 50000.0, seed::giftCardProgramId, "Бэлгийн карт", "Бат-Эрдэнэ", true, "2030-12-31"},
            {7002, "GC-5000-0002", 25000.0, seed::giftCardProgramId, "Бэлгийн карт", "Сарангэрэл", true, "2030-06-30"},
            {7003, "GC-5000-0003", 0.0, seed::giftCardProgramId, "Бэлгийн карт", "Дорж", true, "2030-01-31"},
            {7004, "GC-5000-0004", 15000.0, seed::giftCardProgramId, "Бэлгийн карт", "Оюунчимэг", false, ""},
            {7101, "SUM-0001", 120000.0, 4, "Зуны карт", "ABC Trade ХХК", true, "2030-08-31 23:59:59"},
            {7102, "SUM-0002", 80000.0, 4, "Зуны карт", "Болд", true, "2024-08-31"},
            {7103, "SUM-0003", 5000.5, 4, "Зуны карт", "Наран", false, "2030-08-31"},
            {7104, "SUM-0004", 0.0, 4, "Зуны карт", "Гэрэл", false, "2024-09-30"},
            {7201, "WIN-0001", 200000.0, 5, "Өвлийн карт", "Төгс Групп", true, "2031-02-28"},
            {7202, "WIN-0002", 45000.0, 5, "Өвлийн карт", "Энхтуяа", true, "2025-01-15"},
            {7203, "WIN-0003", 30000.0, 5, "Өвлийн карт", "Мөнх", true, ""},
            {7204, "WIN-0004", 1000.0, 5, "Өвлийн карт", "Ганбат", false, "2031-01-01"},
        };
        Json out = Json::array();
        for (const Card& c : rows) {
            Json card{{"id", c.id},     {"code", c.code},         {"points", c.points},          {"program_id", c.program},
                      {"program_name", c.programName}, {"partner_name", c.partner}, {"active", c.active}};
            // The first character decides: an empty string starts with the terminating zero and
            // becomes JSON false, the way Odoo writes an empty field. A reader must therefore
            // expect either a string or a boolean here.
            card["expiration_date"] = *c.expires ? Json(c.expires) : Json(false);
            out.push_back(card);
        }
        return out;
    }();
    return cards;
}

double number(const Json& object, const char* key, double fallback = 0)
{
    // A missing key, a null or a number sent as text gives the fallback instead of an exception,
    // which lets the sums below run over incomplete lines. Integers and floats are both accepted.
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

double linesTotal(const Json& lines)
{
    // Price times quantity before any discount, with a missing quantity counted as 1 and a missing
    // price as 0. The sum is left unrounded; the gift-card preview rounds it after taking the
    // discount off.
    double total = 0;
    if (!lines.is_array())
        return total;
    for (const Json& line : lines)
        total += number(line, "price_unit") * number(line, "product_uom_qty", 1);
    return total;
}

double rounded(double value)
{
    // Two decimals, halves away from zero: 77272.727 becomes 77272.73. Money passes through here
    // before it is stored, so repeated sums do not gather binary fractions.
    return std::round(value * 100) / 100;
}

/// What the lines' discount percents take off their prices.
double linesDiscount(const Json& lines)
{
    // Two pieces at 85000 with 10 percent off give 85000 * 2 * 10 / 100 = 17000. Only the sum is
    // rounded, not each line.
    double discount = 0;
    if (!lines.is_array())
        return discount;
    for (const Json& line : lines)
        discount += number(line, "price_unit") * number(line, "product_uom_qty", 1) * number(line, "discount") / 100;
    return rounded(discount);
}

// ---- The seeded orders ----------------------------------------------------------------------

struct SeedService {
    qint64 productId;
    const char* name;
    double price;
};

// seedOrder picks from this table with an index modulo 4, so a change in its length has to be made
// there too. The prices include VAT, as pricedLine takes them.
const SeedService kServices[] = {
    {501, "Үс засалт", 85000}, {502, "Үс будалт", 120000}, {503, "Маникюр", 45000}, {504, "Массаж", 60000}};

struct SeedCustomer {
    const char* name;
    const char* lastName;
};

// Eight entries, matched by the modulo 8 in seedOrder and partnerNamed. Both use the same index
// for a partner id, so an order and a partner looked up by id show the same name.
const SeedCustomer kCustomers[] = {{"Бат-Эрдэнэ", "Дорж"}, {"Сарангэрэл", "Бат"},  {"Энхжин", "Ганбаатар"}, {"Тэмүүлэн", "Сүх"},
                                   {"Номин", "Болд"},       {"Анужин", "Цэрэн"},    {"Мөнхбат", "Жаргал"},    {"Оюунчимэг", "Пүрэв"}};

/// The price the ERP gives a product it is asked to price without one.
double listPrice(qint64 productId)
{
    // A product outside the seeded services costs 15000, so a line with an unknown product still
    // gets a price.
    for (const SeedService& service : kServices)
        if (service.productId == productId)
            return service.price;
    return 15000;
}

QString twoDigits(qint64 value)
{
    // Pads but does not cut: 7 becomes "07", 123 stays "123". The date strings rely on the padding
    // because they are compared as text.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

/// The line as the ERP keeps it: prices with 10 % VAT included, the line's id.
Json pricedLine(const Json& sent, qint64 id)
{
    // Every stored or quoted line is built here, and recompute sums the fields it writes, so the
    // two have to agree on the names. Product 0 marks a line without a product, such as a discount
    // or a gift card.
    const qint64 productId = sent.value("product_id", Json()).is_number_integer() ? sent["product_id"].get<qint64>() : 0;
    const double quantity = number(sent, "product_uom_qty", 1);
    double priceUnit = number(sent, "price_unit");
    // A price of 0 counts as not given, but only for a real product: 501 without a price becomes
    // 85000. Reward lines use product 0 and so keep exactly the price they were given.
    if (priceUnit == 0 && productId > 0)
        priceUnit = listPrice(productId);
    const double discount = number(sent, "discount");
    // The discount is a percentage of the whole line: two at 120000 with 25 percent off give
    // 240000 * 0.75 = 180000.
    const double total = rounded(priceUnit * quantity * (1 - discount / 100));
    // The price already contains the 10 percent, so the tax is divided out rather than added:
    // 85000 / 1.1 gives 77272.73.
    const double untaxed = rounded(total / 1.1);
    Json line = Json::object();
    line["id"] = id;
    line["product_id"] = productId;
    line["name"] = sent.value("name", Json()).is_string() ? sent["name"] : Json("Бараа");
    line["product_uom_qty"] = quantity;
    line["price_unit"] = priceUnit;
    line["discount"] = discount;
    line["price_subtotal"] = untaxed;
    // Taken as the difference instead of being computed from the rate, so that untaxed plus tax
    // gives the total: 85000 - 77272.73 = 7727.27.
    line["price_tax"] = rounded(total - untaxed);
    line["price_total"] = total;
    // A discount line lowers the total without lowering the list prices, so the order's
    // "discount_amount" shows it.
    line["list_price"] = sent.value("reward_program_type", "") == "discount" ? 0.0 : rounded(priceUnit * quantity);
    // Eight fixed digits and the product id padded to five make thirteen: product 501 gives
    // "8650000000501". Lines without a product have an empty barcode.
    line["barcode"] = productId > 0 ? QStringLiteral("86500000%1").arg(productId, 5, 10, QLatin1Char('0')).toStdString() : "";
    line["tax_product_code"] = "83150";
    line["taxes"] = Json::array({Json{{"name", "НӨАТ 10%"}, {"amount", 10.0}, {"amount_type", "percent"}, {"tax_product_code", "83150"}}});
    line["tax_ids"] = Json::array({1});
    // The key is absent on ordinary lines. applyGiftCard finds its earlier line by it, and
    // upsertedLines restores it when a stored line comes back without it.
    if (sent.contains("reward_program_type"))
        line["reward_program_type"] = sent["reward_program_type"];
    return line;
}

Json invoiceOf(qint64 id, const QString& orderNo, double total, double residual, bool downpayment)
{
    // Builds a posted customer invoice; callers overwrite the fields that differ for a credit note
    // or a consolidated invoice. `residual` is what is still owed, so passing the total makes it
    // unpaid and passing 0 makes it paid.
    const double untaxed = rounded(total / 1.1);
    // Amounts within 0.01 count as equal. With a total of 85000, a residual of 0 is "paid", 42500
    // is "partial" and 85000 is "not_paid".
    const char* paymentState = residual <= 0.01 ? "paid" : (residual < total - 0.01 ? "partial" : "not_paid");
    return Json{{"id", id},
                {"name", QStringLiteral("INV/2025/%1").arg(id, 5, 10, QLatin1Char('0')).toStdString()},
                {"ref", orderNo.toStdString()},
                {"invoice_date", "2025-03-07"},
                {"payment_state", paymentState},
                {"payment_code", QStringLiteral("P%1").arg(id).toStdString()},
                {"currency_name", "MNT"},
                {"state", "posted"},
                {"move_type", "out_invoice"},
                {"is_consolidated", false},
                {"is_downpayment", downpayment},
                {"linked_sale_order_count", 1},
                {"amount_total", total},
                {"amount_untaxed", untaxed},
                {"amount_residual", residual}};
}

/// The order's totals, balance and line count after its lines or invoices changed.
void recompute(Json& order)
{
    // Call this after any change to lines, invoices or pickings, since the totals are stored in
    // the order and not worked out when it is read. An order lacking one of those arrays is
    // accepted: operator[] adds the key as null, which iterates as empty.
    double total = 0, untaxed = 0, listTotal = 0;
    for (const Json& line : order["order_line"]) {
        total += number(line, "price_total");
        untaxed += number(line, "price_subtotal");
        listTotal += number(line, "list_price");
    }
    double paid = 0, posted = 0;
    for (Json& invoice : order["invoices"]) {
        // A cancelled invoice counts neither as paid nor as posted, and its payment state is left
        // as it was.
        if (invoice.value("state", "") == "cancel")
            continue;
        const double invoiceTotal = number(invoice, "amount_total");
        const double residual = number(invoice, "amount_residual");
        // Derived again from the residual each time, so a route that takes a payment only has to
        // lower "amount_residual".
        invoice["payment_state"] = residual <= 0.01 ? "paid" : (residual < invoiceTotal - 0.01 ? "partial" : "not_paid");
        // A credit note gives money back, so its settled part is subtracted. An invoice of 85000
        // paid in full and a settled credit note of 76500 leave 8500 as paid.
        const bool refund = invoice.value("move_type", "") == "out_refund";
        paid += refund ? -(invoiceTotal - residual) : invoiceTotal - residual;
        posted += refund ? -invoiceTotal : invoiceTotal;
    }
    order["amount_total"] = rounded(total);
    order["amount_untaxed"] = rounded(untaxed);
    order["amount_tax"] = rounded(total - untaxed);
    // The gap between list prices and totals. A line of 100000 at 10 percent off and a fixed
    // discount of 5000 have list prices 100000 + 0 and totals 90000 - 5000, so it shows 15000. A
    // gift-card line has the same negative amount on both sides and therefore does not count as a
    // discount.
    order["discount_amount"] = rounded(std::max(0.0, listTotal - total));
    // Measured against the order total and not against what was invoiced, so an order without
    // invoices owes its full amount.
    order["remaining_balance"] = rounded(total - paid);
    order["posted_invoicing_net_amount"] = rounded(posted);
    order["order_line_count"] = order["order_line"].size();
    // Counts the pickings still to be delivered. The conditional covers the whole "done or cancel"
    // test, so either state adds 0.
    qint64 open = 0;
    for (const Json& picking : order["pickings"])
        open += picking.value("state", "") == "done" || picking.value("state", "") == "cancel" ? 0 : 1;
    order["picking_count"] = order["pickings"].size();
    // No pickings gives "none", one open picking is enough for "assigned", and otherwise it is
    // "done", also when the pickings were all cancelled.
    order["delivery_aggregate_state"] = order["pickings"].empty() ? "none" : (open == 0 ? "done" : "assigned");
}

/// Order `i` of the seed (1 to saleOrderCount): its customer, booking time in March 2025,
/// services, and for confirmed orders invoices that are paid, unpaid or paid in advance.
Json seedOrder(qint64 i, ErpState& state)
{
    // Everything follows from `i` by remainders, so the same number always gives the same order.
    // Order 3, if it is not seed::saleOrderId, is confirmed, booked for 2025-03-04 12:30, has one
    // line of 60000, a settled advance of 30000 and a 10 percent cancellation fee. Besides
    // returning the order, the function may record that fee in `state`.
    const SeedCustomer& customer = kCustomers[i % 8];
    const QString orderNo = QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0'));
    // The last digit decides: 0 and 1 are drafts, 2 is sent, 3 to 9 are confirmed. The order
    // seed::saleOrderId is then confirmed whatever its digit.
    QString orderState = i % 10 <= 1 ? QStringLiteral("draft") : (i % 10 == 2 ? QStringLiteral("sent") : QStringLiteral("sale"));
    if (i == seed::saleOrderId)
        orderState = QStringLiteral("sale");
    // Indexed by i % 5; "scheduled" stands in twice, so it is twice as frequent as the others.
    const char* statuses[] = {"scheduled", "checked_in", "completed", "no_show", "scheduled"};
    Json order = Json::object();
    order["id"] = i;
    order["name"] = orderNo.toStdString();
    order["state"] = orderState.toStdString();
    order["partner_id"] = seed::partnerId + i % 8;
    order["partner_name"] = customer.name;
    order["partner_last_name"] = customer.lastName;
    order["partner_phone"] = QStringLiteral("9911%1").arg(1000 + i).toStdString();
    order["partner_mobile"] = "";
    // Days run from 1 to 28, which exist in every month, and hours from 9 to 17. The remainder is
    // taken before the multiplication, so odd orders start at half past: order 10 is booked for
    // "2025-03-11 10:00:00".
    const QString booking = QStringLiteral("2025-03-%1 %2:%3:00").arg(twoDigits(1 + i % 28), twoDigits(9 + i % 9), twoDigits(i % 2 * 30));
    // This one order carries its booking under the other key, so code reading a booking has to
    // look at both, as bookingDay does.
    if (i == seed::saleOrderId)
        order["qir_service_appointment_at"] = "2025-03-07 15:00:00";
    else
        order["service_appointment_at"] = booking.toStdString();
    order["date_order"] = QStringLiteral("2025-02-%1 10:00:00").arg(twoDigits(1 + i % 28)).toStdString();
    order["validity_date"] = "2025-04-30";
    order["order_source"] = i % 3 == 0 ? "zarvpos" : "website";
    order["note"] = "";
    order["appointment_status"] = statuses[i % 5];
    order["pricelist_id"] = 1;
    order["pricelist_name"] = "Үндсэн үнэ";
    order["partner_invoice_id"] = seed::partnerId + i % 8;
    order["shipping_weight"] = 0.0;
    order["carrier_id"] = false;
    order["carrier_name"] = "";
    order["ebarimt"] = Json{{"vatps_success", false}};
    order["skip_appointment_financials"] = false;

    Json lines = Json::array();
    // One to three lines. With at most three steps through four services, no service appears twice
    // in an order. The line ids end in 0 to 2, which leaves id * 10 + 9 for the gift-card line.
    for (qint64 n = 0; n <= i % 3; ++n) {
        const SeedService& service = kServices[(i + n) % 4];
        lines.push_back(pricedLine(Json{{"product_id", service.productId}, {"name", service.name}, {"product_uom_qty", 1.0},
                                        {"price_unit", service.price}},
                                   i * 10 + n));
    }
    order["order_line"] = lines;
    order["invoices"] = Json::array();
    order["pickings"] = Json::array();
    // Every fifth order and seed::saleOrderId get a delivery that is still open; the latter has
    // the fixed id seed::pickingId so that it can be addressed directly.
    if (i == seed::saleOrderId || i % 5 == 0)
        order["pickings"].push_back(Json{{"id", i == seed::saleOrderId ? seed::pickingId : 4000 + i},
                                         {"name", QStringLiteral("WH/OUT/%1").arg(i, 5, 10, QLatin1Char('0')).toStdString()},
                                         {"state", "assigned"},
                                         {"partner_name", customer.name},
                                         {"scheduled_date", booking.toStdString()}});
    // Needed here because the invoices below are sized from "amount_total", which does not exist
    // until the lines have been summed.
    recompute(order);

    const double total = order["amount_total"].get<double>();
    // Drafts and sent orders have no invoices. seed::saleOrderId is confirmed but left without
    // one, so its whole amount can still be invoiced.
    if (orderState == QLatin1String("sale") && i != seed::saleOrderId) {
        // The order after seed::saleOrderId takes the fixed invoice id; the others get 7000 plus
        // their own number.
        const qint64 invoiceId = i == seed::saleOrderId + 1 ? seed::invoiceId : 7000 + i;
        // Remainder 1 is paid in full, 2 is invoiced but unpaid, 3 has half of its total as a
        // settled advance, and 0 is confirmed without an invoice.
        switch (i % 4) {
        case 1:
            order["invoices"].push_back(invoiceOf(invoiceId, orderNo, total, 0, false));
            break;
        case 2:
            order["invoices"].push_back(invoiceOf(invoiceId, orderNo, total, total, false));
            break;
        case 3:
            order["invoices"].push_back(invoiceOf(invoiceId, orderNo, rounded(total / 2), 0, true));
            break;
        default:
            break;
        }
    }
    // Every third order costs 10 percent to cancel. Orders missing from this map are read as 0 by
    // the refund routes.
    if (i % 3 == 0)
        state.penalties.insert(i, 10);
    // The second pass brings the invoices just added into the balance and the posted amount.
    recompute(order);
    return order;
}

/// Orders 7 and 9 are invoiced together to one company on a consolidated invoice.
void seedConsolidatedInvoice(ErpState& state)
{
    // Both orders must be seeded already: operator[] would otherwise insert an empty order, and
    // reading its total would throw.
    Json& first = state.orders[7];
    Json& second = state.orders[9];
    // The invoice covers both orders, here 145000 + 120000 = 265000 from the seeded services, and
    // nothing of it is paid.
    const double total = first["amount_total"].get<double>() + second["amount_total"].get<double>();
    Json invoice = invoiceOf(8001, QStringLiteral("S00007, S00009"), total, total, false);
    invoice["is_consolidated"] = true;
    invoice["linked_sale_order_count"] = 2;
    // Each order gets its own copy of the invoice, in place of those seedOrder gave it. The
    // invoiced partner becomes the company, while "partner_id" still names the customer.
    for (Json* order : {&first, &second}) {
        (*order)["invoices"] = Json::array({invoice});
        (*order)["partner_invoice_id"] = 8890;
        (*order)["partner_invoice"] = Json{{"id", 8890}, {"name", "Номин Холдинг ХХК"}, {"company_registry", seed::companyRegisterNo.toStdString()}};
        // The settled invoices are gone, so the balance has to return to the full order total.
        recompute(*order);
    }
}

/// A route whose parameters need "company_id" and the integer `key` of an order that exists.
FakeBackoffice::Handler onOrder(const std::shared_ptr<ErpState>& state, std::function<Reply(Json&, const Json&)> answer)
{
    // The handler holds the shared_ptr, which keeps the state alive as long as the route. `answer`
    // receives the stored order by reference, so its edits last without being written back. Bad
    // parameters are answered with 400 before the order is looked up.
    return [state, answer = std::move(answer)](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "id"))
            return errorReply(QStringLiteral("company_id and id are required"), 400);
        auto order = state->orders.find(params["id"].get<qint64>());
        if (order == state->orders.end())
            return erpRefusal("order_not_found", "Захиалга олдсонгүй");
        return answer(*order, params);
    };
}

/// The booking day of an order ("yyyy-MM-dd"), empty without a booking.
QString bookingDay(const Json& order)
{
    // The first key with a non-empty string wins, so a booking that is null or false is passed
    // over. The first ten characters of "2025-03-07 15:00:00" are the day, in a form that sorts as
    // text.
    for (const char* key : {"service_appointment_at", "qir_service_appointment_at"})
        if (order.contains(key) && order[key].is_string() && !order[key].get<std::string>().empty())
            return QString::fromStdString(order[key].get<std::string>()).left(10);
    return {};
}

/// The name the ERP shows for a partner id.
Json partnerNamed(qint64 partnerId)
{
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again. An id one below seed::partnerId gives -1, then 7, a valid index; without this it
    // would read before the table.
    const SeedCustomer& customer = kCustomers[((partnerId - seed::partnerId) % 8 + 8) % 8];
    return Json{{"id", partnerId}, {"name", customer.name}, {"company_registry", ""}};
}

/// The lines of an upsert, as the ERP keeps them: stored lines keep their id and what kind
/// of reward they are (the terminal re-sends them without it).
Json upsertedLines(const Json& sent, ErpState& state, const Json& stored = Json::array())
{
    // The result replaces all of the order's lines, so a stored line that is not sent again is
    // dropped. Entries that are not objects are skipped.
    Json lines = Json::array();
    for (const Json& line : sent) {
        if (!line.is_object())
            continue;
        // The counter advances only when a line comes without an integer id.
        const qint64 id = line.value("id", Json()).is_number_integer() ? line["id"].get<qint64>() : state.nextLineId++;
        Json kept = line;
        // The kind has to be restored before pricing. Without it a discount line of -5000 would
        // get a list price of -5000 instead of 0 and disappear from the order's "discount_amount".
        for (const Json& old : stored)
            if (old.value("id", Json()) == Json(id) && old.contains("reward_program_type") && !kept.contains("reward_program_type"))
                kept["reward_program_type"] = old["reward_program_type"];
        lines.push_back(pricedLine(kept, id));
    }
    return lines;
}

/// Takes the gift card's balance (up to the order total) off the order as a reward line.
bool applyGiftCard(Json& order, const QString& code)
{
    // An unknown code returns before the order is touched, and the caller turns the false into a
    // refusal.
    if (code != seed::giftCardCode)
        return false;
    // An earlier gift-card line is removed first, so applying the card again replaces its amount
    // instead of taking it off twice.
    Json kept = Json::array();
    for (const Json& line : order["order_line"])
        if (line.value("reward_program_type", "") != "gift_card")
            kept.push_back(line);
    order["order_line"] = kept;
    // Gives the total without the card, which limits what the card may pay.
    recompute(order);
    // The card holds 50000: an order of 145000 uses all of it, one of 45000 uses only 45000 and
    // ends at 0.
    const double applied = std::min(order["amount_total"].get<double>(), 50000.0);
    // Pushed after the totals were computed, so the caller has to run recompute again. Product 0
    // keeps pricedLine from looking up a list price.
    order["order_line"].push_back(pricedLine(Json{{"product_id", 0}, {"name", "Бэлгийн карт"}, {"product_uom_qty", 1.0},
                                                  {"price_unit", -applied}, {"reward_program_type", "gift_card"}},
                                             order["id"].get<qint64>() * 10 + 9));
    return true;
}

void registerSaleOrders(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_list/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !params.value("states", Json()).is_array() || !hasInteger(params, "limit") || !hasInteger(params, "offset"))
            return errorReply(QStringLiteral("company_id, states, limit and offset are required"), 400);
        const QString balance = textOf(params, "remaining_balance");
        // The filter may be left out, but once present it has to be one of the two known words.
        if (params.contains("remaining_balance") && balance != QLatin1String("paid") && balance != QLatin1String("pending"))
            return erpCode("invalid_remaining_balance_filter");
        const QString search = textOf(params, "search").toLower();
        const QString from = textOf(params, "date_from");
        const QString to = textOf(params, "date_to");
        Json matching = Json::array();
        // Walks backwards, highest id first. The iterator is decremented at the top of the body,
        // so each `continue` below still moves on.
        for (auto it = state->orders.cend(); it != state->orders.cbegin();) {
            const Json& order = *--it;
            if (std::find(params["states"].begin(), params["states"].end(), order["state"]) == params["states"].end())
                continue;
            const QString orderNo = QString::fromStdString(order.value("name", "")).toLower();
            const QString customer = QString::fromStdString(order.value("partner_name", "")).toLower();
            // Matches part of the order number or of the partner name, ignoring case. The last
            // name and phone are not searched.
            if (!search.isEmpty() && !orderNo.contains(search) && !customer.contains(search))
                continue;
            const QString day = bookingDay(order);
            // Both ends are inclusive and compared as "yyyy-MM-dd" text. An order without a
            // booking drops out as soon as either end is given.
            if ((!from.isEmpty() && (day.isEmpty() || day < from)) || (!to.isEmpty() && (day.isEmpty() || day > to)))
                continue;
            // Anything up to 0.01 counts as settled, the same tolerance the invoices use, so
            // rounding does not keep an order pending.
            const bool open = number(order, "remaining_balance") > 0.01;
            if ((balance == QLatin1String("paid") && open) || (balance == QLatin1String("pending") && !open))
                continue;
            matching.push_back(order);
        }
        const qint64 limit = params["limit"].get<qint64>();
        const qint64 offset = params["offset"].get<qint64>();
        Json page = Json::array();
        // Offset 20 with limit 10 gives positions 20 to 29. A negative offset or one past the end
        // gives an empty page, while "total" still counts all matches.
        for (qint64 n = offset; n >= 0 && n < qint64(matching.size()) && n < offset + limit; ++n)
            page.push_back(matching[std::size_t(n)]);
        return erpReply(Json{{"orders", page}, {"total", matching.size()}, {"limit", limit}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_upsert/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "partner_id"))
            return errorReply(QStringLiteral("company_id and partner_id are required"), 400);
        // An integer id means an update, and an unknown one is refused rather than created.
        // Without an id the request goes on to the creation below.
        if (hasInteger(params, "id")) {
            auto order = state->orders.find(params["id"].get<qint64>());
            if (order == state->orders.end())
                return erpRefusal("order_not_found", "Захиалга олдсонгүй");
            if (params.contains("order_line") && params["order_line"].is_array()) {
                (*order)["order_line"] = upsertedLines(params["order_line"], *state, (*order)["order_line"]);
                recompute(*order);
            }
            // Both keys are written, because bookingDay prefers the first and would otherwise go
            // on showing an old time.
            if (params.contains("qir_service_appointment_at")) {
                (*order)["service_appointment_at"] = params["qir_service_appointment_at"];
                (*order)["qir_service_appointment_at"] = params["qir_service_appointment_at"];
            }
            for (const char* key : {"appointment_status", "partner_id"})
                if (params.contains(key))
                    (*order)[key] = params[key];
            // An id of 0 or less clears the invoiced partner: both the id and the partner object
            // become false.
            if (hasInteger(params, "partner_invoice_id")) {
                const qint64 invoicePartner = params["partner_invoice_id"].get<qint64>();
                (*order)["partner_invoice_id"] = invoicePartner > 0 ? Json(invoicePartner) : Json(false);
                (*order)["partner_invoice"] = invoicePartner > 0 ? partnerNamed(invoicePartner) : Json(false);
            }
            // Comes after the lines, since the card's amount depends on their new total and new
            // lines would replace its reward line.
            if (params.contains("gift_card_code") && !applyGiftCard(*order, textOf(params, "gift_card_code")))
                return erpRefusal("gift_card_not_found", "Бэлгийн карт олдсонгүй");
            // applyGiftCard leaves the totals as they were before its line, so they are brought up
            // to date before the reply copies the order.
            recompute(*order);
            return erpReply(Json{{"sale_order", *order}, {"created", false}});
        }
        // Only orders from the terminal are created here. The line list may be empty but has to be
        // an array.
        if (params.value("order_source", "") != "zarvpos" || !params.value("order_line", Json()).is_array())
            return erpRefusal("invalid_order", "Захиалгын мэдээлэл дутуу байна");
        const qint64 id = state->nextOrderId++;
        // A seeded order serves as the template for fields the request does not carry, such as the
        // price list and the validity date. The number, state, customer, booking, lines, invoices
        // and pickings are replaced below.
        Json order = seedOrder(1, *state);
        state->penalties.remove(1);
        const Json customer = partnerNamed(params["partner_id"].get<qint64>());
        order["id"] = id;
        order["name"] = QStringLiteral("S%1").arg(id, 5, 10, QLatin1Char('0')).toStdString();
        order["state"] = "draft";
        order["partner_id"] = params["partner_id"];
        order["partner_name"] = customer["name"];
        order["order_source"] = "zarvpos";
        order["appointment_status"] = params.value("appointment_status", Json("scheduled"));
        // The template's booking must not leak into the new order, so one sent without an
        // appointment has no "service_appointment_at".
        order.erase("service_appointment_at");
        if (params.contains("qir_service_appointment_at"))
            order["service_appointment_at"] = params["qir_service_appointment_at"];
        order["partner_invoice_id"] = params.value("partner_invoice_id", params["partner_id"]);
        order["order_line"] = upsertedLines(params["order_line"], *state);
        order["invoices"] = Json::array();
        order["pickings"] = Json::array();
        // A refused card returns before the insert, so no order is stored, though its number has
        // been used up.
        if (params.contains("gift_card_code") && !applyGiftCard(order, textOf(params, "gift_card_code")))
            return erpRefusal("gift_card_not_found", "Бэлгийн карт олдсонгүй");
        recompute(order);
        state->orders.insert(id, order);
        return erpReply(Json{{"sale_order", order}, {"created", true}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_confirm/"), onOrder(state, [](Json& order, const Json&) {
        // Drafts and sent orders become "sale", and confirming twice changes nothing. No totals
        // depend on the state, so recompute is not needed.
        if (order.value("state", "") == "cancel")
            return erpRefusal("order_cancelled", "Цуцлагдсан захиалга");
        order["state"] = "sale";
        return erpReply(Json{{"sale_order", order}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_cancel/"), onOrder(state, [](Json& order, const Json&) {
        // Checked before the payments, so a completed appointment with a paid invoice reports the
        // appointment.
        if (order.value("appointment_status", "") == "completed")
            return erpCode("cancel_blocked_appointment_completed");
        // Total minus residual is what has been settled. One live invoice with more than 0.01
        // settled blocks the cancellation, and the loop finishes before anything is changed.
        for (const Json& invoice : order["invoices"])
            if (invoice.value("state", "") != "cancel" && number(invoice, "amount_total") - number(invoice, "amount_residual") > 0.01)
                return erpCode("cancel_blocked_payments");
        order["state"] = "cancel";
        for (Json& invoice : order["invoices"])
            invoice["state"] = "cancel";
        // With the invoices cancelled, the posted amount falls to 0 and the balance is the full
        // order total.
        recompute(order);
        return erpReply(Json{{"sale_order", order}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_picking_validate/"), onOrder(state, [](Json& order, const Json& params) {
        if (!hasInteger(params, "picking_id"))
            return errorReply(QStringLiteral("picking_id is required"), 400);
        for (Json& picking : order["pickings"])
            if (picking["id"] == params["picking_id"]) {
                picking["state"] = "done";
                // Refreshes "delivery_aggregate_state", which turns to "done" once no picking is
                // left open.
                recompute(order);
                return erpReply(Json{{"picking_id", params["picking_id"]}, {"state", "done"}});
            }
        return erpRefusal("picking_not_found", "Хүргэлт олдсонгүй");
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_shipping_carrier_validate/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "partner_shipping_id"))
            return errorReply(QStringLiteral("partner_shipping_id is required"), 400);
        // A fixed answer that looks at no order: the carrier name is echoed and delivery costs
        // 5000.
        return erpReply(Json{{"carrier_name", params.value("carrier_name", "")}, {"available", true}, {"applicable", true},
                             {"delivery_price", 5000.0}});
    });
}

void registerPricing(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_pricing_compute/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !params.value("order_line", Json()).is_array())
            return errorReply(QStringLiteral("order_line is required"), 400);
        // An integer below 1 is refused like a missing partner, as a business refusal and not a
        // 400.
        if (!hasInteger(params, "partner_id") || params["partner_id"].get<qint64>() < 1)
            return erpRefusal("partner_required", "Харилцагч сонгоно уу");
        // Every line as the ERP would price it on an order, with its taxes; the totals of all.
        Json lines = Json::array();
        double total = 0, untaxed = 0;
        for (const Json& sent : params["order_line"]) {
            // One bad entry refuses the whole request, unlike an upsert, which skips it.
            if (!sent.is_object())
                return errorReply(QStringLiteral("order_line entries must be objects"), 400);
            // Nothing is stored, so the id is a placeholder and is removed on the next line.
            Json line = pricedLine(sent, 0);
            line.erase("id");
            // Echoed so that the sender can match each priced line to its own item; null when none
            // was sent.
            line["item_id"] = sent.value("item_id", Json());
            line["amount_total"] = line["price_total"];
            total += number(line, "price_total");
            untaxed += number(line, "price_subtotal");
            lines.push_back(line);
        }
        // The tax is again the difference of the sums. Two of product 501 without a price give
        // 170000 in total, 154545.45 untaxed and 15454.55 tax.
        return erpReply(Json{{"lines", lines},
                             {"promotion_lines", Json::array()},
                             {"loyalty_discounts", Json::array()},
                             {"amount_untaxed", rounded(untaxed)},
                             {"amount_tax", rounded(total - untaxed)},
                             {"amount_total", rounded(total)},
                             {"message", ""}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_discount_apply/"), onOrder(state, [state](Json& order, const Json& params) {
        if (params.value("discount_mode", "") != "fixed_amount" || !params.value("value", Json()).is_number())
            return erpRefusal("invalid_discount", "Хөнгөлөлт буруу байна");
        const double value = params["value"].get<double>();
        if (!(value > 0))
            return erpRefusal("invalid_discount", "Хөнгөлөлт буруу байна");
        // Allows half a hundredth for rounding: on an order of 45000 a discount of 45000 passes
        // and 45000.01 is refused.
        if (order.value("amount_total", 0.0) - value < -0.005)
            return erpRefusal("discount_too_large", "Хөнгөлөлт захиалгын дүнгээс их байна");
        // The discount wizard adds one discount line of the fixed amount; its reason names it.
        const QString reason = textOf(params, "discount_reason").trimmed();
        const QString name = reason.isEmpty() ? QStringLiteral("Хөнгөлөлт") : QStringLiteral("Хөнгөлөлт (%1)").arg(reason);
        // The "discount" kind gives the line a list price of 0. On an order of 85000 a discount of
        // 5000 leaves a total of 80000 and raises "discount_amount" by 5000.
        order["order_line"].push_back(pricedLine(Json{{"product_id", 0}, {"name", name.toStdString()}, {"product_uom_qty", 1.0},
                                                      {"price_unit", -value}, {"reward_program_type", "discount"}},
                                                 state->nextLineId++));
        recompute(order);
        return erpReply(Json{{"sale_order", order}, {"amount_total", order["amount_total"]}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_gift_card_preview/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        if (textOf(params, "gift_card_code") != seed::giftCardCode)
            return erpRefusal("gift_card_not_found", "Бэлгийн карт олдсонгүй");
        // The lines' own discounts come off first; the card pays from what is left.
        const Json lines = params.value("order_line", Json::array());
        // Works on the lines as sent and changes no order. A line without a price counts as 0
        // here, whereas pricing_compute fills in the list price.
        const double discount = linesDiscount(lines);
        // A line of 85000 with 10 percent off leaves 76500; the card then pays 50000 and 26500
        // remains.
        const double total = rounded(linesTotal(lines) - discount);
        const double applied = std::min(total, 50000.0);
        return erpReply(Json{{"gift_card_code", seed::giftCardCode.toStdString()}, {"balance", 50000.0},
                             {"applied_amount", applied}, {"reward_amount", -applied}, {"amount_discount", discount},
                             {"amount_total", rounded(total - applied)},
                             {"gift_card", Json{{"code", seed::giftCardCode.toStdString()}, {"reward_amount", -applied}}}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/loyalty_gift_card_programs_list/"), [](const RecordedRequest& request) {
        if (companyParams(request).is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        return erpReply(Json{{"programs", seededGiftCardPrograms()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/loyalty_gift_cards_list/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "program_id"))
            return errorReply(QStringLiteral("program_id is required"), 400);
        Json cards = Json::array();
        // Inactive, expired and empty cards are listed too, so telling them apart is left to the
        // reader of "active", "expiration_date" and "points".
        for (const Json& card : seededGiftCards())
            if (card["program_id"] == params["program_id"])
                cards.push_back(card);
        return erpReply(Json{{"cards", cards}});
    });
}

/// The invoice with the id among the orders, and its order; null pointers when none has it.
std::pair<Json*, Json*> findInvoice(ErpState& state, qint64 invoiceId)
{
    // Orders are searched in ascending id and the first match is returned. The pointers lead into
    // the stored JSON, so edits through them last, but adding to that invoice array may invalidate
    // them; use them right away.
    for (Json& order : state.orders)
        for (Json& invoice : order["invoices"])
            if (invoice.value("id", Json()) == invoiceId)
                return {&invoice, &order};
    return {nullptr, nullptr};
}

void registerInvoices(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_create_invoice/"), onOrder(state, [state](Json& order, const Json& params) {
        if (params.value("post_invoice", false) != true)
            return errorReply(QStringLiteral("post_invoice must be true"), 400);
        if (order.value("state", "") != "sale")
            return erpRefusal("sale_order_not_confirmed", "Захиалга баталгаажаагүй байна");
        // Cancelled invoices do not count, so cancelling one makes its amount available for
        // invoicing again.
        double invoiced = 0;
        for (const Json& invoice : order["invoices"])
            if (invoice.value("state", "") != "cancel")
                invoiced += number(invoice, "amount_total");
        const double uninvoiced = rounded(number(order, "amount_total") - invoiced);
        const QString method = textOf(params, "advance_payment_method");
        // Without an advance method the whole remainder is invoiced. A percentage is taken of the
        // order total and not of the remainder: 30 percent of 145000 is 43500 however much was
        // invoiced before.
        double amount = uninvoiced;
        if (method == QLatin1String("fixed"))
            amount = number(params, "fixed_amount");
        else if (method == QLatin1String("percentage"))
            amount = rounded(number(order, "amount_total") * number(params, "amount") / 100);
        // Nothing left to invoice is a success with an empty list, so callers have to check that
        // an id came back. This is tested before the upper limit.
        if (uninvoiced <= 0.01 || amount <= 0.01)
            return erpReply(Json{{"invoice_ids", Json::array()}});
        if (amount > uninvoiced + 0.01)
            return erpRefusal("amount_exceeds_uninvoiced", "Нэхэмжлэх дүн үлдэгдлээс их байна");
        const qint64 invoiceId = state->nextInvoiceId++;
        // Residual equals total, so the invoice starts unpaid. Naming any advance method marks it
        // as a down payment.
        order["invoices"].push_back(invoiceOf(invoiceId, QString::fromStdString(order.value("name", "")), rounded(amount),
                                              rounded(amount), !method.isEmpty()));
        recompute(order);
        return erpReply(Json{{"invoice_ids", Json::array({invoiceId})}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_invoice_cancel/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "invoice_id"))
            return errorReply(QStringLiteral("invoice_id is required"), 400);
        const auto [invoice, order] = findInvoice(*state, params["invoice_id"].get<qint64>());
        if (!invoice)
            return erpCode("invoice_not_found");
        // A cancelled invoice ends here, so a second cancellation is refused.
        if (invoice->value("state", "") != "posted")
            return erpCode("invoice_not_posted");
        if (number(*invoice, "amount_total") - number(*invoice, "amount_residual") > 0.01)
            return erpCode("invoice_has_payment");
        (*invoice)["state"] = "cancel";
        // Takes the cancelled invoice out of the order's posted amount.
        recompute(*order);
        return erpReply(Json{{"invoice_id", params["invoice_id"]}, {"state", "cancel"}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo_invoice_register_payment/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "invoice_id") || !params.value("amount", Json()).is_number())
            return errorReply(QStringLiteral("invoice_id and amount are required"), 400);
        const double amount = params["amount"].get<double>();
        // Tested before the lookup, so a zero or negative amount is refused for unknown invoices
        // as well.
        if (amount <= 0)
            return erpRefusal("invalid_amount", "Төлбөрийн дүн буруу байна");
        const auto [invoice, order] = findInvoice(*state, params["invoice_id"].get<qint64>());
        // An invoice of none of the seeded orders (the invoice payments of the sale screen
        // name their own) is paid as the back-office would pay it.
        if (!invoice)
            return erpReply(Json{{"payment_id", 9101}, {"invoice_id", params["invoice_id"]}, {"payment_state", "paid"}});
        if (invoice->value("state", "") == "cancel")
            return erpRefusal("invoice_cancelled", "Цуцлагдсан нэхэмжлэх");
        (*invoice)["amount_residual"] = rounded(std::max(0.0, number(*invoice, "amount_residual") - amount));
        // Has to run before the reply, which reads the "payment_state" derived here: a residual of
        // 85000 after a payment of 50000 is 35000 and "partial". Paying more than is owed stops at
        // 0.
        recompute(*order);
        return erpReply(Json{{"payment_id", 9101}, {"invoice_id", params["invoice_id"]}, {"payment_state", (*invoice)["payment_state"]}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_refund_preview/"), onOrder(state, [state](Json& order, const Json&) {
        Json posted = Json::array();
        for (const Json& invoice : order["invoices"])
            if (invoice.value("state", "") == "posted" && invoice.value("move_type", "") == "out_invoice")
                posted.push_back(Json{{"id", invoice["id"]}, {"name", invoice["name"]}, {"amount_total", invoice["amount_total"]}});
        // An order without an entry has no fee. A fee of 10 percent gives a refund ratio of 0.9.
        const double penalty = state->penalties.value(order["id"].get<qint64>(), 0);
        return erpReply(Json{{"penalty_applies", penalty > 0},
                             {"penalty_percent", penalty},
                             {"refund_line_ratio", 1 - penalty / 100},
                             {"posted_invoices", posted}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_refund_submit/"), onOrder(state, [state](Json& order, const Json& params) {
        if (params.value("confirm", false) != true)
            return erpRefusal("not_confirmed", "Буцаалтыг баталгаажуулна уу");
        if (order.value("appointment_status", "") == "completed")
            return erpCode("refund_blocked_appointment_completed");
        // The same fee the preview shows, so the refunded share matches what was announced.
        const double ratio = 1 - state->penalties.value(order["id"].get<qint64>(), 0) / 100;
        // What was actually paid, worked out from the balance and not from the invoices. With
        // 85000 paid and a 10 percent fee, the credit note is 76500.
        const double paid = number(order, "amount_total") - number(order, "remaining_balance");
        const qint64 creditNoteId = state->nextInvoiceId++;
        Json creditNote = invoiceOf(creditNoteId, QString::fromStdString(order.value("name", "")), rounded(paid * ratio), 0, false);
        // Without this type recompute would add the credit note as another payment instead of
        // subtracting it.
        creditNote["move_type"] = "out_refund";
        order["invoices"].push_back(creditNote);
        // Only the order is cancelled. Its invoices stay posted, unlike in the cancel route, so
        // that the credit note is set against them.
        order["state"] = "cancel";
        recompute(order);
        return erpReply(Json{{"credit_note_id", creditNoteId}, {"refunded_amount", rounded(paid * ratio)}});
    }));
    // The e-receipt of an order: registered with the numbers the terminal sent, and the
    // order marked as having its e-receipt.
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/vatps/send/"), [state](const RecordedRequest& request) {
        // The whole body is the receipt here; this route asks for no "company_id".
        const Json body = jsonBody(request);
        if (!body.is_object() || body.empty())
            return errorReply(QStringLiteral("the e-receipt is empty"), 400);
        // A missing or non-integer order id becomes 0, and the receipt still gets its numbers.
        const Json sentId = body.value("sale_order_id", Json());
        const qint64 orderId = sentId.is_number_integer() ? sentId.get<qint64>() : 0;
        // One counter for all orders, so two receipts of the same order also get different bill
        // ids.
        const qint64 receipt = state->nextReceiptNo++;
        // Amounts go back as text with two decimals: 85000 becomes "85000.00". One that was not
        // sent as a number becomes an empty string.
        const auto amount = [&body](const char* key) {
            const Json value = body.value(key, Json());
            return value.is_number() ? QString::number(value.get<double>(), 'f', 2).toStdString() : std::string();
        };
        // Four zeros, the order padded to 10 digits and the receipt padded to 19 make 33 digits in
        // all.
        const QString billId = QStringLiteral("0000%1%2").arg(orderId, 10, 10, QLatin1Char('0')).arg(receipt, 19, 10, QLatin1Char('0'));
        const Json vatps{{"qrcode", QStringLiteral("8%1%2").arg(orderId, 12, 10, QLatin1Char('0')).arg(receipt, 8, 10, QLatin1Char('0')).toStdString()},
                         {"lottery", QStringLiteral("AB %1").arg(12345677 + receipt, 8, 10, QLatin1Char('0')).toStdString()},
                         {"billId", billId.toStdString()},
                         {"bill_date", textOf(body, "datetime").toStdString()},
                         {"total", amount("total")},
                         {"total_vat", amount("total_vat")},
                         {"total_no_tax", amount("total_no_tax")},
                         {"total_city_tax", amount("total_capital_tax")}};
        // Every registration is kept, a repeat of the same receipt included, and listed with
        // the order.
        if (state->orders.contains(orderId)) {
            // Reached only for an order that exists; for any other id the numbers are returned and
            // nothing is recorded.
            Json& ebarimt = state->orders[orderId]["ebarimt"];
            ebarimt["vatps_success"] = true;
            // A copy, so the two fields added for the listing do not show up in the reply.
            Json listedReceipt = vatps;
            listedReceipt["bill_type"] = body.value("vatps_bill_type", Json());
            listedReceipt["customer_no"] = body.value("vatps_customer_no", Json(""));
            // Seeded orders start with "vatps_success" alone, so the array is created with the
            // first receipt.
            if (!ebarimt.contains("receipts") || !ebarimt["receipts"].is_array())
                ebarimt["receipts"] = Json::array();
            ebarimt["receipts"].push_back(listedReceipt);
        }
        return okReply(Json{{"success", true}, {"vatps", vatps}});
    });
}

Json countries()
{
    return Json::array({Json{{"id", 146}, {"name", "Монгол"}, {"code", "MN"}},
                        Json{{"id", 48}, {"name", "Хятад"}, {"code", "CN"}},
                        Json{{"id", 182}, {"name", "Өмнөд Солонгос"}, {"code", "KR"}},
                        Json{{"id", 193}, {"name", "Орос"}, {"code", "RU"}},
                        Json{{"id", 113}, {"name", "Япон"}, {"code", "JP"}}});
}

Json statesOf(qint64 countryId)
{
    // 146 is Mongolia in the country list above, and the two have to keep the same id. Any other
    // country succeeds with an empty list.
    if (countryId != 146)
        return Json::array();
    return Json::array({Json{{"id", 11}, {"name", "Улаанбаатар"}, {"code", "UB"}},
                        Json{{"id", 21}, {"name", "Дорноговь"}, {"code", "DG"}},
                        Json{{"id", 23}, {"name", "Дархан-Уул"}, {"code", "DU"}},
                        Json{{"id", 6}, {"name", "Өвөрхангай"}, {"code", "OH"}}});
}

void registerGeography(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/geo/country/list/"), [](const RecordedRequest& request) {
        if (companyParams(request).is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        return erpReply(Json{{"countries", countries()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/geo/state/list/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "country_id"))
            return errorReply(QStringLiteral("country_id is required"), 400);
        return erpReply(Json{{"states", statesOf(params["country_id"].get<qint64>())}});
    });
}

/// The ERP state of each server that has the relay.
QHash<const FakeBackoffice*, std::weak_ptr<ErpState>>& erpStates()
{
    // Weak pointers, so this table does not keep a state alive: the route handlers own it. Keyed
    // by the server's address, which is why an entry has to go when its server does.
    static QHash<const FakeBackoffice*, std::weak_ptr<ErpState>> states;
    return states;
}

} // namespace

bool putErpOrder(FakeBackoffice& server, const Json& order)
{
    // Both a server without the ERP routes and one whose state is gone give a null pointer here,
    // and the caller gets false.
    const std::shared_ptr<ErpState> state = erpStates().value(&server).lock();
    if (!state || !order.is_object() || !order.value("id", Json()).is_number_integer())
        return false;
    Json kept = order;
    // Works on a copy, overwriting any totals the caller set. They are summed from the lines'
    // "price_total", "price_subtotal" and "list_price", so the lines have to carry those fields.
    recompute(kept);
    // An order already stored under this id is replaced.
    state->orders.insert(order["id"].get<qint64>(), kept);
    return true;
}

namespace {

void forgetErpState(const FakeBackoffice* server)
{
    // Uses the pointer only as a key. It runs while the server is being destroyed, so the object
    // must not be accessed here.
    erpStates().remove(server);
}

} // namespace

void registerErpRoutes(FakeBackoffice& server)
{
    // The handlers registered below each take a share of this state, so it outlives this function.
    auto state = std::make_shared<ErpState>();
    erpStates().insert(&server, state);
    // Removes the entry with the server, so a later server at the same address does not find it.
    // The pointer is captured by value, because the reference would not be usable for longer than
    // this call.
    QObject::connect(&server, &QObject::destroyed, [raw = &server] { forgetErpState(raw); });
    for (qint64 i = 1; i <= seed::saleOrderCount; ++i)
        state->orders.insert(i, seedOrder(i, *state));
    // Has to follow the loop, as it rewrites two of the orders seeded there.
    seedConsolidatedInvoice(*state);
    registerSaleOrders(server, state);
    registerPricing(server, state);
    registerInvoices(server, state);
    registerGeography(server);
}

} // namespace zarv::fake
