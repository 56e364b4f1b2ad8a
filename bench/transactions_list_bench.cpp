// The sales list over 10,000 stored sales, with the real store in a temporary folder:
//  - BM_FirstLoadAndGrouping: the holder of the stored sales reads the "transaction" box
//    (newest first) and the list model groups the sales by day, as the list tab opens;
//  - BM_SearchKeystroke: one keystroke of the search field (the model regrouped for the
//    longer text), alternating between two texts so that every run does the work;
//  - BM_FirstSearchKeystroke: the first keystroke after a load, which also makes the
//    sales' search texts;
//  - BM_MemoryPerRecord: what the loaded list holds per sale (a figure, not a time).
#include "bench_memory.h"

#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/transactions/presentation/transaction_list_model.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <memory>

using namespace zarv;

namespace {

// Sets the size of the store, the spread of the sales over the days and the divisor of the memory
// figure, so changing it shifts all three.
constexpr int kSales = 10'000;

/// A store in a temporary folder holding kSales synced sales of three lines each, spread
/// over 60 days.
struct BenchSales {
    // As the first member it is destroyed last, after the service pointers, so the folder outlives
    // them.
    QTemporaryDir dir;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<ApiService> api;

    BenchSales()
    {
        // The paths come first, since the protector made for the store reads the key folder at
        // once.
        AppPaths::setApplicationSupportDir(dir.path() + QStringLiteral("/support"));
        setProtectorKeyDir(dir.path() + QStringLiteral("/keys"));
        auto registry = std::make_shared<AdapterRegistry>();
        (void)HiveManager::registerRecordAdapters(*registry);
        auto store = std::make_shared<BoxStore>(dir.path() + QStringLiteral("/support"),
                                                std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        HiveManager::setStore(store);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        storage = std::make_shared<StorageService>(store, registry);
        (void)QCoro::waitFor(storage->init());
        getIt.registerSingleton<StorageService>(storage);
        http = std::make_shared<HttpService>(storage);
        api = std::make_shared<ApiService>(http, storage);

        const QStringList names = {QStringLiteral("Талх Атар"), QStringLiteral("Сүү Цэвэр 1л"), QStringLiteral("Ус 0.5л"),
                                   QStringLiteral("Чихэр шоколад"), QStringLiteral("Гурил 1-р зэрэг 5кг")};
        std::vector<std::pair<BoxKey, TransactionSyncHiveModel>> sales;
        sales.reserve(kSales);
        for (int i = 0; i < kSales; ++i) {
            TransactionSyncHiveModel sale;
            sale.billNo = QString::number(i + 1);
            sale.returnCode = QStringLiteral("A B01 2503%1").arg(i, 6, 10, QLatin1Char('0'));
            sale.uniqueBillNo = QStringLiteral("00005012345ZP17%1").arg(i, 8, 10, QLatin1Char('0'));
            // Multiplying before dividing matters in integer arithmetic, as i / kSales would be 0
            // for each sale. For i = 5000 it gives 5000 * 60 / 10000 + 1 = 31.
            const int day = 1 + i * 60 / kSales;
            // Days are cut into months of 30, and all parts are padded to two digits. For i =
            // 5000, day 31 becomes 2025-02-01, with hour 8 + 8 = 16 and minute 20.
            sale.date = QStringLiteral("2025-%1-%2 %3:%4:00")
                            .arg(1 + (day - 1) / 30, 2, 10, QLatin1Char('0'))
                            .arg(1 + (day - 1) % 30, 2, 10, QLatin1Char('0'))
                            .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(i % 60, 2, 10, QLatin1Char('0'));
            // Runs from 1000 to 15448 in 97 steps, independent of the lines, which add up to 3000
            // in each sale.
            sale.total = 1000.0 + (i % 97) * 150.5;
            sale.cashPaid = sale.total;
            sale.totalPaid = sale.total;
            sale.inventoryPosUser = QStringLiteral("Болор");
            QList<LinesModel> lines;
            for (int j = 0; j < 3; ++j) {
                LinesModel line;
                line.pk = QString::number(100000 + (i + j) % 5000);
                // Three neighbouring names out of five go into each sale, so a given name occurs
                // in 6,000 of the 10,000 sales.
                line.name = names[(i + j) % names.size()];
                line.quantity = 1.0 + j;
                line.unitPrice = 500.0;
                line.totalPrice = 500.0 * (1.0 + j);
                lines.append(line);
            }
            sale.lines = lines;
            // Keys rise with the date, so the newest sale has the highest key. The sale is moved
            // from here and must not be read afterwards.
            sales.emplace_back(BoxKey(i), std::move(sale));
        }
        (void)storage->transactionBox()->putMany(std::move(sales));
    }
    ~BenchSales()
    {
        api.reset();
        http.reset();
        storage.reset();
        getIt.releaseAll();
        HiveManager::setStore(nullptr);
    }
};

// The store is filled on the first call and then shared by the benchmarks, which add no sales of
// their own. Each one calls this before its loop, so the filling is not timed.
BenchSales& sales()
{
    static BenchSales held;
    return held;
}

void BM_FirstLoadAndGrouping(benchmark::State& state)
{
    BenchSales& bench = sales();
    qsizetype rows = 0;
    for (auto _ : state) {
        // Constructing the notifier is what loads the sales: its list is read two lines below with
        // no load call between. Notifier and model also die at the end of each pass, so their
        // destruction is part of the time.
        TxnNotifier notifier(bench.storage, bench.http, bench.api);
        TransactionListModel model(TxnDateKind::stored);
        model.setRecords(notifier.state().txnlist);
        rows = model.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FirstLoadAndGrouping)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchKeystroke(benchmark::State& state)
{
    BenchSales& bench = sales();
    TxnNotifier notifier(bench.storage, bench.http, bench.api);
    TransactionListModel model(TxnDateKind::stored);
    model.setRecords(notifier.state().txnlist);
    // Both texts are the start of a product name that 6,000 sales carry; the second is the first
    // with one more letter.
    const QString texts[] = {QStringLiteral("сү"), QStringLiteral("сүү")};
    int turn = 0;
    for (auto _ : state) {
        // Even passes set the shorter text, odd passes the longer one. The 40th pass has turn 39,
        // so the row counter after the loop belongs to the longer text.
        model.setQuery(texts[turn++ % 2]);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FirstSearchKeystroke(benchmark::State& state)
{
    BenchSales& bench = sales();
    TxnNotifier notifier(bench.storage, bench.http, bench.api);
    for (auto _ : state) {
        state.PauseTiming();
        // A new model in each pass has seen no query yet, which makes the next one a first
        // keystroke again. Building and filling it happens while the clock is stopped, but its
        // destruction at the end of the pass is timed.
        TransactionListModel model(TxnDateKind::stored);
        model.setRecords(notifier.state().txnlist);
        state.ResumeTiming();
        model.setQuery(QStringLiteral("с"));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FirstSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MemoryPerRecord(benchmark::State& state)
{
    BenchSales& bench = sales();
    double perRecordKB = 0;
    for (auto _ : state) {
        // The local variable named bench does not hide the namespace here, because a name before
        // :: is looked up only among namespaces, types and templates.
        bench::MemoryProbe probe;
        probe.start();
        auto notifier = std::make_unique<TxnNotifier>(bench.storage, bench.http, bench.api);
        auto model = std::make_unique<TransactionListModel>(TxnDateKind::stored);
        model->setRecords(notifier->state().txnlist);
        // Read while notifier and model are both alive, so the figure covers the stored list and
        // the grouped one. 25 MB held would give 25 * 1000 / 10000 = 2.5 KB per sale.
        perRecordKB = probe.heldMB() * 1000.0 / kSales;
        benchmark::DoNotOptimize(model->rowCount());
    }
    state.counters["KB_per_record"] = perRecordKB;
}
// A single pass is enough: the figure is assigned rather than summed, so further passes would only
// overwrite it.
BENCHMARK(BM_MemoryPerRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The application object must exist before the first benchmark fills the store, as that waits on
// the storage's init coroutine.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
