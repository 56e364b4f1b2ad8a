// A manager's new product saved while "ITEMS" holds 100,000 items (the catalogue of
// product_cache_bench), against the fake back-office on loopback, with the real store and
// product index of the inventory tests' setting:
//  - Upsert/100000: ProductsNotifier::upsertProduct of a new product, one a run, to its end:
//    p50_ms, p95_ms and max_ms of the whole save; found_ms (p50, max): from the moment the
//    back-office had the insert to the item found by its barcode in the product index;
//    ui_max_ms: the longest the UI thread was held at once during the save (the gap between
//    two turns of its event loop, bench_heartbeat.h; the fake back-office
//    answers on the same thread);
//  - Parts/100000: the save's steps one after another, each timed alone with the same
//    services: requests_ms (the insert and the read-back), put_ms (the read-back record put
//    into "ITEMS") and rebuild_ms (ProductCacheService::rebuild over the 100,000 items),
//    with rebuild_ui_ms, the longest UI-thread hold of the rebuild.
#include "features/inventory/domain/product_save_form.h"
#include "features/inventory/inventory_fixture.h"

#include "bench_catalogue.h"
#include "bench_heartbeat.h"
#include "bench_samples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zarv;
using zarv::bench::Samples;

namespace {

constexpr int kStoredItems = 100'000;

class ProductSaveBench : public test::InventoryFixture {
public:
    void TestBody() override {}

    /// Fills "ITEMS" with the generated catalogue and builds the index over it.
    bool fill()
    {
        if (!bench::storeCatalogue(*storage->productBox(), kStoredItems))
            return false;
        test::runTask(index->rebuild());
        return index->isBuilt();
    }

    /// A new product with its own code and barcode.
    static ProductUpsert product(int n)
    {
        return ProductUpsert{.productData = nlohmann::ordered_json::object(),
                             .barcode = QStringLiteral("77%1").arg(n, 11, 10, QLatin1Char('0')),
                             .code = QStringLiteral("BENCH%1").arg(n, 6, 10, QLatin1Char('0')),
                             .isProduct = true,
                             .name = QStringLiteral("Шинэ бараа %1").arg(n),
                             .price = 1500,
                             .categoryId = QStringLiteral("12"),
                             .uomId = QStringLiteral("3")};
    }

    ProductsNotifier::Services services() const { return catalogue(); }

    using DomainFixture::api;
    using DomainFixture::backend;
    using DomainFixture::storage;
    using InventoryFixture::index;
    using InventoryFixture::products;
    using InventoryFixture::scope;
};

ProductSaveBench* theSetting = nullptr;
int saved = 0;

void BM_Upsert(benchmark::State& state)
{
    Samples total, found, holds;
    bench::Heartbeat probe;
    ProductsNotifier notifier(theSetting->scope, theSetting->services());
    for (auto _ : state) {
        const ProductUpsert save = ProductSaveBench::product(++saved);
        QElapsedTimer clock;
        std::optional<double> receivedAt;
        std::optional<double> foundAt;
        const QMetaObject::Connection heard =
            QObject::connect(&theSetting->backend, &fake::FakeBackoffice::requestReceived, [&](const fake::RecordedRequest& request) {
                if (request.path == QLatin1String("/m25_new/item_insert/"))
                    receivedAt = double(clock.nsecsElapsed()) / 1e6;
            });
        clock.start();
        probe.start([&] {
            if (receivedAt && !foundAt && theSetting->index->getByBarcode(save.barcode))
                foundAt = double(clock.nsecsElapsed()) / 1e6;
        });
        const bool ok = test::runTask(notifier.upsertProduct(save));
        const double ended = double(clock.nsecsElapsed()) / 1e6;
        holds.add(probe.stop());
        QObject::disconnect(heard);
        if (!foundAt && theSetting->index->getByBarcode(save.barcode))
            foundAt = ended;
        if (!ok || !receivedAt || !foundAt) {
            state.SkipWithError("the save did not reach the index");
            return;
        }
        total.add(ended);
        found.add(*foundAt - *receivedAt);
        state.SetIterationTime(ended / 1000.0);
    }
    state.counters["p50_ms"] = total.percentile(50);
    state.counters["p95_ms"] = total.percentile(95);
    state.counters["max_ms"] = total.percentile(100);
    state.counters["found_p50_ms"] = found.percentile(50);
    state.counters["found_max_ms"] = found.percentile(100);
    state.counters["ui_p50_ms"] = holds.percentile(50);
    state.counters["ui_max_ms"] = holds.percentile(100);
}

void BM_Parts(benchmark::State& state)
{
    Samples requests, puts, rebuilds, rebuildHolds;
    bench::Heartbeat probe;
    for (auto _ : state) {
        const ProductUpsert save = ProductSaveBench::product(++saved);
        QElapsedTimer clock;
        clock.start();
        const GenericResponse inserted = test::runTask(theSetting->api->addProduct(productBody(save, save.uomId, {})));
        const Result<QString, QString> id = replyItemId(inserted.ret);
        if (!inserted.success || !id || id.value().isEmpty()) {
            state.SkipWithError("the insert failed");
            return;
        }
        const GenericResponse readBack = test::runTask(theSetting->products->getProduct(id.value()));
        requests.add(double(clock.nsecsElapsed()) / 1e6);
        const auto data = readBack.ret.find("data");
        Result<ItemModel, JsonReadError> item = ItemModel::fromJson(normalisedReadBack(
            data != readBack.ret.end() ? *data : readBack.ret, 0, 0, theSetting->products->hasVatPublicItemCategories(), {}));
        if (!readBack.success || !item) {
            state.SkipWithError("the read-back failed");
            return;
        }
        clock.restart();
        if (!theSetting->storage->productBox()->put(BoxKey(id.value()), item.value()).ok()) {
            state.SkipWithError("the put failed");
            return;
        }
        puts.add(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        probe.start();
        test::runTask(theSetting->index->rebuild());
        rebuildHolds.add(probe.stop());
        rebuilds.add(double(clock.nsecsElapsed()) / 1e6);
    }
    for (const auto& [name, samples] : {std::pair{"requests", &requests}, std::pair{"put", &puts}, std::pair{"rebuild", &rebuilds}}) {
        state.counters[std::string(name) + "_p50_ms"] = samples->percentile(50);
        state.counters[std::string(name) + "_p95_ms"] = samples->percentile(95);
    }
    state.counters["rebuild_ui_max_ms"] = rebuildHolds.percentile(100);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The setting of the inventory tests, made once: its store, fake back-office and index.
    ProductSaveBench setting;
    theSetting = &setting;
    if (!setting.fill()) {
        std::fprintf(stderr, "product_save_bench: filling ITEMS failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("Upsert", BM_Upsert)->Arg(kStoredItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
    benchmark::RegisterBenchmark("Parts", BM_Parts)->Arg(kStoredItems)->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSetting = nullptr;
    return 0;
}
