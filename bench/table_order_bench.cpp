// Ordering for a table over a real store in a temporary folder: a catalogue of 50,000 items in
// 200 categories, the ordering page drawn offscreen in a 1512 × 680 window:
//  - Keystroke: one search keystroke (filter, grid rebuild and one paint of the grid), typing
//    a word and erasing it; KeystrokeKeepingAll: a keystroke whose text every item matches;
//  - ItemBoxChange: one stored item's price changed (the list read again, the category counts
//    worked out once, the category column and the grid rebuilt; the menu's search index is
//    kept, as no item's texts changed);
//  - MenuIndexBuild: the menu's search index built afresh over the 50,000 items, as after a
//    change of some item's name, code or barcodes;
//  - SendToFrame: "Захиалга илгээх" from the press to the frame on a loopback kitchen server,
//    for a table cart of 20 unsent lines: the print cart, the kitchen split, the ticket lines,
//    the frame data and its arrival. The print itself and the dialog's fixed 1 s + 500 ms
//    pauses are left out (the printing benchmark covers the print path).
// Figures are reported, not asserted: the target is a keystroke under 50 ms.
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/web_socket_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/domain/kitchen_ticket.h"
#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/restaurant/domain/table_order_logic.h"
#include "features/restaurant/presentation/ordering/qir_order_request_page.h"
#include "features/restaurant/restaurant_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/protector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <memory>

using namespace zarv;

namespace {

constexpr int kItems = 50000;
constexpr int kCategories = 200;

struct OrderBench {
    OrderBench()
        : clock(DateTime::local(2026, 12, 16, 12, 0, 0))
        , installed(clock)
        , registry(std::make_shared<AdapterRegistry>())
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
        auto pos = std::make_shared<PosService>(api, storage);
        getIt.registerSingleton<PosService>(pos);
        cart = std::make_shared<CartBHService>(scope, storage);
        getIt.registerSingleton<CartBHService>(cart);
        restaurant = std::make_shared<RestaurantService>(scope, RestaurantServiceParts{storage, api, pos});
        getIt.registerSingleton<RestaurantService>(restaurant);

        std::vector<std::pair<BoxKey, ItemCategoryModel>> categories;
        for (int c = 0; c < kCategories; ++c) {
            ItemCategoryModel category;
            category.pk = QStringLiteral("c%1").arg(c);
            category.name = QStringLiteral("Ангилал %1").arg(c);
            category.erembe = c;
            categories.emplace_back(BoxKey(*category.pk), category);
        }
        ok = ok && storage->categoryBox()->putMany(std::move(categories)).ok();
        std::vector<std::pair<BoxKey, ItemModel>> items;
        items.reserve(kItems);
        for (int i = 0; i < kItems; ++i)
            items.emplace_back(BoxKey(QString::number(i)), itemOf(i));
        ok = ok && storage->productBox()->putMany(std::move(items)).ok();

        window.resize(1512, 680);
        page = new restaurant::QirOrderRequestPage(scope, &window);
        page->resize(window.size());
        window.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ok = ok && page->columnCount() == 3 && page->cellCount() >= kItems;
    }
    ~OrderBench()
    {
        delete page;
        getIt.unregister<RestaurantService>();
        getIt.unregister<CartBHService>();
        getIt.unregister<PosService>();
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
    }

    static ItemModel itemOf(int i)
    {
        ItemModel item;
        item.pk = QString::number(i);
        item.name = QStringLiteral("Бараа %1 %2").arg(i % 2 ? QStringLiteral("хуушуур") : QStringLiteral("цуйван")).arg(i);
        item.code = QStringLiteral("C%1").arg(i);
        item.barcode = QString::number(8650000000000LL + i);
        item.price = 1000.0 + i % 500;
        item.totalQty = Number(20);
        item.itemTypeKey = i % 4 == 0 ? QStringLiteral("product") : QStringLiteral("dish");
        item.inventoryCategoryKey = QStringLiteral("c%1").arg(i % kCategories);
        return item;
    }

    ManualClock clock;
    ScopedClock installed;
    QTemporaryDir dir;
    std::shared_ptr<AdapterRegistry> registry;
    std::shared_ptr<BoxStore> store;
    std::shared_ptr<StorageService> storage;
    ProviderScope scope;
    std::shared_ptr<CartBHService> cart;
    std::shared_ptr<RestaurantService> restaurant;
    QWidget window;
    restaurant::QirOrderRequestPage* page = nullptr;
    bool ok = false;
};

} // namespace

static void BM_Keystroke(benchmark::State& state)
{
    OrderBench bench;
    if (!bench.ok) {
        state.SkipWithError("setting up the ordering page failed");
        return;
    }
    // Typing "хуушуур 12" and erasing it again, one keystroke per iteration.
    const QString word = QStringLiteral("хуушуур 12");
    int at = 0;
    int step = 1;
    qsizetype shown = 0;
    for (auto _ : state) {
        at += step;
        if (at == word.size() || at == 0)
            step = -step;
        bench.page->setSearch(word.left(at));
        bench.page->grid()->repaint();
        shown = bench.page->cellCount();
    }
    state.counters["items"] = kItems;
    state.counters["last_cells"] = double(shown);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

// The worst keystroke: "б" and "ба" both keep every one of the 50,000 items on the grid.
static void BM_KeystrokeKeepingAll(benchmark::State& state)
{
    OrderBench bench;
    if (!bench.ok) {
        state.SkipWithError("setting up the ordering page failed");
        return;
    }
    const QString texts[] = {QStringLiteral("б"), QStringLiteral("ба")};
    int i = 0;
    for (auto _ : state) {
        bench.page->setSearch(texts[i++ % 2]);
        bench.page->grid()->repaint();
    }
    state.counters["cells"] = double(bench.page->cellCount());
}
BENCHMARK(BM_KeystrokeKeepingAll)->Unit(benchmark::kMillisecond);

static void BM_ItemBoxChange(benchmark::State& state)
{
    OrderBench bench;
    if (!bench.ok) {
        state.SkipWithError("setting up the ordering page failed");
        return;
    }
    auto& items = bench.scope.read(restaurant::itemsProvider);
    const int before = items.recomputations();
    int n = 0;
    for (auto _ : state) {
        ItemModel changed = OrderBench::itemOf(n % kItems);
        changed.price = 2000.0 + n;
        (void)bench.storage->productBox()->put(BoxKey(*changed.pk), changed);
        // The change is taken up in the next turn of the event loop.
        QApplication::processEvents();
        QApplication::processEvents();
        ++n;
    }
    state.counters["reads_per_change"] = double(items.recomputations() - before) / std::max(1, n);
}
BENCHMARK(BM_ItemBoxChange)->Unit(benchmark::kMillisecond);

static void BM_MenuIndexBuild(benchmark::State& state)
{
    QList<std::shared_ptr<ItemModel>> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        items.append(std::make_shared<ItemModel>(OrderBench::itemOf(i)));
    for (auto _ : state) {
        const restaurant::ItemSearchIndex index(items);
        benchmark::DoNotOptimize(index.items().size());
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_MenuIndexBuild)->Unit(benchmark::kMillisecond);

static void BM_SendToFrame(benchmark::State& state)
{
    QWebSocketServer server(QStringLiteral("kitchen"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("no loopback port");
        return;
    }
    int frames = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        while (QWebSocket* peer = server.nextPendingConnection())
            QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString&) { ++frames; });
    });
    WebSocketService socket;
    // No store here: the kitchen server takes the connection without credentials.
    socket.setCredentialSource([] { return WsCredentials{}; });
    QCoro::waitFor(socket.connectToUrl(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/pos/B1/orders/").arg(server.serverPort()))));
    QElapsedTimer wait;
    wait.start();
    while (socket.state() != WsConnectionState::connected && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (socket.state() != WsConnectionState::connected) {
        state.SkipWithError("the kitchen server took no connection");
        return;
    }

    CartState table;
    table.id = QStringLiteral("cart_1");
    table.billNo = QStringLiteral("1");
    table.tableId = QStringLiteral("12");
    for (int i = 0; i < 20; ++i) {
        CartItemModel line;
        line.item = std::make_shared<ItemModel>(OrderBench::itemOf(i));
        line.quantity = 1 + i % 3;
        line.price = line.item->price.value_or(0);
        line.status = i < 5 ? QStringLiteral("status_done") : QStringLiteral("status_draft");
        table.items.append(line);
    }
    const QList<QString> kitchen{QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c5")};
    for (auto _ : state) {
        const int before = frames;
        const auto print = restaurant::buildTempCartForPrint(table, true, QStringLiteral(" халуун "), QStringLiteral("12"));
        const restaurant::KitchenSplit parts = restaurant::splitCartByCategory(print, kitchen);
        const QList<restaurant::TicketLine> ticket = restaurant::ticketLinesOf(*print);
        benchmark::DoNotOptimize(ticket.size());
        benchmark::DoNotOptimize(parts.kitchenCart.get());
        WsMessage message;
        message.type = QStringLiteral("order_send");
        message.data = restaurant::orderSendData(QStringLiteral("12"), QStringLiteral(" халуун "), *print);
        socket.send(message.toJson());
        while (frames == before)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["lines_sent"] = 15;
}
BENCHMARK(BM_SendToFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
