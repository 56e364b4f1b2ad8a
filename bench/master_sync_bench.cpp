// A full master-data sync of 10k, 100k and 200k items from the fake back-office, which runs as
// its own process on loopback (so that serving the pages costs this process nothing), and an
// incremental one over a store that holds them already: wall time, items per second, the
// memory the store and its product index hold after the run over what they held before it
// (held_MB) and the most the run took at once (peak_MB), both in MB over the memory in use
// before the run (bench_memory.h), and the longest stall of the UI thread (the largest gap
// between two ticks of a 5 ms timer, less the interval), up to and including the product
// index rebuild that ends the run.
#include "backend/catalogue/product_cache_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/protector.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>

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
    qint64 longestStallMs = 0;
    double heldMB = 0;
    double peakMB = 0;
};

/// Runs `sync` once with a 5 ms ticker on the calling (UI) thread, measuring the wall time,
/// the longest gap between two ticks less the interval, and the memory over that in use
/// before.
MeasuredRun measuredSync(SyncNotifier& sync, SyncScope scope)
{
    MeasuredRun run;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.restart() - 5);
    });
    bench::MemoryProbe memory;
    memory.start();
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticker.start();
    QCoro::waitFor(sync.syncAll(scope));
    ticker.stop();
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.peakMB = memory.peakMB();
    run.heldMB = memory.heldMB();
    return run;
}

MasterSyncSteps benchSteps()
{
    MasterSyncSteps steps;
    steps.syncBankList = []() -> QCoro::Task<> { co_return; };
    return steps;
}

void report(benchmark::State& state, const MeasuredRun& worst, double seconds, int items)
{
    state.counters["items_per_s"] = double(items) * double(state.iterations()) / std::max(seconds, 1e-9);
    state.counters["longest_stall_ms"] = double(worst.longestStallMs);
    state.counters["held_MB"] = worst.heldMB;
    state.counters["peak_MB"] = worst.peakMB;
}

void keepWorst(MeasuredRun& worst, const MeasuredRun& run)
{
    worst.longestStallMs = std::max(worst.longestStallMs, run.longestStallMs);
    worst.heldMB = std::max(worst.heldMB, run.heldMB);
    worst.peakMB = std::max(worst.peakMB, run.peakMB);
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
        Terminal terminal(backoffice.baseUrl());
        if (!terminal.ready) {
            state.SkipWithError("the terminal could not be paired");
            return;
        }
        SyncNotifier sync(terminal.api, terminal.http, terminal.storage, benchSteps());
        if (scope == SyncScope::incremental) {
            QCoro::waitFor(sync.syncAll(SyncScope::full));
            if (sync.state().error || terminal.storage->productBox()->count() != items) {
                state.SkipWithError("the full sync before did not store the catalogue");
                return;
            }
        }
        state.ResumeTiming();

        const MeasuredRun run = measuredSync(sync, scope);
        seconds += run.seconds;
        keepWorst(worst, run);

        state.PauseTiming();
        if (sync.state().error || terminal.storage->productBox()->count() != items)
            state.SkipWithError("the sync did not store the catalogue");
        state.ResumeTiming();
    }
    report(state, worst, seconds, items);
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
