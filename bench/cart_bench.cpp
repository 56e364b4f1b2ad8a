// The cart engine over a real store in a temporary folder, with the POS linked to the
// e-receipt system (every edit splits the taxes):
//  - AddItem/N: one addItem on a cart of 50 lines (merging into one of them, in turn) while N
//    stock figures are alive, each with a listener as the product tiles hold them;
//  - CompleteSale/L: sale completion of a cart of L product lines (the cart removed, the
//    stored stock of every line lowered in one store transaction, the figures refreshed),
//    with 10k live stock figures.
// Figures are reported, not asserted: the targets are an addItem under 1 ms with 10k figures
// and a completion of 200 lines under 20 ms.
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/protector.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <memory>
#include <vector>

using namespace zarv;

namespace {

constexpr int kCartLines = 50;

QString pkOf(int n)
{
    return QStringLiteral("%1").arg(100000 + n);
}

/// A store holding `items` products with ample stock, the POS information, and a cart
/// engine over them in a scope of its own.
struct CartBench {
    explicit CartBench(int items)
        : registry(std::make_shared<AdapterRegistry>())
        , store(std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                           std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys")))))
    {
        (void)HiveManager::registerRecordAdapters(*registry);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        storage = std::make_shared<StorageService>(store, registry);
        ok = QCoro::waitFor(storage->init()).ok();
        getIt.registerSingleton<StorageService>(storage);
        auto http = std::make_shared<HttpService>(storage);
        auto api = std::make_shared<ApiService>(http, storage);
        pos = std::make_shared<PosService>(api, storage);
        getIt.registerSingleton<PosService>(pos);

        InfoModel info;
        info.isVatpsConnected = true;
        info.companyIsVatPayer = true;
        info.isCapitalTaxPayer = true;
        ok = ok && pos->setPosInfo(info).ok();

        std::vector<std::pair<BoxKey, ItemModel>> batch;
        for (int n = 0; n < items; ++n) {
            ItemModel item;
            item.pk = pkOf(n);
            item.name = QStringLiteral("Бараа №%1").arg(n);
            item.itemTypeKey = QStringLiteral("product");
            item.vatType = QStringLiteral("has_vat");
            item.isCapitalTaxable = n % 2 == 0;
            item.price = 1000.0 + n % 500;
            item.wholeSaleQty = 12;
            item.wholeSalePrice = 900.0;
            item.totalQty = Number(1'000'000'000);
            records.append(std::make_shared<ItemModel>(item));
            batch.emplace_back(*item.pk, std::move(item));
        }
        ok = ok && storage->productBox()->putMany(std::move(batch)).ok();
        cart = std::make_unique<CartBHService>(scope, storage);
        listView = cart->cartBH().listen([this](const OpenCarts& open) { lastListSize = open.carts.size(); });
    }
    ~CartBench()
    {
        tiles.clear();
        listView.cancel();
        cart.reset();
        getIt.unregister<PosService>();
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
    }

    /// Makes `count` stock figures live, each followed by a listener.
    void showFigures(int count)
    {
        for (int n = 0; n < count; ++n)
            tiles.push_back(cart->cartBH().itemStock(*records.at(n)).listen([this](const QString& figure) { lastFigure = figure; }));
    }

    QTemporaryDir dir;
    std::shared_ptr<AdapterRegistry> registry;
    std::shared_ptr<BoxStore> store;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<PosService> pos;
    QList<std::shared_ptr<ItemModel>> records;
    ProviderScope scope;
    std::unique_ptr<CartBHService> cart;
    std::vector<Subscription> tiles;
    Subscription listView;
    QString lastFigure;
    qsizetype lastListSize = 0;
    bool ok = false;
};

} // namespace

static void BM_AddItem(benchmark::State& state)
{
    const int figures = int(state.range(0));
    CartBench bench(figures);
    if (!bench.ok) {
        state.SkipWithError("setting up the store failed");
        return;
    }
    bench.showFigures(figures);
    for (int n = 0; n < kCartLines; ++n)
        bench.cart->addItem(bench.records.at(n));
    int next = 0;
    for (auto _ : state) {
        bench.cart->addItem(bench.records.at(next));
        next = (next + 1) % kCartLines;
    }
    if (bench.cart->selectedCart()->items.size() != kCartLines)
        state.SkipWithError("the lines did not merge");
    state.counters["figures"] = double(bench.cart->cartBH().stockFigureCount());
}
BENCHMARK(BM_AddItem)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

static void BM_CompleteSale(benchmark::State& state)
{
    const int lines = int(state.range(0));
    CartBench bench(10'000);
    if (!bench.ok) {
        state.SkipWithError("setting up the store failed");
        return;
    }
    bench.showFigures(10'000);
    for (auto _ : state) {
        state.PauseTiming();
        bench.cart->addCart();
        for (int n = 0; n < lines; ++n)
            bench.cart->addItem(bench.records.at(n));
        state.ResumeTiming();
        if (!bench.cart->clearCartsAfterComplete().ok()) {
            state.SkipWithError("the completion failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CompleteSale)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
