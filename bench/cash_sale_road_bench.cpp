// The cash sale in the real window: the program under its own X server, driven by real key
// presses and clicks (scripts/run-demo --headless), against the fake back-office and a
// private cupsd with a cups-pdf queue.
//  - CashSaleRoad: one whole sale per iteration; `scan_ms` is the slower of the two scans
//    from the Enter to the line on screen, `receipt_ms` the time from the cash confirmation
//    to the receipt job accepted by the print server.
//  - CashSaleRoad/<N>: the same road with a catalogue of N items synced at pairing, signed in
//    as the manager, and after the sale and ten searches the catalogue road: an item's last
//    unit sold, that sale returned, a product saved new and edited, the label dialog opened
//    and a rare name searched (`label_search_ms`, with the dialog's 300 ms pause); also
//    `rss_MB` and `hwm_MB`, the program's VmRSS and VmHWM as the road leaves it (before its
//    window closes).
// Every road is watched for frames from the pairing on (x_region_watch --frames): `stall_ms_*`
// is the longest time the window took to repaint in each step (sign_in, sale, searches,
// last_unit, return, product_new, product_edit, label_open, rare_search; between: the
// moves from one step to the next; road: all of it).
// Figures are reported, not asserted: the targets are a scan on screen within 50 ms, a
// receipt accepted within 1 s, no step's longest wait for a frame over 50 ms and, at 200,000
// items, a resident memory under 400 MB. Where the road cannot run here (no private cupsd, X
// tools missing) the benchmark says so and reports nothing.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

/// The lines "name value" of `path`: the largest value of each name.
std::map<QByteArray, double> figuresIn(const QString& path)
{
    std::map<QByteArray, double> figures;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[parts[0]] = std::max(figures[parts[0]], parts[1].toDouble());
    }
    return figures;
}

/// Runs the headless road with `catalogue` items (the demo's own when 0); its figures, or
/// nothing when it did not end with its checks held (the state says why).
std::optional<std::map<QByteArray, double>> runRoad(benchmark::State& state, int catalogue)
{
    QTemporaryDir dir;
    const QString figures = dir.filePath(QStringLiteral("figures"));
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARV_DEMO_PREBUILT"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZARV_DEMO_BUILD_DIR"), QStringLiteral(ZARV_DEMO_BUILD_DIR));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--shots"), dir.filePath(QStringLiteral("shots")),
                          QStringLiteral("--timings"), figures, QStringLiteral("--memory"), figures};
    if (catalogue > 0)
        arguments << QStringLiteral("--catalogue") << QString::number(catalogue);
    demo.start(QStringLiteral(ZARV_RUN_DEMO), arguments);
    demo.waitForFinished(600'000);
    if (demo.exitCode() != 0) {
        state.SkipWithError(demo.exitCode() == 77 ? "the headless road cannot run on this machine"
                                                  : "the sale road did not end with its checks held");
        return std::nullopt;
    }
    return figuresIn(figures);
}

void BM_CashSaleRoad(benchmark::State& state)
{
    std::map<QByteArray, double> worst;
    for (auto _ : state) {
        const auto figures = runRoad(state, int(state.range(0)));
        if (!figures)
            return;
        for (const auto& [name, value] : *figures)
            worst[name] = std::max(worst[name], value);
    }
    state.counters["scan_ms"] = worst["scan_ms"];
    state.counters["receipt_ms"] = worst["receipt_ms"];
    for (const auto& [name, value] : worst)
        if (name.startsWith("stall_ms_") || name == "label_search_ms")
            state.counters[name.toStdString()] = value;
    state.counters["rss_MB"] = worst["rss_kb"] / 1000.0;
    state.counters["hwm_MB"] = worst["hwm_kb"] / 1000.0;
}
BENCHMARK(BM_CashSaleRoad)->Arg(0)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
