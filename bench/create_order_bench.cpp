// The create-order dialog while "ITEMS" holds 50,000 items (the catalogue of the product
// benches), over the appointment tests' setting (the real store, the fake back-office on
// loopback, the kit's window offscreen):
//  - Open/50000: a new CreateOrderDialog (the offered products read from the store, kept
//    when saleable and sorted by name) laid out at its width;
//  - ProductSearchKeystroke/50000: one keystroke of the product list's search, alternating
//    between two texts so that every run filters and rebuilds its rows.
// Figures are reported, not asserted: the targets are 200 ms for the opening and 50 ms for
// a keystroke.
#include "features/appointments/create_order_fixture.h"
#include "kit/controls/default_check_selection.h"
#include "bench_catalogue.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace zarv;

namespace {

/// 50,000, or the count in ZARV_BENCH_ITEMS (a quick look at how the figures grow).
const int kStoredItems = qEnvironmentVariableIsSet("ZARV_BENCH_ITEMS") ? qEnvironmentVariableIntValue("ZARV_BENCH_ITEMS") : 50'000;

class CreateOrderBench : public test::CreateOrderFixture {
public:
    void TestBody() override {}

    bool fill()
    {
        const std::vector<ItemModel>& items = bench::catalogue(kStoredItems);
        for (size_t first = 0; first < items.size(); first += 5000) {
            std::vector<std::pair<BoxKey, ItemModel>> batch;
            for (size_t n = first; n < std::min(items.size(), first + 5000); ++n)
                batch.emplace_back(BoxKey(*items[n].pk), items[n]);
            if (!service().productBox()->putMany(std::move(batch)).ok())
                return false;
        }
        return true;
    }
    QWidget& window() { return kit.window; }
};

CreateOrderBench* theSetting = nullptr;

void BM_Open(benchmark::State& state)
{
    qsizetype offered = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* dialog = new CreateOrderDialog(std::make_shared<DialogHandler>(), {}, &theSetting->window());
        dialog->resize(720, 900);
        dialog->show();
        QApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        offered = dialog->products().size();
        delete dialog;
        QApplication::processEvents();
    }
    state.counters["offered"] = double(offered);
}

void BM_ProductSearchKeystroke(benchmark::State& state)
{
    const QList<AppointmentSaleProduct> products = loadAppointmentSaleProducts(*getIt.find<StorageService>());
    auto* list = new DefaultCheckSelection({.title = QStringLiteral("Бараа"), .searchable = true, .height = 500,
                                            .options = buildProductSelectionOptions(products)},
                                           &theSetting->window());
    list->resize(640, 500);
    list->show();
    QApplication::processEvents();
    const QString texts[] = {QStringLiteral("сүү"), QStringLiteral("талх")};
    int turn = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        list->filter(texts[turn++ % 2]);
        QApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["shown"] = double(list->visibleOptions().size());
    delete list;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CreateOrderBench setting;
    theSetting = &setting;
    if (!setting.fill()) {
        std::fprintf(stderr, "create_order_bench: filling ITEMS failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("Open", BM_Open)->Arg(kStoredItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    benchmark::RegisterBenchmark("ProductSearchKeystroke", BM_ProductSearchKeystroke)
        ->Arg(kStoredItems)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSetting = nullptr;
    return 0;
}
