// The sale upload on the terminal's side, with the real store in a temporary folder:
//  - BM_LocalSendStore: the local part of one send and store of a 200-line cash sale: the
//    upload record, its send form as text, the failed twin written before the request, the
//    synced twin and the removal of the failed one (the request itself is left out);
//  - BM_ReturnWithoutPk: the local refund of a 50-line return whose lines carry no pk (found
//    by code or barcode) over a catalogue of 50,000 items.
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/sale_cart_view.h"
#include "backend/upload/transaction_sync_processor.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

using namespace zarv;

namespace {

// Amounts follow from the line count rather than from a sum over the lines: 200 lines give a total
// of 2,000,000 and a VAT of 181,818. Cash and paid amounts both equal the total, so the change and
// the bank and loan parts stay 0.
class BenchCart final : public SaleCartView {
public:
    explicit BenchCart(int lineCount)
    {
        for (int i = 0; i < lineCount; ++i) {
            LinesModel line;
            line.pk = QString::number(100000 + i);
            line.name = QStringLiteral("Сүү Цэвэр 3.2% 1л №%1").arg(i);
            line.quantity = 2.0;
            line.unitPrice = 4545.45454545;
            // Price and VAT are per piece: 4545.45 + 454.55 = 5000, and two pieces make the line
            // total of 10000. The constants in the cart's totals rely on this, so they must change
            // together.
            line.vat = 454.54545455;
            line.totalPrice = 10000.0;
            // The ten-digit number after the prefix gives 13 characters for each line; i = 7
            // becomes 8651000000007.
            line.barcode = QStringLiteral("865%1").arg(1000000000LL + i);
            line.code = QStringLiteral("P-%1").arg(i, 6, 10, QLatin1Char('0'));
            line.vatType = QStringLiteral("has_vat");
            m_lines.append(line);
        }
    }
    QString billNo() const override { return QString::number(m_bill); }
    bool hasLines() const override { return true; }
    QList<LinesModel> getAllItemLines() const override { return m_lines; }
    bool hasDiscountedLine() const override { return false; }
    double totalAmount() const override { return 10000.0 * m_lines.size(); }
    double vatAmount() const override { return 909.09 * m_lines.size(); }
    double cityTaxAmount() const override { return 0; }
    double discountAmount() const override { return 0; }
    double calculateTotal() const override { return totalAmount(); }
    double calculateTotalVat() const override { return vatAmount(); }
    double calculateTotalCityTax() const override { return 0; }
    double calculateTotalNoTax() const override { return totalAmount() - vatAmount(); }
    double calculateItemCount() const override { return 2.0 * m_lines.size(); }
    int taxType() const override { return 1; }
    double cashPaymentAmount() const override { return totalAmount(); }
    double bankPaymentAmount() const override { return 0; }
    double loanPaymentAmount() const override { return 0; }
    double paidAmount() const override { return totalAmount(); }
    double changeAmount() const override { return 0; }
    std::optional<DateTime> loanDueDate() const override { return std::nullopt; }
    std::optional<nlohmann::ordered_json> metadata() const override { return std::nullopt; }
    std::optional<PosCustomerModel> customer() const override { return std::nullopt; }

    // Called once before each send, so no two records of a run share a bill number. The counter
    // starts at 1, so the first record carries bill 2.
    void nextBill() { ++m_bill; }

private:
    QList<LinesModel> m_lines;
    int m_bill = 1;
};

/// A store in a temporary folder with the services the upload uses.
struct BenchStore {
    // Declared first, so it is destroyed last: the folder is removed only after the services'
    // pointers below are gone.
    QTemporaryDir dir;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<ApiService> api;

    BenchStore()
    {
        // Both folders must be set before the store is made, because protectorKeyDir() is read
        // when the protector is created.
        AppPaths::setApplicationSupportDir(dir.path() + QStringLiteral("/support"));
        setProtectorKeyDir(dir.path() + QStringLiteral("/keys"));
        auto registry = std::make_shared<AdapterRegistry>();
        (void)HiveManager::registerRecordAdapters(*registry);
        auto store = std::make_shared<BoxStore>(dir.path() + QStringLiteral("/support"),
                                                std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        HiveManager::setStore(store);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        // init() is a coroutine, and waitFor blocks until it ends, so the constructor returns with
        // an initialised storage. The wait may run a nested event loop, which needs the
        // application object made in main.
        storage = std::make_shared<StorageService>(store, registry);
        (void)QCoro::waitFor(storage->init());
        getIt.registerSingleton<StorageService>(storage);
        http = std::make_shared<HttpService>(storage);
        api = std::make_shared<ApiService>(http, storage);
    }
    ~BenchStore()
    {
        // Users go before what they use: the API service, then HTTP, then storage. The locator
        // still shares the storage service until releaseAll, and the global store pointer is
        // cleared last.
        api.reset();
        http.reset();
        storage.reset();
        getIt.releaseAll();
        HiveManager::setStore(nullptr);
    }
};

// The single cash entry matches the cart, whose whole total is paid in cash.
QList<PaymentMethodEntry> methods()
{
    return {PaymentMethodEntry{QStringLiteral("CASH"), QStringLiteral("Бэлнээр")}};
}

void BM_LocalSendStore(benchmark::State& state)
{
    // Declared before the notifier and the processor, so it outlives them and the store is still
    // there while they are destroyed.
    BenchStore bench;
    TxnNotifier notifier(bench.storage, bench.http, bench.api);
    auto cart = std::make_shared<BenchCart>(200);
    TransactionSyncProcessor::Fields fields;
    fields.cart = cart;
    fields.api = bench.api;
    TransactionSyncProcessor processor(std::move(fields));
    for (auto _ : state) {
        cart->nextBill();
        TransactionSyncModel record = processor.buildTxnPayloadData(std::nullopt, QStringLiteral("u-1"), false, InfoModel{}, {},
                                                                    cart->paidAmount(), 0, methods(), std::nullopt, std::nullopt);
        // The form is dumped to text as a send would need it. Nothing else reads the text, so
        // DoNotOptimize keeps the compiler from dropping the work.
        const QString body = QString::fromStdString(nlohmann::ordered_json{{"hdr", toTxnJsonforSendTxn(record)}}.dump());
        benchmark::DoNotOptimize(body);
        std::optional<TransactionSyncHiveModel> pending = notifier.twinOf(record);
        pending->isFailed = true;
        pending->errorMessage = TxnNotifier::interruptedMessage();
        // The key returned by the box is kept, as it is what the removal further down uses to find
        // this failed twin.
        const StoreResult<BoxKey> key = bench.storage->failedCardTxn()->add(*pending);
        // Set between the two twins: the failed one was taken before this date, the second one
        // carries it. A fixed text keeps the record independent of the clock.
        record.date = QStringLiteral("2025-03-07 10:00:00");
        std::optional<TransactionSyncHiveModel> twin = notifier.twinOf(record);
        notifier.addToBox(*twin);
        (void)bench.storage->failedCardTxn()->remove(key.value());
        // Only the failed twin is removed in each pass. The synced ones stay, so this reload goes
        // over more sales as the run proceeds and the reported time is an average over a growing
        // box.
        notifier.loadInitialData();
    }
    // Read after the loop, so the count is not timed. One stored sale a pass gives 50 after 50
    // passes.
    state.counters["synced"] = double(bench.storage->transactionBox()->count());
}
// A fixed number of passes lets the box grow to the same size in each run, which keeps the times
// comparable.
BENCHMARK(BM_LocalSendStore)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ReturnWithoutPk(benchmark::State& state)
{
    BenchStore bench;
    // The catalogue and the return lines are prepared before the loop, outside the measured time.
    std::vector<std::pair<BoxKey, ItemModel>> items;
    items.reserve(50'000);
    for (int i = 0; i < 50'000; ++i) {
        ItemModel item;
        item.pk = QString::number(100000 + i);
        item.name = QStringLiteral("Бараа №%1").arg(i);
        item.code = QStringLiteral("P-%1").arg(i, 6, 10, QLatin1Char('0'));
        item.barcode = QStringLiteral("865%1").arg(1000000000LL + i);
        item.totalQty = Number(double(i % 100));
        // Items are keyed by pk. The return lines below have none, so this key cannot lead to them
        // directly and the code or barcode has to be matched.
        items.emplace_back(BoxKey(*item.pk), item);
    }
    (void)bench.storage->productBox()->putMany(std::move(items));
    QList<LinesModel> lines;
    for (int i = 0; i < 50; ++i) {
        LinesModel line;
        line.quantity = -1.0;
        // Steps of 997 spread the lines over the catalogue without repeats: i = 0 gives 49,000 and
        // i = 49 gives 147, both within the 50,000 items. Even lines get a code (P-049000 for i =
        // 0), odd ones a barcode (8651000048003 for i = 1), built with the same patterns as the
        // items.
        const int n = 49'000 - 997 * i;
        if (i % 2 == 0)
            line.code = QStringLiteral("P-%1").arg(n, 6, 10, QLatin1Char('0'));
        else
            line.barcode = QStringLiteral("865%1").arg(1000000000LL + n);
        lines.append(line);
    }
    TxnNotifier notifier(bench.storage, bench.http, bench.api);
    // Each pass returns the same 50 lines against the same store, with no reset in between, so
    // quantities changed by one pass carry over into the next.
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(notifier.returnTransaction(QStringLiteral("R-1"), lines, std::nullopt, true)));
}
BENCHMARK(BM_ReturnWithoutPk)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The application object comes before the benchmarks, because they wait on coroutines with
// QCoro::waitFor.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
