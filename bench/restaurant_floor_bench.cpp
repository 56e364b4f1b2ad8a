// The restaurant floor over a real store in a temporary folder: one hall of 150 tables, 20 of
// them time-charged with a running timer, drawn offscreen in a 1280 × 720 window:
//  - FloorFrame: one full frame of the table list (every tile painted);
//  - ClockTick: one tick of the restaurant clock (every tile's look worked out again and the
//    changed tiles repainted).
// Figures are reported, not asserted: the targets are a frame under 16 ms and a tick under 5 ms.
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/presentation/table_list_screen.h"
#include "features/restaurant/restaurant_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/protector.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <chrono>
#include <memory>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

// Builds a complete restaurant screen inside the process and times two operations on it: painting
// the window into a pixmap and handling one second of clock movement. Each benchmark makes its own
// FloorBench, gives up if `ok` is false, and then loops over the finished screen. Services live in
// the process-wide `getIt`, so the destructor must unregister them before another FloorBench can
// register its own. A QApplication has to exist first, because the struct holds widgets; `main`
// sees to that.
struct FloorBench {
    FloorBench()
        : clock(DateTime::local(2026, 12, 16, 12, 0, 0))
        , installed(clock)
        , registry(std::make_shared<AdapterRegistry>())
        , store(std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                           std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys")))))
    {
        (void)HiveManager::registerRecordAdapters(*registry);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        storage = std::make_shared<StorageService>(store, registry);
        // From here on `ok` gathers the result of each setup step. Later steps are joined with
        // `&&`, so after one failure the remaining writes are not attempted.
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

        PosSectorModel hall;
        hall.pk = QStringLiteral("1");
        hall.name = QStringLiteral("Том заал");
        hall.flag = QStringLiteral("10");
        ok = ok && storage->sectorBox()->put(BoxKey(hall.pk), hall).ok();
        std::vector<std::pair<BoxKey, TableHiveModel>> tables;
        for (int n = 0; n < 150; ++n) {
            TableHiveModel table;
            table.pk = QString::number(1000 + n);
            table.sector = hall.pk;
            table.name = QStringLiteral("Ш%1").arg(n + 1);
            // Lays the tables out as 15 columns by 10 rows at a pitch of 4, leaving a gap of 1
            // beside each 3 × 3 table. Table n = 16 lands at (5, 5) and the last one, n = 149, at
            // (57, 37).
            table.xPosition = 1 + (n % 15) * 4;
            table.yPosition = 1 + (n / 15) * 4;
            table.width = 3;
            table.height = 3;
            table.peopleCount = 4;
            table.shape = n % 3 == 0 ? QStringLiteral("circular") : QStringLiteral("rectangle");
            if (n < 20) {
                table.tableType = QStringLiteral("paid");
                // The timers are set back from the manual clock, not the system time, so each run
                // has the same spread: 0 minutes for n = 0 up to 95 minutes for n = 19.
                table.timer = clock.now() - std::chrono::minutes(5 * n);
            }
            tables.emplace_back(BoxKey(*table.pk), table);
        }
        ok = ok && storage->tableBox()->putMany(std::move(tables)).ok();

        window.resize(1280, 720);
        screen = new table_list::TableListScreen(scope, [] {}, &window);
        screen->resize(window.size());
        window.show();
        // The tiles may need several turns of the event loop to appear. The loop stops early once
        // they are there and gives up after 20 turns; the check on the tile count below then turns
        // `ok` false.
        for (int i = 0; i < 20 && screen->tiles().size() < 150; ++i)
            QApplication::processEvents();
        QApplication::processEvents();
        ok = ok && screen->tiles().size() == 150;
    }
    ~FloorBench()
    {
        // The screen goes first, while the services are still registered. Deleting it also takes
        // it off its parent, so `window` does not delete it a second time.
        delete screen;
        getIt.unregister<RestaurantService>();
        getIt.unregister<CartBHService>();
        getIt.unregister<PosService>();
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
    }

    // Members are built in this order and destroyed in reverse: `installed` needs `clock`, and
    // `store` needs the path of `dir`. Keep `dir` above the store and the services, so that the
    // folder outlives the references held here.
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
    table_list::TableListScreen* screen = nullptr;
    bool ok = false;
};

} // namespace

static void BM_FloorFrame(benchmark::State& state)
{
    FloorBench bench;
    if (!bench.ok) {
        state.SkipWithError("setting up the floor failed");
        return;
    }
    for (auto _ : state) {
        // `grab` renders the widget and its children at once, so the frame does not depend on a
        // paint event being delivered.
        const QPixmap frame = bench.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["tiles"] = double(bench.screen->tiles().size());
}
BENCHMARK(BM_FloorFrame)->Unit(benchmark::kMillisecond);

static void BM_ClockTick(benchmark::State& state)
{
    FloorBench bench;
    if (!bench.ok) {
        state.SkipWithError("setting up the floor failed");
        return;
    }
    for (auto _ : state) {
        // The second passes on the manual clock alone, so no real waiting enters the figure.
        // Events are processed inside the timed part so that repaints queued by the tick are
        // counted with it.
        bench.clock.advance(1s);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
