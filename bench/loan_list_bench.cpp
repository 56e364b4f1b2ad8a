// The loan list over 5,000 invoices in the shape the back-office's invoice list sends:
//  - BM_ParseGroupFilterCount: the reply read into loan records on a worker thread's code
//    path (parseLoanList), then the three filter counts and the day groups of the open loans,
//    as one load of the list screen does;
//  - BM_SearchKeystroke: one keystroke of the search field (filter and regroup for the
//    longer text), alternating between two texts so that every run does the work.
#include "features/loans/domain/loan_book.h"

#include <benchmark/benchmark.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kInvoices = 5'000;

Json invoiceList()
{
    const char* names[] = {"Бат-Эрдэнэ", "Сарантуяа", "Ган-Очир", "Дорж", "Оюунчимэг"};
    Json data = Json::array();
    for (int i = 0; i < kInvoices; ++i) {
        const double total = 10'000.0 + (i % 97) * 250.0;
        const double remaining = i % 5 == 0 ? 0.0 : total / (1 + i % 3);
        char date[32];
        std::snprintf(date, sizeof date, "2025-%02d-%02dT10:%02d:00", 1 + i % 12, 1 + i % 28, i % 60);
        // Built with append: GCC 12's -Wrestrict misfires on "literal" + std::string at -O3.
        const std::string n = std::to_string(i);
        std::string pk("INV-"), number("INV/2025/"), customer("C");
        pk.append(n);
        number.append(n);
        customer.append(std::to_string(i % 300));
        data.push_back(Json{{"pk", pk},
                            {"flag", i % 50 == 0 ? 99 : 1},
                            {"invoice_number", number},
                            {"invoice_date", date},
                            {"invoice_type", {{"key", "in_invoice"}}},
                            {"invoice_status", {{"key", "posted"}}},
                            {"payment_status", remaining > 0 ? "not_paid" : "paid"},
                            {"customer_id", customer},
                            {"customer_name", names[i % 5]},
                            {"total_amount", total},
                            {"remaining_amount", remaining},
                            {"lines", Json::array({Json{{"description", "Сүү 1л"}, {"quantity", 2}, {"price_unit", 3000}, {"amount", 6000}}})},
                            {"account", {{"key", "120100"}}}});
    }
    return Json{{"data", data}};
}

LoanBook bookOf(const Json& ret)
{
    LoanBook book;
    for (LoanPayment& loan : parseLoanList(ret))
        book.loans.append(std::make_shared<LoanPayment>(std::move(loan)));
    book.returnedNumbers = {QStringLiteral("INV/2025/7"), QStringLiteral("INV/2025/77")};
    return book;
}

void BM_ParseGroupFilterCount(benchmark::State& state)
{
    const Json ret = invoiceList();
    for (auto _ : state) {
        const LoanBook book = bookOf(ret);
        int counts = book.countFor(LoanFilter::open) + book.countFor(LoanFilter::paid) + book.countFor(LoanFilter::returned);
        const QList<LoanGroup> groups = book.groups(LoanFilter::open, QString());
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_ParseGroupFilterCount)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state)
{
    const LoanBook book = bookOf(invoiceList());
    const QString texts[] = {QStringLiteral("бат"), QStringLiteral("бат-")};
    int i = 0;
    for (auto _ : state) {
        const QList<LoanGroup> groups = book.groups(LoanFilter::open, texts[i++ % 2]);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
