// The customer display with a cart of 200 lines, as the cart sends it on every change:
//  - SendCart: the main window's side, on the UI thread: the cart converted and written as one
//    "updateState" line to a real customer window (the program itself, started as a child with
//    "secondary_display"); the counter "bytes" is the size of the line;
//  - Redraw: the customer window's side: the line parsed and the cart page rebuilt and painted
//    at 700 × 600.
// Figures are reported, not asserted: the targets are a send under 5 ms and a line-to-redraw
// under 50 ms, for a cart that changes 10 times a second.
#include "backend/customer_display/child_process_windows.h"
#include "backend/customer_display/multi_window_service.h"
#include "backend/customer_display/screen_info.h"
#include "backend/customer_display/secondary_display_content.h"
#include "backend/customer_display/zarvpos_secondary_display.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <memory>

using namespace zarv;

namespace {

constexpr int kLines = 200;

/// Two screens, so that the customer window opens.
class TwoScreens : public ScreenInfo {
public:
    QList<ScreenDetails> screens() const override { return {{QSize(1920, 1080), 1.0}, {QSize(1920, 1080), 1.0}}; }
};

CartData bigCart()
{
    CartData cart;
    for (int i = 0; i < kLines; ++i)
        cart.items.append({QStringLiteral("Бараа №%1 — 500 гр").arg(i), 1.0 + i % 3, 1250.5, 1250.5 * (1 + i % 3)});
    for (const CartItem& item : cart.items)
        cart.total += item.total;
    return cart;
}

void SendCart(benchmark::State& state)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../zarvposv2");
    auto windows = std::make_shared<ChildProcessWindows>(program);
    ZarvposSecondaryDisplay display(ZarvposSecondaryDisplay::desktopAdapters(windows, std::make_shared<TwoScreens>()));
    if (!QCoro::waitFor(display.initialize())) {
        state.SkipWithError("the customer window did not start");
        return;
    }
    CartData cart = bigCart();
    const QByteArray line = WindowChannel::callLine(QStringLiteral("updateState"), DisplayMessage::cart(cart));
    int change = 0;
    for (auto _ : state) {
        cart.items[change % kLines].quantity += 1.0;
        ++change;
        QCoro::waitFor(display.updateCart(cart));
        state.PauseTiming();
        QCoreApplication::processEvents(); // the pipe drains between changes, as at 10 a second
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(line.size());
    QCoro::waitFor(display.dispose());
}

void Redraw(benchmark::State& state)
{
    SecondaryDisplayContent content;
    content.resize(700, 600);
    content.show();
    const QByteArray line = WindowChannel::callLine(QStringLiteral("updateState"), DisplayMessage::cart(bigCart()));
    for (auto _ : state) {
        const auto call = nlohmann::ordered_json::parse(line.constBegin(), line.constEnd() - 1);
        content.updateState(call.at("arguments"));
        QPixmap frame = content.grab();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["bytes"] = double(line.size());
}

BENCHMARK(SendCart)->Unit(benchmark::kMillisecond);
BENCHMARK(Redraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The customer windows write their start line into a log folder of their own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
