// One page of the appointment list: 50 sale orders of 20 lines and 5 invoices each, in the
// shape the ERP's sale-order list answers (every second pair of orders shares a consolidated
// invoice of one payment customer, so that the grouping has headers to make):
//  - MapAndGroup: every order mapped into its record (SaleOrderMapping::mapSaleOrder), then
//    the table's items made (groupAppointments), as one page load does after the reply was
//    read;
//  - ParseMapAndGroup: the same with the reply's text read into JSON first;
//  - Map and Group: the two steps alone;
//  - FirstPaint: the table of the list screen (its header and a row for each order of the
//    loaded page, in a scroll area as the screen holds them) built in a window of the
//    terminal's size (1240 × 620 of table, offscreen), laid out and painted once; the
//    screen's header and filter bars, which read the session's services, are not counted;
//  - FullScroll: every row's invoices open, the rows scrolled from the top to the bottom 40
//    pixels a frame, each frame painted; fps is frames per second of that, max_frame_ms the
//    slowest frame.
#include "features/appointments/data/sale_order_mapping.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_list_state.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_table_header.h"
#include "features/appointments/presentation/appointment_table_row.h"
#include "foundation/notifiers/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

// Together these give a page of 1000 order lines and 250 invoice entries.
constexpr int kOrders = 50;
constexpr int kLines = 20;
constexpr int kInvoices = 5;

// Appends `n` without padding. Callers that want a fixed width add an offset, as 10'000 + n does
// for five digits.
std::string number(const char* prefix, qint64 n)
{
    std::string text(prefix);
    text.append(std::to_string(n));
    return text;
}

// Prices repeat every nine lines and quantities every three. For n = 4 the unit price is 25000 and
// the quantity 2, so the total is 50000, of which about 45454.55 is untaxed and 4545.45 is the 10%
// tax.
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

// The payment state follows from the residual: up to 0.01 counts as paid, which absorbs rounding.
// A consolidated invoice reports two linked orders, matching the pairs that orderList makes.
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

// Builds the page purely from the indexes, so every run and every benchmark here works on the same
// data.
Json orderList()
{
    Json orders = Json::array();
    for (int i = 0; i < kOrders; ++i) {
        const std::string orderNo = number("S", 10'000 + i);
        Json lines = Json::array();
        double total = 0;
        for (int n = 0; n < kLines; ++n) {
            lines.push_back(orderLine(qint64(i) * 100 + n, i + n));
            // Reads the total back from the line just added, so the order's amount is the sum of
            // what its lines say.
            total += lines.back()["price_total"].get<double>();
        }
        Json invoices = Json::array();
        // Orders 4k and 4k + 1 share their first invoice, consolidated for one payment customer.
        const bool shared = i % 4 < 2;
        for (int n = 0; n < kInvoices; ++n) {
            const bool consolidated = shared && n == 0;
            // Orders 4 and 5 both get 90001 for their first invoice, which is what ties them
            // together; invoice 1 of order 4 gets 70041. The plain ids end at 70494, below the
            // shared range. Fifty orders make 13 pairs, the last being 48 and 49.
            const qint64 id = consolidated ? 90'000 + i / 4 : 70'000 + qint64(i) * 10 + n;
            // Each invoice carries an equal share of the order's total. Those with an even index
            // are paid and the others fully open, so both payment states occur in every order.
            invoices.push_back(invoice(id, orderNo, total / kInvoices, n % 2 == 0 ? 0.0 : total / kInvoices, consolidated));
        }
        // The paying customer is shared in step with the invoice: orders 4 and 5 both have
        // partner_invoice_id 8901, while an unshared order pays as its own partner, 8801 to 8808.
        // The two ranges do not overlap.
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

// An order the mapping gives no record for is left out, so the result can be shorter than the
// input; the reserved size is only the upper bound.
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
    // Built once outside the loop, so making the test data is not measured.
    const Json orders = orderList();
    qsizetype items = 0;
    for (auto _ : state) {
        const QList<AppointmentListItem> grouped = groupAppointments(mapped(orders));
        items = grouped.size();
        benchmark::DoNotOptimize(grouped.constData());
    }
    // Counts what the last pass produced, rows and group headers together; the input is the same
    // in each pass, so one pass stands for them all.
    state.counters["items"] = double(items);
}

void BM_ParseMapAndGroup(benchmark::State& state)
{
    const std::string text = Json{{"orders", orderList()}, {"total", 130}, {"limit", 50}}.dump();
    for (auto _ : state) {
        // Parsed anew in each pass, since this is the step the benchmark adds to MapAndGroup. As
        // the reply is const, indexing it cannot insert a key, so "orders" has to be present.
        const Json reply = Json::parse(text);
        const QList<AppointmentListItem> grouped = groupAppointments(mapped(reply["orders"]));
        benchmark::DoNotOptimize(grouped.constData());
    }
    // Lets the library report throughput as well, counted in UTF-8 bytes of the reply's text.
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
    // Mapping is done before the loop, which leaves the grouping to be timed.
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

/// A list whose state the bench sets as a load would.
class LoadedList : public AppointmentListNotifier {
public:
    // The base is given a repository to hold, but the bench sets the state itself and starts no
    // load.
    LoadedList() : AppointmentListNotifier(std::make_shared<AppointmentRepositoryImpl>()) {}
    using AppointmentListNotifier::setState;
};

// Puts the mapped page behind appointmentListProvider. It must exist before a Table is built,
// because the Table's constructor reads the list through this scope, and must outlive it, because
// the rows are handed the scope too.
struct ScreenFixture {
    ScreenFixture() : list(std::make_shared<LoadedList>())
    {
        AppointmentListState loaded;
        loaded.appointments = mapped(orderList());
        // The Table builds its rows from the filtered list, so it is filled with the whole page,
        // as if no filter were set.
        loaded.filteredAppointments = loaded.appointments;
        loaded.total = 130;
        list->setState(loaded);
        scope.overrideWith(appointmentListProvider, std::shared_ptr<AppointmentListNotifier>(list));
    }
    std::shared_ptr<LoadedList> list;
    ProviderScope scope;
};

// Keeps handling events until `ms` have passed, so timers and animations can advance.
// processEvents returns early when nothing is pending, hence the loop around it.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The table as the list screen holds it: the header over a scroll area of rows, one per
/// order of the page.
struct Table {
    // Builds the whole widget tree and shows the window, but painting is left to the caller.
    // Everything made with `new` here ends up under `window`, which deletes it.
    explicit Table(ProviderScope& scope)
    {
        window.resize(1240, 620);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new AppointmentTableHeader(&window));
        column->addWidget(scroll, 1);
        auto* body = new QWidget;
        auto* rowsLayout = new QVBoxLayout(body);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        const AppointmentListState& state = scope.read(appointmentListProvider).state();
        // Each item is either an order's row or the header of a group, and the two branches below
        // cover both. The layout keeps the order in which the grouping lists them.
        for (const AppointmentListItem& item : groupAppointments(state.filteredAppointments)) {
            if (const auto* row = std::get_if<AppointmentRowItem>(&item)) {
                auto* widget = new AppointmentTableRow(scope, row->index, row->orderId, row->isGrouped, body);
                rowsLayout->addWidget(widget);
                // Non-owning pointers, kept so that FullScroll can open the rows; the group
                // headers are not among them.
                rows.append(widget);
            } else {
                rowsLayout->addWidget(new InvoiceGroupHeaderRow(std::get<AppointmentGroupHeaderItem>(item), body));
            }
        }
        // Takes up spare height, so that a short list keeps its rows at the top instead of
        // stretching them.
        rowsLayout->addStretch(1);
        // The scroll area takes ownership of the body, which had no parent until now. The body's
        // layout has to be set before this call, as Qt requires.
        scroll->setWidget(body);
        scroll->setWidgetResizable(true);
        window.show();
    }
    // Declared before `scroll`, whose initialiser takes this window as its parent.
    QWidget window;
    QScrollArea* scroll = new QScrollArea(&window);
    QList<AppointmentTableRow*> rows;
};

void BM_FirstPaint(benchmark::State& state)
{
    ScreenFixture fixture;
    for (auto _ : state) {
        // A new table for each pass, so that no pass profits from widgets already laid out or
        // painted.
        auto table = std::make_unique<Table>(fixture.scope);
        QApplication::processEvents();
        // repaint() paints before it returns, whereas update() would only queue the work and could
        // leave it out of the measured time.
        table->window.repaint();
        // Destroying the table and handling the events this leaves behind are kept off the clock.
        state.PauseTiming();
        table.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_FullScroll(benchmark::State& state)
{
    ScreenFixture fixture;
    Table table(fixture.scope);
    // Lets the window's show and layout events run before the rows are opened.
    QApplication::processEvents();
    for (AppointmentTableRow* row : table.rows)
        row->toggleExpanded();
    settle(400); // the rows' opening animations
    QScrollBar* bar = table.scroll->verticalScrollBar();
    double frames = 0, seconds = 0, longest = 0;
    for (auto _ : state) {
        // Each pass starts from the top, and the jump back is handled before the `run` timer
        // starts, so it does not count towards fps.
        bar->setValue(0);
        QApplication::processEvents();
        QElapsedTimer run;
        run.start();
        // Stops at the last multiple of 40 within the range: a maximum of 100 draws frames at 0,
        // 40 and 80. Position 0 is drawn even when there is nothing to scroll, so `frames` is
        // above zero after one pass.
        for (int y = 0; y <= bar->maximum(); y += 40) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(y);
            // Painting at once puts both the scroll step and its drawing inside this frame's time.
            table.scroll->viewport()->repaint();
            longest = std::max(longest, double(frame.nsecsElapsed()) / 1e6);
            ++frames;
        }
        seconds += double(run.nsecsElapsed()) / 1e9;
    }
    // Taken over all passes together, not as an average of each pass's rate; the longest frame is
    // likewise the slowest of the whole run.
    state.counters["fps"] = frames / seconds;
    state.counters["max_frame_ms"] = longest;
    // This is the scroll range, that is the height of the rows less the visible part, not their
    // full height.
    state.counters["height_px"] = double(bar->maximum());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("MapAndGroup", BM_MapAndGroup)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParseMapAndGroup", BM_ParseMapAndGroup)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Map", BM_Map)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Group", BM_Group)->Unit(benchmark::kMicrosecond);
    // Building and scrolling whole tables is slow, so these two run a fixed number of passes
    // instead of letting the library choose one.
    benchmark::RegisterBenchmark("FirstPaint", BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::RegisterBenchmark("FullScroll", BM_FullScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
    // The benchmarks are registered by now, so a name filter given on the command line can select
    // among them when they are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
