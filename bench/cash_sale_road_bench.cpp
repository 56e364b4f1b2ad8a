// The cash sale in the real window: the program under its own X server, driven by real key
// presses and clicks (scripts/run-demo --headless), against the fake back-office and a
// private cupsd with a cups-pdf queue.
//  - BM_CashSaleRoad: one whole sale per iteration; `scan_ms` is the slower of the two
//    scans from the Enter to the line on screen, `receipt_ms` the time from the cash
//    confirmation to the receipt job accepted by the print server.
// Figures are reported, not asserted: the targets are a scan on screen within 50 ms and a
// receipt accepted within 1 s. Where the road cannot run here (no private cupsd, X tools
// missing) the benchmark says so and reports nothing.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_CashSaleRoad(benchmark::State& state)
{
    double slowestScan = 0.0;
    double receipt = 0.0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString timings = dir.filePath(QStringLiteral("timings"));
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARV_DEMO_PREBUILT"), QStringLiteral("1"));
        env.insert(QStringLiteral("ZARV_DEMO_BUILD_DIR"), QStringLiteral(ZARV_DEMO_BUILD_DIR));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.setStandardInputFile(QProcess::nullDevice());
        demo.start(QStringLiteral(ZARV_RUN_DEMO), {QStringLiteral("--headless"), QStringLiteral("--shots"), dir.filePath(QStringLiteral("shots")),
                                                   QStringLiteral("--timings"), timings});
        demo.waitForFinished(300'000);
        if (demo.exitCode() != 0) {
            state.SkipWithError(demo.exitCode() == 77 ? "the headless road cannot run on this machine"
                                                      : "the sale road did not end with its checks held");
            return;
        }
        QFile file(timings);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no timings written");
            return;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            if (parts[0] == "scan_ms")
                slowestScan = std::max(slowestScan, parts[1].toDouble());
            else if (parts[0] == "receipt_ms")
                receipt = parts[1].toDouble();
        }
    }
    state.counters["scan_ms"] = slowestScan;
    state.counters["receipt_ms"] = receipt;
}
BENCHMARK(BM_CashSaleRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
