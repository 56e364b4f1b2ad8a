// The shift close and the local shift report, with the real store in a temporary folder:
//  - BM_ShiftClose: closing a shift whose "transaction" box holds 5,000 accepted sales
//    against the fake back-office program on loopback (its own process): the close request,
//    the next shift stored, the closed shift's report fetched, the box emptied and the
//    transaction list reloaded; wall time and the longest stall of the UI thread (the
//    largest gap between two ticks of a 5 ms timer, less the interval);
//  - BM_LocalShiftReport: the appointment POS's shift report built on the terminal from
//    5,000 stored sales of the shift.
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/shift/shift_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/protector.h"

#include <QApplication>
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

// Times closing a shift over HTTP against a helper process, and building a shift report from
// locally stored sales. Each benchmark starts a BackofficeProcess, hands its address to a
// Terminal, and then runs the feature code on the Terminal's store. Closing empties the box, so
// that benchmark fills a new Terminal for each iteration, while the report benchmark keeps one
// throughout. A Terminal installs process-wide instances and removes them in its destructor, so
// two must not be alive at once.
constexpr int kSales = 5'000;
// Shared by the stored sales, the terminal's settings and the report request, which have to name
// the same shift.
constexpr qint64 kShift = 7;

/// The fake back-office program on a free loopback port.
class BackofficeProcess {
public:
    BackofficeProcess()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../fake_backoffice");
        // Port 0 leaves the choice of a free port to the system, so the address is known only once
        // the program prints it.
        m_process.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process.waitForStarted(10000))
            return;
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        QByteArray output;
        // Output can arrive in pieces, so it is collected and the whole text is searched each
        // time. If nothing arrives for 10 seconds or the program ends, the loop stops and the base
        // address stays empty, which callers take as a failed start.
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
        // Waits for the killed process to end, for at most 5 seconds, before the QProcess object
        // is destroyed.
        m_process.waitForFinished(5000);
    }
    QString baseUrl() const { return m_base; }

private:
    QProcess m_process;
    QString m_base;
};

/// A sale of the shift: three lines, paid by card at bank "Голомт банк" and in cash.
TransactionSyncHiveModel sale(int n, const QString& day)
{
    TransactionSyncHiveModel sale;
    sale.billNo = QString::number(100000 + n);
    sale.shiftIndex = Number(kShift);
    sale.shiftDate = day;
    // Spreads the sales over the hours 08 to 17, padded to two digits: n = 123 gives 11:03:00.
    // Times do not rise with n, since the hour follows the last digit of n.
    sale.localTime = day + QStringLiteral(" %1:%2:00").arg(8 + n % 10, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
    sale.inventoryPosUser = n % 3 == 0 ? QStringLiteral("Бат") : QStringLiteral("Сараа");
    // One sale in fifty is a return, starting with n = 0, which makes 100 among the 5,000. Returns
    // carry the same positive amounts as sales.
    sale.transactionType = n % 50 == 0 ? QStringLiteral("RETURN") : QStringLiteral("SALE");
    sale.total = 12500.0;
    sale.totalPaid = 12500.0;
    QList<LinesModel> lines;
    for (int i = 0; i < 3; ++i) {
        LinesModel line;
        // Takes three neighbouring codes out of 800, wrapping at the end. For n = 115 the sum
        // starts at 805, giving P-0005, P-0006 and P-0007. As 7 and 800 share no factor, all the
        // codes come up, and each recurs in many sales.
        line.code = QStringLiteral("P-%1").arg((n * 7 + i) % 800, 4, 10, QLatin1Char('0'));
        line.name = QStringLiteral("Бараа №%1").arg((n * 7 + i) % 800);
        line.quantity = 1.0 + i;
        line.totalPrice = 12500.0 / 3;
        line.discountAmount = i == 0 ? 100.0 : 0.0;
        lines.append(line);
    }
    sale.lines = lines;
    PaymentLinesModel card;
    // The two payments, 10,000 and 2,500, add up to `totalPaid`; keep them in step when changing
    // the amounts.
    card.amount = 10000.0;
    card.paymentMethod = QStringLiteral("Карт");
    card.bankName = QStringLiteral("Голомт банк");
    PaymentLinesModel cash;
    cash.amount = 2500.0;
    cash.paymentMethod = QStringLiteral("Бэлэн");
    sale.paymentLines = QList<PaymentLinesModel>{card, cash};
    return sale;
}

/// A paired terminal with a fresh store in a temporary folder and `kSales` sales of shift 7
/// of today in its "transaction" box.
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
        // Points each of these modes at the same address, so the mode in force makes no difference
        // to where requests go.
        for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING,
                                     DevelopmentMode::PRODUCTION})
            settings.environments[mode] = {base, base};
        DeploymentSettings::setCurrent(settings);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        storage = std::make_shared<StorageService>(store, registry);
        getIt.registerSingleton<StorageService>(storage);
        ready = QCoro::waitFor(storage->init()).ok();
        http = std::make_shared<HttpService>(storage);
        api = std::make_shared<ApiService>(http, storage);
        getIt.registerSingleton<HttpService>(http);
        getIt.registerSingleton<ApiService>(api);
        const QString today = Format::formats(Clock::instance().now());
        // Stored before the access token is requested below. The shift index and date come from
        // the same `kShift` and `today` that are stamped on the sales.
        for (auto [key, value] : {std::pair{SettingsKey::authUser, QStringLiteral("pos_b01_t1")},
                                  std::pair{SettingsKey::authPass, QStringLiteral("Xk8#pq2 Lm&9")},
                                  std::pair{SettingsKey::brcCode, QStringLiteral("B01")},
                                  std::pair{SettingsKey::shiftIndex, QString::number(kShift)},
                                  std::pair{SettingsKey::shiftDate, today}})
            QCoro::waitFor(HiveManager::setKeyValue(storage->configBox(), BoxKey(key), Value(value)));
        ready = ready && QCoro::waitFor(api->fetchAccessToken()).success;
        std::vector<std::pair<BoxKey, TransactionSyncHiveModel>> sales;
        for (int n = 0; n < kSales; ++n)
            sales.emplace_back(BoxKey(n), sale(n, today));
        // The keys 0 to 4,999 are distinct, so the count must equal `kSales` exactly. This result
        // is kept apart from `ready` because the local report needs the sales but not a successful
        // sign-in.
        stored = storage->transactionBox()->putMany(std::move(sales)).ok() && storage->transactionBox()->count() == kSales;
    }
    ~Terminal()
    {
        getIt.unregister<ApiService>();
        getIt.unregister<HttpService>();
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
        // `network` is a member of this struct, so the global pointer to it has to be cleared
        // before the member is destroyed.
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
    bool stored = false;
};

/// Runs `task` with a 5 ms ticker on the calling (UI) thread; the longest gap between two
/// ticks less the interval.
template<typename T>
qint64 longestStallWhile(QCoro::Task<T> task)
{
    // Starting at 0 keeps the result from going negative when a gap is shorter than the interval.
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    // `restart` returns the time since the previous tick and begins the next gap in one step. If
    // the thread is blocked and ticks come 45 ms apart, 40 ms is recorded.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart() - 5); });
    sinceTick.start();
    ticker.start();
    // Waiting runs an event loop on this thread, which is what lets the ticker fire while the task
    // is pending.
    QCoro::waitFor(std::move(task));
    ticker.stop();
    // Counts the stretch after the last tick too; otherwise a block at the very end, or a task
    // that finished before any tick, would go unnoticed.
    return std::max(longest, sinceTick.elapsed() - 5);
}

void BM_ShiftClose(benchmark::State& state)
{
    BackofficeProcess backoffice;
    if (backoffice.baseUrl().isEmpty()) {
        state.SkipWithError("the fake back-office program did not start");
        return;
    }
    qint64 worstStall = 0;
    for (auto _ : state) {
        // Filling the store and signing in happen with the timer stopped, as does the first read
        // of both notifiers.
        state.PauseTiming();
        Terminal terminal(backoffice.baseUrl());
        if (!terminal.ready || !terminal.stored) {
            state.SkipWithError("the terminal could not be paired and filled");
            return;
        }
        ProviderScope scope;
        ShiftNotifier& shift = scope.read(shiftNotifierProvider);
        (void)scope.read(txnNotifierProvider);
        state.ResumeTiming();
        bool closed = false;
        // The objects are passed as parameters, not captured, because a coroutine keeps its
        // parameters but not the lambda object's captures. The references stay valid since the
        // call waits for the task before these locals go out of scope.
        worstStall = std::max(worstStall, longestStallWhile([](ShiftNotifier& notifier, ProviderScope& session,
                                                               bool& done) -> QCoro::Task<> {
                                  done = co_await notifier.closeShift(session);
                              }(shift, scope, closed)));
        state.PauseTiming();
        // Both signs are required: the notifier reports success and the box is really empty.
        if (!closed || terminal.storage->transactionBox()->count() != 0)
            state.SkipWithError("the shift did not close");
        state.ResumeTiming();
    }
    state.counters["sales"] = kSales;
    state.counters["longest_stall_ms"] = double(worstStall);
}
// Real time is used because much of the close is spent waiting for another process, which CPU time
// would not show. The iteration count is fixed at a low 3, as each one stores 5,000 sales again.
BENCHMARK(BM_ShiftClose)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LocalShiftReport(benchmark::State& state)
{
    BackofficeProcess backoffice;
    // The report is built from the local store, so a helper that did not start is no reason to
    // stop. A fallback address fills the settings, and only `stored` is checked, not `ready`.
    Terminal terminal(backoffice.baseUrl().isEmpty() ? QStringLiteral("http://127.0.0.1:9") : backoffice.baseUrl());
    if (!terminal.stored) {
        state.SkipWithError("the sales were not stored");
        return;
    }
    AppointmentShiftReportBuilder builder(terminal.storage);
    const QString today = Format::formats(Clock::instance().now());
    std::size_t users = 0;
    for (auto _ : state) {
        const GenericResponse report = builder.build(today, kShift);
        // A report without "data" counts as an empty object, so the counter shows 0 instead of the
        // lookup failing.
        users = report.ret.value("data", nlohmann::ordered_json::object()).size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["sales"] = kSales;
    state.counters["users"] = double(users);
}
BENCHMARK(BM_LocalShiftReport)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Needed before any benchmark runs: the helper's path comes from the application folder, and
    // the timers and waits need Qt's event handling.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
