// A full master-data sync of 10k, 100k and 200k items from the fake back-office, which runs as
// its own process on loopback (so that serving the pages costs this process nothing), and an
// incremental one over a store that holds them already: wall time, items per second, the
// memory the store and its product index hold after the run over what they held before it
// (held_MB) and the most the run took at once (peak_MB), both in MB over the memory in use
// before the run (bench_memory.h), and the longest stall of the UI thread (bench_heartbeat.h),
// up to and including the product index rebuild that ends the run, with the UI thread's own
// CPU time in it (stall_cpu_ms: the rest it waited for a core on a busy machine); the halls go through the
// restaurant service (its store and reload), as in the running program. Beside them, where the wall time went: the CPU time of this
// process (cpu_s: every thread) and of its UI thread (ui_cpu_s), the fake back-office's CPU
// time (backoffice_cpu_s), the time the item pages took from the first to the last one stored
// (item_pages_s), and the product index rebuild at the end (rebuild_s) with the peak of the
// run before it (peak_before_rebuild_MB). The targets are
// printed beside the figures (target_s, target_stall_ms, target_peak_MB). BM_ProductRefresh
// times the cashier's product refresh over a synced store in the same way.
#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/app_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/sale/domain/product_refresh.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/protector.h"

#include "bench_heartbeat.h"
#include "bench_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>
#include <map>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace zarv;

namespace {

/// The fake back-office program serving a generated catalogue of `items` items.
class BackofficeProcess {
public:
    explicit BackofficeProcess(int items)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../fake_backoffice");
        m_process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--sync-items"), QString::number(items)});
        if (!m_process.waitForStarted(10000))
            return;
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        QByteArray output;
        while (m_process.waitForReadyRead(10000)) {
            output += m_process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_base = match.captured(1);
                return;
            }
        }
    }
    ~BackofficeProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString baseUrl() const { return m_base; }
    /// The CPU time the program has taken so far, in seconds (0 where it cannot be read).
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // The fields after the program's name (which ends with ')'): utime and stime are the
        // 12th and 13th of them, in clock ticks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

private:
    QProcess m_process;
    QString m_base;
};

/// A paired terminal with a fresh store in a temporary folder.
struct Terminal {
    explicit Terminal(const QString& base)
        : registry(std::make_shared<AdapterRegistry>())
        , store(std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                           std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys")))))
    {
        (void)HiveManager::registerRecordAdapters(*registry);
        HiveManager::setStore(store);
        NetworkReports::setInstance(&network);
        DeploymentSettings settings;
        for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING,
                                     DevelopmentMode::PRODUCTION})
            settings.environments[mode] = {base, base};
        DeploymentSettings::setCurrent(settings);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        storage = std::make_shared<StorageService>(store, registry);
        getIt.registerSingleton<StorageService>(storage);
        ready = QCoro::waitFor(storage->init()).ok();
        // The sync ends by rebuilding the product index, as in the running program.
        getIt.registerSingleton<ProductCacheService>(std::make_shared<ProductCacheService>(storage));
        http = std::make_shared<HttpService>(storage);
        api = std::make_shared<ApiService>(http, storage);
        for (auto [key, value] : {std::pair{SettingsKey::authUser, QStringLiteral("pos_b01_t1")},
                                  std::pair{SettingsKey::authPass, QStringLiteral("Xk8#pq2 Lm&9")},
                                  std::pair{SettingsKey::brcCode, QStringLiteral("B01")}})
            QCoro::waitFor(HiveManager::setKeyValue(storage->configBox(), BoxKey(key), Value(value)));
        ready = ready && QCoro::waitFor(api->fetchAccessToken()).success;
    }
    ~Terminal()
    {
        getIt.unregister<ProductCacheService>();
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
        NetworkReports::setInstance(nullptr);
        HiveManager::setStore(nullptr);
    }

    QTemporaryDir dir;
    FixedNetworkReports network{{ConnectionKind::ethernet}};
    std::shared_ptr<AdapterRegistry> registry;
    std::shared_ptr<BoxStore> store;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<ApiService> api;
    bool ready = false;
};

/// What one measured sync run took.
struct MeasuredRun {
    double seconds = 0;
    double longestStallMs = 0;
    double longestStallCpuMs = 0;
    double heldMB = 0;
    double peakMB = 0;
    double cpuSeconds = 0;
    double uiCpuSeconds = 0;
    double backofficeCpuSeconds = 0;
    double itemPagesSeconds = 0;
    double rebuildSeconds = 0;
    double peakBeforeRebuildMB = 0;
    /// The wall time of each stage of the run, by stage name, from its start to the next
    /// stage's (the bank list goes to the key before it).
    std::map<QString, double> stageSeconds;
};

/// What the product index rebuild that ends a run left behind: how long it took, and the
/// highest resident memory of the run before it started.
struct RebuildMarks {
    double seconds = 0;
    qint64 peakBefore = 0;
};

double cpuSecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// Runs `sync` once with a 5 ms ticker on the calling (UI) thread, measuring the wall time,
/// the longest gap between two ticks less the interval, and the memory over that in use
/// before.
MeasuredRun measuredSync(SyncNotifier& sync, SyncScope scope, const BackofficeProcess& backoffice, RebuildMarks& rebuild)
{
    MeasuredRun run;
    // The item pages: from the stage's start to the last page stored.
    QElapsedTimer sinceStart;
    double itemsFrom = -1;
    double itemsTo = -1;
    QString stage;
    double stageFrom = 0;
    const auto closeStage = [&](double at) {
        if (!stage.isEmpty())
            run.stageSeconds[stage] += at - stageFrom;
        stageFrom = at;
    };
    const Subscription watching = sync.listen([&](const SyncState& state) {
        if (const QString name = state.currentStageName.value_or(QString()); name != stage) {
            closeStage(double(sinceStart.nsecsElapsed()) / 1e9);
            stage = name;
        }
        if (state.currentStageName != QLatin1String("item"))
            return;
        const double at = double(sinceStart.nsecsElapsed()) / 1e9;
        if (itemsFrom < 0)
            itemsFrom = at;
        itemsTo = at;
    });
    rebuild = {};
    const double cpuBefore = cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID);
    const double uiCpuBefore = cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID);
    const double backofficeBefore = backoffice.cpuSeconds();
    sinceStart.start();
    bench::Heartbeat heart(std::chrono::milliseconds(5));
    bench::MemoryProbe memory;
    memory.start();
    const qint64 residentAtStart = bench::residentBytes();
    QElapsedTimer wall;
    wall.start();
    heart.start();
    QCoro::waitFor(sync.syncAll(scope));
    // The whole builds the run left to the end (a run that broke off) land after it.
    if (const std::shared_ptr<ProductCacheService> cache = getIt.find<ProductCacheService>())
        while (!cache->showsEveryWrite())
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));
    closeStage(double(sinceStart.nsecsElapsed()) / 1e9);
    run.longestStallMs = heart.stop();
    run.longestStallCpuMs = heart.longestCpuMs();
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    run.uiCpuSeconds = cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID) - uiCpuBefore;
    run.backofficeCpuSeconds = backoffice.cpuSeconds() - backofficeBefore;
    run.itemPagesSeconds = itemsFrom < 0 ? 0 : itemsTo - itemsFrom;
    run.rebuildSeconds = rebuild.seconds;
    run.peakBeforeRebuildMB = rebuild.peakBefore > 0 ? double(rebuild.peakBefore - residentAtStart) / 1e6 : 0;
    run.peakMB = memory.peakMB();
    run.heldMB = memory.heldMB();
    return run;
}

/// The steps of the running program, with the product index rebuild marked in `marks`:
/// the bank list through the app service, the halls to the restaurant service, which stores
/// them and reloads its lists, as the restaurant feature installs it.
MasterSyncSteps benchSteps(RebuildMarks& marks, RestaurantService& restaurant, AppService& app)
{
    MasterSyncSteps steps;
    steps.syncBankList = [&app]() -> QCoro::Task<> {
        auto banks = app.syncBankList();
        (void)co_await banks;
    };
    steps.syncSectors = [&restaurant](QList<PosSectorModel> halls) -> QCoro::Task<> {
        restaurant.syncSectors(halls);
        co_await restaurant.loadFromDatabase();
    };
    steps.rebuildProductIndex = [&marks]() -> QCoro::Task<> {
        marks.peakBefore = bench::peakResidentBytes();
        QElapsedTimer rebuilding;
        rebuilding.start();
        if (const std::shared_ptr<ProductCacheService> cache = getIt.find<ProductCacheService>()) {
            auto rebuild = cache->rebuild();
            co_await rebuild;
        }
        marks.seconds += double(rebuilding.nsecsElapsed()) / 1e9;
    };
    return steps;
}

/// A paired terminal with the program's sync steps: the restaurant and app services and the
/// sync notifier over them.
struct SyncingTerminal {
    explicit SyncingTerminal(const QString& base) : terminal(base) {}

    Terminal terminal;
    RebuildMarks rebuild;
    ProviderScope session;
    RestaurantService restaurant{session, RestaurantService::Services{terminal.storage, terminal.api, nullptr}};
    AppService app{AppServiceParts{.api = terminal.api, .storage = terminal.storage}};
    SyncNotifier sync{terminal.api, terminal.http, terminal.storage, benchSteps(rebuild, restaurant, app)};

    /// A full sync that stored `items` items, unmeasured.
    bool fullSyncStored(int items)
    {
        QCoro::waitFor(sync.syncAll(SyncScope::full));
        return !sync.state().error && terminal.storage->productBox()->count() == items;
    }
};

/// The targets of a full sync of `items` items (none for the others).
struct Targets {
    double seconds = 0;
    double stallMs = 0;
    double peakMB = 0;
};

Targets targetsOf(SyncScope scope, int items)
{
    if (scope != SyncScope::full)
        return {};
    if (items == 100'000)
        return {5, 50, 250};
    if (items == 200'000)
        return {10, 50, 250};
    return {};
}

void report(benchmark::State& state, const MeasuredRun& worst, double seconds, int items, SyncScope scope)
{
    state.counters["items_per_s"] = double(items) * double(state.iterations()) / std::max(seconds, 1e-9);
    state.counters["longest_stall_ms"] = double(worst.longestStallMs);
    state.counters["stall_cpu_ms"] = worst.longestStallCpuMs;
    state.counters["held_MB"] = worst.heldMB;
    state.counters["peak_MB"] = worst.peakMB;
    state.counters["cpu_s"] = worst.cpuSeconds;
    state.counters["ui_cpu_s"] = worst.uiCpuSeconds;
    state.counters["backoffice_cpu_s"] = worst.backofficeCpuSeconds;
    state.counters["item_pages_s"] = worst.itemPagesSeconds;
    state.counters["rebuild_s"] = worst.rebuildSeconds;
    state.counters["peak_before_rebuild_MB"] = worst.peakBeforeRebuildMB;
    for (const auto& [stage, seconds] : worst.stageSeconds)
        if (seconds >= 0.05)
            state.counters["stage_" + stage.toStdString() + "_s"] = seconds;
    if (const Targets targets = targetsOf(scope, items); targets.seconds > 0) {
        state.counters["target_s"] = targets.seconds;
        state.counters["target_stall_ms"] = targets.stallMs;
        state.counters["target_peak_MB"] = targets.peakMB;
    }
}

void keepWorst(MeasuredRun& worst, const MeasuredRun& run)
{
    if (run.longestStallMs > worst.longestStallMs)
        worst.longestStallCpuMs = run.longestStallCpuMs;
    worst.longestStallMs = std::max(worst.longestStallMs, run.longestStallMs);
    worst.heldMB = std::max(worst.heldMB, run.heldMB);
    worst.peakMB = std::max(worst.peakMB, run.peakMB);
    worst.cpuSeconds = std::max(worst.cpuSeconds, run.cpuSeconds);
    worst.uiCpuSeconds = std::max(worst.uiCpuSeconds, run.uiCpuSeconds);
    worst.backofficeCpuSeconds = std::max(worst.backofficeCpuSeconds, run.backofficeCpuSeconds);
    worst.itemPagesSeconds = std::max(worst.itemPagesSeconds, run.itemPagesSeconds);
    worst.rebuildSeconds = std::max(worst.rebuildSeconds, run.rebuildSeconds);
    worst.peakBeforeRebuildMB = std::max(worst.peakBeforeRebuildMB, run.peakBeforeRebuildMB);
    for (const auto& [stage, seconds] : run.stageSeconds)
        worst.stageSeconds[stage] = std::max(worst.stageSeconds[stage], seconds);
}

/// One measured run per iteration over a freshly paired terminal: a full sync into the empty
/// store, or, for `scope` incremental, an incremental one after a full sync that is not
/// measured.
void benchmarkSync(benchmark::State& state, SyncScope scope)
{
    const int items = int(state.range(0));
    BackofficeProcess backoffice(items);
    if (backoffice.baseUrl().isEmpty()) {
        state.SkipWithError("the fake back-office program did not start");
        return;
    }
    double seconds = 0;
    MeasuredRun worst;
    for (auto _ : state) {
        state.PauseTiming();
        SyncingTerminal till(backoffice.baseUrl());
        if (!till.terminal.ready) {
            state.SkipWithError("the terminal could not be paired");
            return;
        }
        if (scope == SyncScope::incremental && !till.fullSyncStored(items)) {
            state.SkipWithError("the full sync before did not store the catalogue");
            return;
        }
        state.ResumeTiming();

        const MeasuredRun run = measuredSync(till.sync, scope, backoffice, till.rebuild);
        seconds += run.seconds;
        keepWorst(worst, run);

        state.PauseTiming();
        if (till.sync.state().error || till.terminal.storage->productBox()->count() != items)
            state.SkipWithError("the sync did not store the catalogue");
        state.ResumeTiming();
    }
    report(state, worst, seconds, items, scope);
}

} // namespace

/// A full sync into an empty store (as after pairing, or the sign-in with no data).
static void BM_FullSync(benchmark::State& state)
{
    benchmarkSync(state, SyncScope::full);
}
BENCHMARK(BM_FullSync)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// An incremental sync over a store that holds the whole catalogue already (as at a sign-in):
/// a few changed records per key, then the product index rebuilt over every item.
static void BM_IncrementalSync(benchmark::State& state)
{
    benchmarkSync(state, SyncScope::incremental);
}
BENCHMARK(BM_IncrementalSync)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// The cashier's product refresh (ProductRefresh::refreshProductsFromBackend) over a store
/// that holds the catalogue (a full sync before, not measured): every item and stock page read
/// again and the box replaced. wall time, longest_stall_ms and stall_cpu_ms as above (the
/// refresh's 200 ms pause before the views reload included), peak_MB over the memory in use
/// before.
static void BM_ProductRefresh(benchmark::State& state)
{
    const int items = int(state.range(0));
    BackofficeProcess backoffice(items);
    if (backoffice.baseUrl().isEmpty()) {
        state.SkipWithError("the fake back-office program did not start");
        return;
    }
    double longestStall = 0;
    double stallCpu = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SyncingTerminal till(backoffice.baseUrl());
        if (!till.terminal.ready) {
            state.SkipWithError("the terminal could not be paired");
            return;
        }
        if (!till.fullSyncStored(items)) {
            state.SkipWithError("the full sync before did not store the catalogue");
            return;
        }
        const Terminal& terminal = till.terminal;
        ProductRefresh refresh(ProductRefresh::Services{terminal.api, terminal.http, terminal.storage});
        bench::MemoryProbe memory;
        memory.start();
        state.ResumeTiming();

        bool refreshed = false;
        const double stall = bench::Heartbeat::longestStallMs([&]() -> QCoro::Task<> {
            auto running = refresh.refreshProductsFromBackend();
            refreshed = co_await running;
        });

        state.PauseTiming();
        if (stall > longestStall) {
            longestStall = stall;
            stallCpu = bench::Heartbeat::lastCpuMs();
        }
        peak = std::max(peak, memory.peakMB());
        if (!refreshed || terminal.storage->productBox()->count() != items)
            state.SkipWithError("the refresh did not store the catalogue");
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["stall_cpu_ms"] = stallCpu;
    state.counters["peak_MB"] = peak;
    state.counters["target_stall_ms"] = 50;
}
BENCHMARK(BM_ProductRefresh)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
