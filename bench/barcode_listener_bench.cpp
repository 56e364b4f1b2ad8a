// The keyboard-wedge barcode listener on an offscreen window:
//  - KeyThroughFilters: one key press into a focused search field with 20 listeners
//    installed, typed slowly so that each of them runs its whole rule and lets it through;
//    the figure per_filter is the cost of one listener's filter per key event;
//  - BurstToDelivery: a 13-digit scanner burst with no field focused; the time measured is
//    from the end key's event to the code delivered.
// Figures are reported, not asserted: the targets are under 5 µs per key and filter, and a
// code delivered within 1 ms of its end key.
#include "features/sale/sale_feature.h"
#include "utilities/clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

constexpr int kListeners = 20;

void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

struct Shelf {
    explicit Shelf(std::function<void(const QString&)> onCode, int listeners = kListeners)
    {
        window.resize(1200, 800);
        auto* column = new QVBoxLayout(&window);
        search = new QLineEdit(&window);
        column->addWidget(search);
        sink = new QWidget(&window);
        sink->setFocusPolicy(Qt::StrongFocus);
        sink->setMinimumHeight(100);
        column->addWidget(sink);
        for (int i = 0; i < listeners; ++i)
            column->addWidget(new QirHidBarcodeListener(new QWidget(), onCode, 150ms, 5,
                                                        QirHidBarcodeListener::defaultEndKeys(), &window));
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        for (auto* listener : window.findChildren<QirHidBarcodeListener*>())
            listener->reportVisibility();
    }
    QWidget window;
    QLineEdit* search = nullptr;
    QWidget* sink = nullptr;
};

void KeyThroughFilters(benchmark::State& state)
{
    ManualClock clock;
    ScopedClock installed(clock);
    const int listeners = int(state.range(0));
    Shelf shelf([](const QString&) {}, listeners);
    shelf.search->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != shelf.search)
        state.SkipWithError("the search field has no focus");
    for (auto _ : state) {
        state.PauseTiming();
        clock.advance(50ms); // slow typing: no scan, every filter passes the key on
        if (shelf.search->text().size() > 200)
            shelf.search->clear();
        state.ResumeTiming();
        sendKey(shelf.search, Qt::Key_5, QStringLiteral("5"));
    }
    state.counters["listeners"] = listeners;
}
// 0 listeners: the field's own cost, to subtract; per filter = (t(20) − t(0)) / 20.
BENCHMARK(KeyThroughFilters)->Arg(0)->Arg(kListeners);

void BurstToDelivery(benchmark::State& state)
{
    int delivered = 0;
    Shelf shelf([&](const QString&) { ++delivered; });
    QWidget* sink = shelf.sink;
    sink->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != sink)
        state.SkipWithError("the sink has no focus");
    const QString code = QStringLiteral("4901234567894");
    for (auto _ : state) {
        for (QChar ch : code)
            sendKey(sink, ch.unicode(), QString(ch));
        const auto start = std::chrono::steady_clock::now();
        sendKey(sink, Qt::Key_Return, QStringLiteral("\r"));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["delivered"] = delivered;
}
BENCHMARK(BurstToDelivery)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The listener's trace would measure the console.
    QLoggingCategory::setFilterRules(QStringLiteral("zarv.scanner.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
