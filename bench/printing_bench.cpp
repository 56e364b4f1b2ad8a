// Printing a receipt layout through PrinterServiceWrapper::printImage, for receipts of 5, 50
// and 200 lines on 80 mm and 48 mm paper:
//  - Cups/<lines>/<paper>: to the answer of a private cupsd with a cups-pdf queue (the job
//    accepted and, as cups-pdf is quick, completed): print_ms per print, stall_ms the longest
//    the UI thread was held at once during a print (a 1 ms timer's longest gap), peak_MB the
//    growth of the process's peak memory over the run (0 when an earlier row reached more),
//    capture_MB the size of the 3x capture;
//  - Pipeline/<lines>/<paper>: the same with a printing service that answers at once, so the
//    figures are the application's own part (capture, clean-up, PDF; the 100 ms settling wait
//    included).
// Needs root and the cups packages for the Cups rows (they are skipped with the reason
// otherwise). Figures are reported, not asserted.
#include "backend/printer/zarvpos_printer.h"
#include "backend/printing/printer_service_wrapper.h"
#include "utilities/app_paths.h"

#include "bench_memory.h"
#include "private_cupsd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>
#include <memory>

using namespace zarv;
using zarvpos_printer::PaperSize;

namespace {

/// A receipt of `lines` sale lines between a heading and totals, laid out at `width` px.
std::unique_ptr<QWidget> receipt(int lines, int width)
{
    auto widget = std::make_unique<QWidget>();
    widget->setStyleSheet(QStringLiteral("background: white; color: black;"));
    auto* layout = new QVBoxLayout(widget.get());
    layout->setSpacing(2);
    const auto add = [&](const QString& text, int px, bool bold = false) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setPixelSize(px);
        font.setBold(bold);
        label->setFont(font);
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    add(QStringLiteral("ZARV ДЭЛГҮҮР"), 28, true);
    add(QStringLiteral("ТТД: 1234567   Баримт #42   2025-03-07 09:05"), 20);
    for (int i = 0; i < lines; ++i)
        add(QStringLiteral("%1. Талх хар зүсмэл 500г   2 x 1,500.00   3,000.00").arg(i + 1), 20);
    add(QStringLiteral("НИЙТ ДҮН: %1.00").arg(lines * 3000), 24, true);
    widget->setFixedWidth(width);
    widget->adjustSize();
    widget->setFixedSize(width, widget->sizeHint().height());
    return widget;
}

/// A printing service that prints at once: the application's part alone.
class InstantPrinting final : public zarvpos_printer::SystemPrinting {
public:
    QCoro::Task<QList<zarvpos_printer::SystemPrinter>> listPrinters() override
    {
        co_return QList<zarvpos_printer::SystemPrinter>{{QStringLiteral("Instant")}};
    }
    QCoro::Task<zarvpos_printer::PrintOutcome> printPdf(QString, QString, zarvpos_printer::PageFormat, QByteArray) override
    {
        co_return zarvpos_printer::PrintOutcome{true, {}, 1};
    }
};

struct Setup {
    QTemporaryDir support;
    std::unique_ptr<tools::PrivateCupsd> cups;
    QString cupsError;
};

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        AppPaths::setApplicationSupportDir(made.support.path());
        if (const QString reason = tools::PrivateCupsd::unavailableReason(); !reason.isEmpty()) {
            made.cupsError = reason;
        } else {
            made.cups = std::make_unique<tools::PrivateCupsd>();
            if (made.cups->start())
                made.cups->exportServer();
            else
                made.cupsError = made.cups->error();
        }
        return made;
    }();
    return s;
}

void printReceipts(benchmark::State& state, std::shared_ptr<zarvpos_printer::SystemPrinting> printing, const QString& printer)
{
    const int lines = int(state.range(0));
    const auto paper = PaperSize(state.range(1));
    auto package = std::make_shared<zarvpos_printer::ZarvposPrinter>(
        printing, std::make_shared<zarvpos_printer::ConfigManager>(std::make_shared<zarvpos_printer::PreferenceStore>(
                      setup().support.filePath(QStringLiteral("bench_%1_%2.json").arg(lines).arg(int(paper))))));
    PrinterServiceWrapper wrapper(package, nullptr, nullptr);
    QCoro::waitFor(wrapper.connectPrinter(printer));
    QCoro::waitFor(wrapper.configurePrinters({.mainPrinterId = printer, .mainPrinterName = printer, .mainPaperSize = paper}));
    const std::unique_ptr<QWidget> layout = receipt(lines, int(PrinterServiceWrapper::receiptWidthPxFor(paper)));

    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    const qint64 peakBefore = bench::peakResidentBytes();
    double totalMs = 0;
    int failed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        const bool printed = QCoro::waitFor(wrapper.printImage(layout.get(), QStringLiteral("42")));
        ticker.stop();
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        failed += printed ? 0 : 1;
    }
    state.counters["print_ms"] = totalMs / double(state.iterations());
    state.counters["stall_ms"] = double(longestGapMs);
    state.counters["peak_MB"] = double(bench::peakResidentBytes() - peakBefore) / (1024.0 * 1024.0);
    state.counters["height_px"] = layout->height();
    // The capture at 3 device pixels per pixel, 4 bytes each: the largest single allocation.
    state.counters["capture_MB"] = double(layout->width()) * 3 * layout->height() * 3 * 4 / (1024.0 * 1024.0);
    if (failed)
        state.SkipWithError(QStringLiteral("%1 prints failed").arg(failed).toStdString().c_str());
}

void Cups(benchmark::State& state)
{
    if (!setup().cups || !setup().cupsError.isEmpty()) {
        state.SkipWithError(("no private cupsd: " + setup().cupsError).toStdString().c_str());
        for (auto _ : state) {
        }
        return;
    }
    printReceipts(state, zarvpos_printer::createPlatformSystemPrinting(), setup().cups->queueName());
    for (const tools::PrivateCupsd::Job& job : setup().cups->jobs())
        setup().cups->takeLandedPdf(job.id, std::chrono::milliseconds(0));
}

void Pipeline(benchmark::State& state)
{
    printReceipts(state, std::make_shared<InstantPrinting>(), QStringLiteral("Instant"));
}

void receiptSizes(benchmark::internal::Benchmark* bench)
{
    for (int lines : {5, 50, 200})
        for (PaperSize paper : {PaperSize::mm80, PaperSize::mm48})
            bench->Args({lines, int(paper)});
    bench->ArgNames({"lines", "paper"})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

BENCHMARK(Pipeline)->Apply(receiptSizes);
BENCHMARK(Cups)->Apply(receiptSizes);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
