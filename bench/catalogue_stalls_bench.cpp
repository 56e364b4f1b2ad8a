// What a cashier's steps cost the UI thread while "ITEMS" holds a large catalogue
// (ZARV_BENCH_ITEMS items, 200,000 unless set; the catalogue of product_cache_bench), with the
// real store and product index of the inventory tests' setting and the fake back-office on
// loopback (it answers on the same thread, so its work counts too). Each case runs its step
// from the event loop and reports stall_ms, the longest the UI thread was held at once
// (bench_heartbeat.h), stall_cpu_ms, the UI thread's own CPU time in its longest stall (the
// rest it waited for a core on a busy machine), and wall_ms, until the index shows what the
// step wrote:
//  - Save/new, Save/editKeepingTexts, Save/editName: ProductsNotifier::upsertProduct;
//  - LastUnitSold: the stock of a sale lowered to 0 (CartBHService::lowerStockOfSale);
//  - Return: the local refund of a return (TxnNotifier::returnTransaction of a failed sale);
//  - LabelDialogOpen, LabelDialogRareSearch: the label dialog's notifier made with its first
//    page, and a search for a name that one item holds;
//  - StockQrCheck: the stock QR check's notifier made, the item found by its barcode and the
//    code stored on it;
//  - SignIn: what the sign-in does to the catalogue after pairing: an incremental sync, the
//    index rebuild and the restaurant's reload.
// Memory: rss_MB and hwm_MB (VmRSS, VmHWM of /proc/self/status) after each case, the
// catalogue included; after Sales (10 searches and 20 sales) the figure of a running till.
#include "backend/domain/pos_service.h"
#include "backend/state/sync_notifier.h"
#include "backend/upload/txn_notifier.h"
#include "features/cart/domain/cart_bh_service.h"
#include "features/inventory/domain/paged_products_notifier.h"
#include "features/inventory/inventory_fixture.h"
#include "features/restaurant/data/restaurant_service.h"

#include "bench_catalogue.h"
#include "bench_heartbeat.h"
#include "bench_memory.h"

#include <QApplication>
#include <QFontMetrics>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zarv;
using bench::Heartbeat;

namespace {

/// VmRSS and VmHWM of this process in MB.
std::pair<double, double> residentMB()
{
    return {double(bench::residentBytes()) / 1e6, double(bench::peakResidentBytes()) / 1e6};
}

class CatalogueSetting : public test::InventoryFixture {
public:
    void TestBody() override {}

    bool fill(int count)
    {
        if (!bench::storeCatalogue(*storage->productBox(), count))
            return false;
        // The bench's own decoded copy would count in the till's memory.
        bench::madeCatalogues().clear();
        test::runTask(index->rebuild());
        bench::releaseFreeMemory();
        return index->isBuilt() && index->showsEveryWrite();
    }
    bool settled() const { return index->showsEveryWrite(); }

    using DomainFixture::api;
    using DomainFixture::backend;
    using DomainFixture::sharedHttp;
    using DomainFixture::storage;
    using InventoryFixture::catalogue;
    using InventoryFixture::index;
    using InventoryFixture::products;
    using InventoryFixture::scope;
    std::shared_ptr<CartBHService> cart = std::make_shared<CartBHService>(scope, storage);
    std::shared_ptr<PosService> pos = std::make_shared<PosService>(nullptr, storage);
};

CatalogueSetting* theSetting = nullptr;
int itemCount = 200'000;
std::optional<QString> savedId;
QString savedBarcode;

void report(benchmark::State& state, double stallMs, double wallMs, double stallCpuMs)
{
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_cpu_ms"] = stallCpuMs;
    state.counters["wall_ms"] = wallMs;
    state.counters["target_stall_ms"] = 50;
    const auto [rss, hwm] = residentMB();
    state.counters["rss_MB"] = rss;
    state.counters["hwm_MB"] = hwm;
}

/// Runs `step` once per iteration (after `prepare`, not measured, when given), the worst stall
/// and wall time reported.
void measured(benchmark::State& state, const std::function<QCoro::Task<>()>& step, const std::function<void()>& prepare = {})
{
    double stall = 0;
    double wall = 0;
    double stallCpu = 0;
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        double ms = 0;
        stall = std::max(stall, Heartbeat::longestStallMs(
                                    [&]() -> QCoro::Task<> {
                                        co_await step();
                                        while (!theSetting->settled())
                                            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                                    },
                                    &ms));
        wall = std::max(wall, ms);
        if (Heartbeat::lastCpuMs() > stallCpu)
            stallCpu = Heartbeat::lastCpuMs();
    }
    report(state, stall, wall, stallCpu);
}

ProductUpsert product(const QString& name, const QString& barcode, double price)
{
    return ProductUpsert{.productData = nlohmann::ordered_json::object(),
                         .barcode = barcode,
                         .code = QStringLiteral("BENCH") + barcode.right(6),
                         .isProduct = true,
                         .name = name,
                         .price = price,
                         .categoryId = QStringLiteral("12"),
                         .uomId = QStringLiteral("3")};
}

QCoro::Task<> save(ProductUpsert upsert)
{
    ProductsNotifier notifier(theSetting->scope, theSetting->catalogue());
    co_await notifier.upsertProduct(std::move(upsert));
}

int savedCount = 0;

void BM_SaveNew(benchmark::State& state)
{
    measured(state, [&]() -> QCoro::Task<> {
        savedBarcode = QStringLiteral("77%1").arg(++savedCount, 11, 10, QLatin1Char('0'));
        co_await save(product(QStringLiteral("Шинэ бараа %1").arg(savedCount), savedBarcode, 1500));
        const ItemRef saved = theSetting->index->getByBarcode(savedBarcode);
        savedId = saved ? saved->pk : std::nullopt;
    });
}

/// An edit of the product saved last: its price, and its name too when `rename`.
void editSaved(benchmark::State& state, bool rename)
{
    if (!savedId) {
        state.SkipWithError("no product was saved before");
        return;
    }
    measured(state, [&]() -> QCoro::Task<> {
        const ItemRef item = theSetting->index->getByBarcode(savedBarcode);
        ProductUpsert edit = product(item ? item->name.value_or(QString()) : QString(),
                                     item ? item->barcode.value_or(QString()) : QString(), 1700);
        if (item)
            edit.code = item->code.value_or(QString());
        if (rename)
            edit.name += QStringLiteral(" шинэ");
        edit.productData["product"] = nlohmann::ordered_json{{"pk", savedId->toStdString()}};
        co_await save(std::move(edit));
    });
}

void BM_SaveEditKeepingTexts(benchmark::State& state)
{
    editSaved(state, false);
}

void BM_SaveEditName(benchmark::State& state)
{
    editSaved(state, true);
}

/// An item of the catalogue in stock, set to `stock` units first (not measured).
ItemRef itemWithStock(int n, double stock)
{
    const QString pk = bench::generatedPk(n);
    ItemModel item = *theSetting->storage->productBox()->get(BoxKey(pk));
    item.totalQty = Number(stock);
    (void)theSetting->storage->productBox()->put(BoxKey(pk), item);
    test::runTask(theSetting->index->rebuild());
    return theSetting->index->getByCode(item.code.value_or(QString()));
}

int soldItem = 100;

void BM_LastUnitSold(benchmark::State& state)
{
    const auto cart = [] { return theSetting->cart->selectedCart(); };
    measured(
        state,
        [&]() -> QCoro::Task<> {
            (void)theSetting->cart->lowerStockOfSale(cart());
            co_return;
        },
        [&] {
            theSetting->cart->cartBH().clearItems(cart());
            theSetting->cart->addItem(std::make_shared<ItemModel>(*itemWithStock(soldItem += 7, 1)));
        });
    theSetting->cart->cartBH().clearItems(cart());
}

void BM_Return(benchmark::State& state)
{
    TxnNotifier transactions(theSetting->storage, theSetting->sharedHttp, theSetting->api);
    LinesModel line;
    measured(
        state,
        [&]() -> QCoro::Task<> {
            co_await transactions.returnTransaction(QStringLiteral("R-1"), {line}, std::nullopt, true);
        },
        [&] {
            line = LinesModel{};
            line.pk = itemWithStock(soldItem += 7, 0)->pk;
            line.quantity = 1;
        });
}

void BM_LabelDialogOpen(benchmark::State& state)
{
    measured(state, []() -> QCoro::Task<> {
        const std::shared_ptr<PagedProductsNotifier> notifier = PagedProductsNotifier::create(theSetting->products);
        // The dialog shows the first page at once; the next one follows from the event loop.
        while (notifier->state().isLoading || notifier->state().items.size() <= ProductService::kPageSize)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    });
}

void BM_LabelDialogRareSearch(benchmark::State& state)
{
    // A name that one item holds: the last generated one's, with a word of its own.
    const std::shared_ptr<PagedProductsNotifier> notifier = PagedProductsNotifier::create(theSetting->products);
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    const QString lastPk = bench::generatedPk(itemCount - 1);
    ItemModel rare = *theSetting->storage->productBox()->get(BoxKey(lastPk));
    rare.name = QStringLiteral("Ховорхон ") + rare.name.value_or(QString());
    rare.isForSale = true;
    (void)theSetting->storage->productBox()->put(BoxKey(lastPk), rare);
    test::runTask(theSetting->index->rebuild());
    int round = 0;
    measured(state, [&]() -> QCoro::Task<> {
        co_await notifier->loadItems(true, (++round % 2) ? QStringLiteral("ховорхон") : QStringLiteral("ховорх"));
        if (notifier->state().items.size() != 1)
            qFatal("the rare search found %d items", int(notifier->state().items.size()));
    });
}

void BM_StockQrCheck(benchmark::State& state)
{
    const QString barcode = *theSetting->storage->productBox()->get(BoxKey(bench::generatedPk(itemCount / 2)))->barcode;
    measured(state, [&]() -> QCoro::Task<> {
        ProductsNotifier notifier(theSetting->scope, theSetting->catalogue());
        const ItemRef found = notifier.itemWithBarcode(barcode);
        if (!found)
            qFatal("the stock QR item was not found");
        ItemModel marked = *theSetting->storage->productBox()->get(BoxKey(*found->pk));
        marked.stockQr = QStringLiteral("QR-%1").arg(++savedCount);
        (void)theSetting->storage->productBox()->put(BoxKey(*found->pk), marked);
        co_return;
    });
}

void BM_SignIn(benchmark::State& state)
{
    RestaurantService restaurant(theSetting->scope, RestaurantService::Services{theSetting->storage, theSetting->api, theSetting->pos});
    MasterSyncSteps steps;
    steps.syncBankList = []() -> QCoro::Task<> { co_return; };
    steps.syncSectors = [&restaurant](QList<PosSectorModel> halls) -> QCoro::Task<> {
        restaurant.syncSectors(halls);
        co_await restaurant.loadFromDatabase();
    };
    SyncNotifier sync(theSetting->api, theSetting->sharedHttp, theSetting->storage, steps);
    measured(state, [&]() -> QCoro::Task<> {
        co_await sync.syncAll(SyncScope::incremental);
        co_await theSetting->index->rebuild();
        co_await restaurant.loadFromDatabase();
    });
}

/// 10 searches and 20 sales of one unit, then the memory of the running till.
void BM_Sales(benchmark::State& state)
{
    measured(state, []() -> QCoro::Task<> {
        for (const char* text : {"сүү", "талх", "coca", "865", "1л", "ус", "Premium", "тос 1кг", "шоколад", "4601"})
            (void)theSetting->index->searchByText(QString::fromUtf8(text)).mid(0, 20);
        for (int n = 0; n < 20; ++n) {
            const ItemRef item = theSetting->index->getPage(n).value(0);
            if (!item)
                continue;
            theSetting->cart->addItem(std::make_shared<ItemModel>(*item));
            (void)theSetting->cart->lowerStockOfSale(theSetting->cart->selectedCart());
            theSetting->cart->cartBH().clearItems(theSetting->cart->selectedCart());
            while (!theSetting->settled())
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The real window has drawn text before a cashier saves anything: the font database is
    // loaded here, not by the first toast of a measured step.
    (void)QFontMetrics(QApplication::font()).boundingRect(QStringLiteral("Бараа амжилттай бүртгэгдлээ"));
    if (const QByteArray given = qgetenv("ZARV_BENCH_ITEMS"); !given.isEmpty())
        itemCount = given.toInt();
    CatalogueSetting setting;
    theSetting = &setting;
    getIt.registerSingleton<CartBHService>(setting.cart);
    getIt.registerSingleton<PosService>(setting.pos);
    if (!setting.fill(itemCount)) {
        std::fprintf(stderr, "catalogue_stalls_bench: filling ITEMS failed\n");
        return 1;
    }
    const auto one = [](const char* name, void (*run)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, run)->Arg(itemCount)->Unit(benchmark::kMillisecond)->Iterations(iterations)->UseRealTime();
    };
    one("Save/new", BM_SaveNew, 3);
    one("Save/editKeepingTexts", BM_SaveEditKeepingTexts, 3);
    one("Save/editName", BM_SaveEditName, 2);
    one("LastUnitSold", BM_LastUnitSold, 3);
    one("Return", BM_Return, 3);
    one("LabelDialogOpen", BM_LabelDialogOpen, 3);
    one("LabelDialogRareSearch", BM_LabelDialogRareSearch, 4);
    one("StockQrCheck", BM_StockQrCheck, 3);
    one("SignIn", BM_SignIn, 1);
    one("Sales", BM_Sales, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    getIt.unregister<PosService>();
    getIt.unregister<CartBHService>();
    theSetting = nullptr;
    return 0;
}
