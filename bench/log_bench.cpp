// What a log call costs its caller: building the line and queueing it, never the disk.
#include "foundation/log/log_service.h"
#include "utilities/app_paths.h"
#include "utilities/secret_mask.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zarv;

// The drain stands after the loop, so emptying the queue is not part of the time, and before the
// path is reset and the folder removed, so queued lines do not outlive them.
static void BM_LogInfoCallerCost(benchmark::State& state)
{
    QTemporaryDir dir;
    AppPaths::setApplicationSupportDir(dir.path());
    const QString message = QStringLiteral("[SaleService] 🧾 Sale cart_12 completed, total 15000.0");
    for (auto _ : state)
        logInfo(message);
    LogWriter::instance().drain();
    AppPaths::setApplicationSupportDir(QString());
}
BENCHMARK(BM_LogInfoCallerCost);

// Here the drain is inside the loop: an iteration is 1000 calls and the emptying of the queue they
// filled.
static void BM_LogThroughput(benchmark::State& state)
{
    QTemporaryDir dir;
    AppPaths::setApplicationSupportDir(dir.path());
    const QString message = QStringLiteral("[HttpService] POST /m25_new/v2/x {\"password\":\"secret\",\"qty\":1}");
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            logInfo(message);
        LogWriter::instance().drain();
    }
    // Counts messages, not iterations, so the printed rate is lines per second.
    state.SetItemsProcessed(state.iterations() * 1000);
    AppPaths::setApplicationSupportDir(QString());
}
BENCHMARK(BM_LogThroughput)->Unit(benchmark::kMillisecond);

static void BM_MaskSecrets(benchmark::State& state)
{
    // A nested JSON body with secret and ordinary fields side by side, made once outside the loop
    // so that only the masking is timed.
    const QString body = QStringLiteral(
        R"({"hdr":{"username":"pos01","password":"p@ss","card_no":"4111111111111111","amount":1500.0}})");
    for (auto _ : state)
        benchmark::DoNotOptimize(maskSecrets(body));
}
BENCHMARK(BM_MaskSecrets);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
