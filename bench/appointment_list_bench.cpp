// One page of the appointment list: 50 sale orders of 20 lines and 5 invoices each, in the
// shape the ERP's sale-order list answers (every second pair of orders shares a consolidated
// invoice of one payment customer, so that the grouping has headers to make):
//  - MapAndGroup: every order mapped into its record (SaleOrderMapping::mapSaleOrder), then
//    the table's items made (groupAppointments), as one page load does after the reply was
//    read;
//  - ParseMapAndGroup: the same with the reply's text read into JSON first;
//  - Map and Group: the two steps alone.
#include "features/appointments/data/sale_order_mapping.h"
#include "features/appointments/domain/appointment_list_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kOrders = 50;
constexpr int kLines = 20;
constexpr int kInvoices = 5;

std::string number(const char* prefix, qint64 n)
{
    std::string text(prefix);
    text.append(std::to_string(n));
    return text;
}

Json orderLine(qint64 id, int n)
{
    const double priceUnit = 15'000.0 + 2'500.0 * (n % 9);
    const double quantity = 1.0 + n % 3;
    const double total = priceUnit * quantity;
    const double untaxed = total / 1.1;
    return Json{{"id", id},
                {"product_id", 500 + n},
                {"name", number("Үс засалт, арчилгаа №", n)},
                {"product_uom_qty", quantity},
                {"price_unit", priceUnit},
                {"discount", n % 4 == 0 ? 10.0 : 0.0},
                {"price_subtotal", untaxed},
                {"price_tax", total - untaxed},
                {"price_total", total},
                {"list_price", total},
                {"barcode", number("86500000", 10'000 + n)},
                {"tax_product_code", "83150"},
                {"taxes", Json::array({Json{{"name", "НӨАТ 10%"}, {"amount", 10.0}, {"amount_type", "percent"}, {"tax_product_code", "83150"}}})},
                {"tax_ids", Json::array({1})}};
}

Json invoice(qint64 id, const std::string& orderNo, double total, double residual, bool consolidated)
{
    return Json{{"id", id},
                {"name", number("INV/2025/", id)},
                {"ref", orderNo},
                {"invoice_date", "2025-03-07"},
                {"payment_state", residual <= 0.01 ? "paid" : "not_paid"},
                {"payment_code", number("P", id)},
                {"currency_name", "MNT"},
                {"state", "posted"},
                {"move_type", "out_invoice"},
                {"is_consolidated", consolidated},
                {"is_downpayment", false},
                {"linked_sale_order_count", consolidated ? 2 : 1},
                {"amount_total", total},
                {"amount_untaxed", total / 1.1},
                {"amount_residual", residual}};
}

Json orderList()
{
    Json orders = Json::array();
    for (int i = 0; i < kOrders; ++i) {
        const std::string orderNo = number("S", 10'000 + i);
        Json lines = Json::array();
        double total = 0;
        for (int n = 0; n < kLines; ++n) {
            lines.push_back(orderLine(qint64(i) * 100 + n, i + n));
            total += lines.back()["price_total"].get<double>();
        }
        Json invoices = Json::array();
        // Orders 4k and 4k + 1 share their first invoice, consolidated for one payment customer.
        const bool shared = i % 4 < 2;
        for (int n = 0; n < kInvoices; ++n) {
            const bool consolidated = shared && n == 0;
            const qint64 id = consolidated ? 90'000 + i / 4 : 70'000 + qint64(i) * 10 + n;
            invoices.push_back(invoice(id, orderNo, total / kInvoices, n % 2 == 0 ? 0.0 : total / kInvoices, consolidated));
        }
        Json order{{"id", 1000 + i},
                   {"name", orderNo},
                   {"state", "sale"},
                   {"partner_id", 8801 + i % 8},
                   {"partner_name", "Бат-Эрдэнэ"},
                   {"partner_last_name", "Дорж"},
                   {"partner_phone", number("9911", 1000 + i)},
                   {"partner_mobile", ""},
                   {"service_appointment_at", "2025-03-07 15:30:00"},
                   {"date_order", "2025-03-01 10:00:00"},
                   {"validity_date", "2025-04-30"},
                   {"order_source", "zarvpos"},
                   {"note", ""},
                   {"appointment_status", "scheduled"},
                   {"pricelist_id", 1},
                   {"pricelist_name", "Үндсэн үнэ"},
                   {"partner_invoice_id", shared ? 8900 + i / 4 : 8801 + i % 8},
                   {"partner_invoice", Json{{"name", shared ? number("Номин Трейд ", i / 4) : "Бат-Эрдэнэ"}, {"company_registry", "5123456"}}},
                   {"shipping_weight", 0.0},
                   {"carrier_id", false},
                   {"carrier_name", ""},
                   {"ebarimt", Json{{"vatps_success", false}}},
                   {"skip_appointment_financials", false},
                   {"order_line", lines},
                   {"invoices", invoices},
                   {"pickings", Json::array({Json{{"id", 4000 + i}, {"name", number("WH/OUT/", i)}, {"state", "assigned"},
                                                  {"partner_name", "Бат-Эрдэнэ"}, {"scheduled_date", "2025-03-07 15:30:00"}}})},
                   {"amount_total", total},
                   {"amount_untaxed", total / 1.1},
                   {"amount_tax", total - total / 1.1},
                   {"discount_amount", 0.0},
                   {"remaining_balance", total / 2},
                   {"posted_invoicing_net_amount", total},
                   {"order_line_count", kLines},
                   {"picking_count", 1},
                   {"delivery_aggregate_state", "assigned"}};
        orders.push_back(std::move(order));
    }
    return orders;
}

QList<AppointmentRecord> mapped(const Json& orders)
{
    QList<AppointmentRecord> records;
    records.reserve(qsizetype(orders.size()));
    for (const Json& order : orders)
        if (std::optional<AppointmentRecord> record = SaleOrderMapping::mapSaleOrder(order))
            records.append(std::move(*record));
    return records;
}

void BM_MapAndGroup(benchmark::State& state)
{
    const Json orders = orderList();
    qsizetype items = 0;
    for (auto _ : state) {
        const QList<AppointmentListItem> grouped = groupAppointments(mapped(orders));
        items = grouped.size();
        benchmark::DoNotOptimize(grouped.constData());
    }
    state.counters["items"] = double(items);
}

void BM_ParseMapAndGroup(benchmark::State& state)
{
    const std::string text = Json{{"orders", orderList()}, {"total", 130}, {"limit", 50}}.dump();
    for (auto _ : state) {
        const Json reply = Json::parse(text);
        const QList<AppointmentListItem> grouped = groupAppointments(mapped(reply["orders"]));
        benchmark::DoNotOptimize(grouped.constData());
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void BM_Map(benchmark::State& state)
{
    const Json orders = orderList();
    for (auto _ : state) {
        const QList<AppointmentRecord> records = mapped(orders);
        benchmark::DoNotOptimize(records.constData());
    }
}

void BM_Group(benchmark::State& state)
{
    const QList<AppointmentRecord> records = mapped(orderList());
    qsizetype headers = 0;
    for (auto _ : state) {
        const QList<AppointmentListItem> grouped = groupAppointments(records);
        headers = std::count_if(grouped.begin(), grouped.end(),
                                [](const AppointmentListItem& item) { return std::holds_alternative<AppointmentGroupHeaderItem>(item); });
        benchmark::DoNotOptimize(grouped.constData());
    }
    state.counters["headers"] = double(headers);
}

} // namespace

BENCHMARK(BM_MapAndGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMapAndGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
