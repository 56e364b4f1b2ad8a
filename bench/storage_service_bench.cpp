// The storage service on catalogue-sized data (10k, 100k and 200k realistic item records):
//  - BM_OpenItems: opening ITEMS through the opening ladder (file read and typed decoding on a
//    worker thread); at 100k the targets are printed beside the figures (target_ms,
//    target_held_MB);
//  - BM_BulkPutItems: one bulk put of every item into an empty ITEMS box;
//  - BM_Harakiri: the wipe of a store whose ITEMS box holds every item.
// Memory figures are in MB over the memory in use before the step (bench_memory.h): held_MB
// what the box keeps once the step is done (for the wipe: what the opened store held before
// it), peak_MB the highest resident memory during the step (for the bulk put: over the memory
// in use just before the put, its input included; for the wipe: during the wipe).
#include "backend/storage/storage_service.h"
#include "foundation/records/record_store.h"
#include "foundation/store/hive_manager.h"
#include "utilities/protector.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <random>

using namespace zarv;
using zarv::bench::MemoryProbe;

namespace {

/// An item as the catalogue sync stores it: most of its 49 fields set, texts of real length.
ItemModel realisticItem(int n, std::mt19937& random)
{
    const QString pk = QStringLiteral("%1").arg(100000 + n);
    ItemModel item;
    item.pk = pk;
    item.flag = QStringLiteral("10");
    item.name = QStringLiteral("Сүү Цэвэр 3.2% 1л №%1").arg(n);
    item.code = QStringLiteral("P-%1").arg(n, 6, 10, QLatin1Char('0'));
    item.description = QStringLiteral("Монгол улсад үйлдвэрлэсэн, хөргөгчинд хадгална. Багц %1.").arg(random() % 100);
    item.measure = QStringLiteral("ширхэг");
    item.itemType = QStringLiteral("Бараа");
    item.tags = ValueList{Value(qint64(random() % 50)), Value(qint64(random() % 50))};
    item.isForSale = true;
    item.isPackageItem = false;
    item.isCapitalTaxable = random() % 2 == 0;
    item.isVatFree = false;
    item.capitalTax = Number(1);
    item.price = double(random() % 100000) / 10.0 + 500;
    item.priceWithVat = Number(*item.price);
    item.wholeSalePrice = *item.price * 0.9;
    item.wholeSaleQty = 12;
    item.picturePath = QStringLiteral("/media/items/%1.jpg").arg(pk);
    item.smallPicturePath = QStringLiteral("/media/items/%1_s.jpg").arg(pk);
    item.publicInventoryCategoryCode = QStringLiteral("0122%1").arg(random() % 100);
    item.inventoryCategoryKey = QStringLiteral("%1").arg(random() % 300);
    ValueMap parent;
    parent.insert(QStringLiteral("key"), Value(*item.inventoryCategoryKey));
    parent.insert(QStringLiteral("value"), Value(QStringLiteral("Сүүн бүтээгдэхүүн")));
    item.inventoryCategoryParent = parent;
    item.vatType = QStringLiteral("has_vat");
    item.barcode = QStringLiteral("865%1").arg(1000000000LL + n);
    item.uomId = QStringLiteral("1");
    item.inventoryCategoryValue = QStringLiteral("Сүүн бүтээгдэхүүн");
    item.isForPurchase = true;
    item.outOfStock = false;
    item.picturePaths = QList<QString>{*item.picturePath};
    item.totalQty = Number(double(random() % 1000));
    item.itemTypeKey = QStringLiteral("product");
    ValueMap barcode;
    barcode.insert(QStringLiteral("barcode"), Value(*item.barcode));
    barcode.insert(QStringLiteral("type"), Value("ean13"));
    item.barcodes = QList<ValueMap>{barcode};
    item.taxProductCode = KeyValuePair{.key = QStringLiteral("12"), .value = QStringLiteral("0101")};
    item.uomName = QStringLiteral("ширхэг");
    item.standardCost = *item.price * 0.7;
    item.isMeatProduct = false;
    item.lastUpdatedDate = DateTime::local(2025, 3, 7, 9, 5, 1, 250);
    item.isEasyMode = false;
    item.isLocked = false;
    item.popularity = qint64(random() % 1000);
    return item;
}

std::vector<std::pair<BoxKey, ItemModel>> itemBatch(int first, int count)
{
    std::mt19937 random(42 + first);
    std::vector<std::pair<BoxKey, ItemModel>> batch;
    batch.reserve(size_t(count));
    for (int n = first; n < first + count; ++n) {
        ItemModel item = realisticItem(n, random);
        const QString key = *item.pk;
        batch.emplace_back(key, std::move(item));
    }
    return batch;
}

/// A store in a temporary folder with the application's adapters, and its service.
struct Fixture {
    Fixture()
        : registry(std::make_shared<AdapterRegistry>())
        , store(std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                           std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys")))))
    {
        (void)HiveManager::registerRecordAdapters(*registry);
        service = std::make_unique<StorageService>(store, registry);
    }

    /// Fills ITEMS with `count` items in batches of 5000, then closes it.
    bool fillItems(int count)
    {
        auto box = store->open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(registry));
        if (!box)
            return false;
        for (int first = 0; first < count; first += 5000)
            if (!box.value()->putMany(itemBatch(first, std::min(5000, count - first))).ok())
                return false;
        box.value()->close();
        return true;
    }

    QTemporaryDir dir;
    std::shared_ptr<AdapterRegistry> registry;
    std::shared_ptr<BoxStore> store;
    std::unique_ptr<StorageService> service;
};

} // namespace

static void BM_OpenItems(benchmark::State& state)
{
    const int count = int(state.range(0));
    Fixture fixture;
    if (!fixture.fillItems(count)) {
        state.SkipWithError("filling the box failed");
        return;
    }
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryProbe memory;
        memory.start();
        state.ResumeTiming();
        auto opened = QCoro::waitFor(fixture.service->safeOpenBox<ItemModel>(QStringLiteral("ITEMS")));
        if (!opened.ok() || opened.value()->count() != count) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        held = std::max(held, memory.heldMB());
        peak = std::max(peak, memory.peakMB());
        opened.value()->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
    if (count == 100'000) {
        state.counters["target_ms"] = 300;
        state.counters["target_held_MB"] = 100;
    }
}
BENCHMARK(BM_OpenItems)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_BulkPutItems(benchmark::State& state)
{
    const int count = int(state.range(0));
    Fixture fixture;
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!fixture.store->deleteFromDisk(QStringLiteral("ITEMS")).ok()) {
            state.SkipWithError("delete failed");
            break;
        }
        auto box = fixture.store->open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(fixture.registry)).value();
        MemoryProbe boxMemory;
        boxMemory.start();
        auto batch = itemBatch(0, count);
        MemoryProbe putMemory;
        putMemory.start();
        state.ResumeTiming();
        if (!box->putMany(std::move(batch)).ok()) {
            state.SkipWithError("bulk put failed");
            break;
        }
        state.PauseTiming();
        peak = std::max(peak, putMemory.peakMB());
        batch = {};
        held = std::max(held, boxMemory.heldMB());
        box->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_BulkPutItems)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Harakiri(benchmark::State& state)
{
    const int count = int(state.range(0));
    Fixture fixture;
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryProbe memory;
        memory.start();
        if (!fixture.fillItems(count) || !QCoro::waitFor(fixture.service->init()).ok()) {
            state.SkipWithError("setting up the store failed");
            break;
        }
        held = std::max(held, memory.heldMB());
        memory.restartPeak();
        state.ResumeTiming();
        QCoro::waitFor(fixture.service->harakiri());
        state.PauseTiming();
        peak = std::max(peak, memory.peakMB());
        if (!fixture.service->productBox()->isEmpty()) {
            state.SkipWithError("the items are still there");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_Harakiri)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
