// The purchase list of 5,000 purchases of 5 lines each, from the fake back-office on
// loopback, with the real store of the purchase tests' setting, on a 1280 × 800 window
// offscreen:
//  - Download: PurchaseNotifier::downloadPurchase to its end (transfer, parse, grouping);
//  - Transfer: the same request through HttpService alone, so that Download − Transfer is
//    the parse and the grouping;
//  - SearchKeystroke: one keystroke of the list's search (groups recomputed, first rows
//    built), alternating between two texts;
//  - FirstPaint: the list screen made over the downloaded list, laid out and painted.
// Figures are reported, not asserted: the targets are the list grouped within 1 s (transfer
// aside) and a keystroke under 50 ms.
#include "features/purchases/presentation/purchase_desktop_screen.h"
#include "features/purchases/purchases_fixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace zarv;

namespace {

constexpr int kPurchases = 5'000;
constexpr int kLines = 5;

QByteArray listReply()
{
    const char* suppliers[] = {"Говь Трейд ХХК", "Эрдэнэт Хүнс ХК", "Номин Дистрибьюшн", "Алтан Тариа ХХК"};
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (int i = 0; i < kPurchases; ++i) {
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (int l = 0; l < kLines; ++l)
            lines.push_back({{"item", {{"key", std::to_string(1000 + l)}, {"value", "Бараа " + std::to_string(l)}}},
                             {"qty", 1 + l},
                             {"price_unit", 1500.5},
                             {"amount", 1500.5 * (1 + l)}});
        const int day = 1 + i % 28;
        const int month = 1 + (i / 28) % 12;
        char date[32];
        std::snprintf(date, sizeof date, "2025-%02d-%02dT%02d:15:00Z", month, day, i % 24);
        data.push_back({{"pk", std::to_string(50'000 + i)},
                        {"number", "PO-" + std::to_string(100'000 + i)},
                        {"date", date},
                        {"created_date", date},
                        {"customer_id", std::to_string(2000 + i % 4)},
                        {"customer_name", suppliers[i % 4]},
                        {"total_amount", 22507.5},
                        {"total_vat", 2046.14},
                        {"lines", lines}});
    }
    const nlohmann::ordered_json body{{"status_code", "ok"}, {"ret", {{"data", data}}}};
    return QByteArray::fromStdString(body.dump());
}

class PurchaseListBench : public test::PurchasesFixture {
public:
    void TestBody() override {}

    void prepare()
    {
        backend.overrideReply("POST", test::kListPath, fake::Reply::json(listReply()));
        signIn(true);
    }
    using PurchasesFixture::purchases;
    using PurchasesFixture::scope;
    using PurchasesFixture::sharedHttp;
};

PurchaseListBench* theSetting = nullptr;

void BM_Download(benchmark::State& state)
{
    for (auto _ : state) {
        const GenericResponse reply = test::runTask(theSetting->purchases().downloadPurchase());
        benchmark::DoNotOptimize(reply.success);
    }
    state.counters["purchases"] = double(theSetting->purchases().state().purchase.size());
    state.counters["days"] = double(theSetting->purchases().state().sortedDates.size());
}

void BM_Transfer(benchmark::State& state)
{
    const QString body = QStringLiteral(R"({"hdr":{"brc":"B01","detailed":true,"location_id":"12"}})");
    for (auto _ : state) {
        const GenericResponse reply =
            test::runTask(theSetting->sharedHttp->req(test::kListPath, ReqOptions{.body = body, .method = ReqMethod::post}));
        benchmark::DoNotOptimize(reply.success);
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    auto screen = std::make_unique<PurchaseDesktopScreen>(theSetting->scope, [] {});
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(1280, 800);
    screen->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    (void)QTest::qWaitFor([&] { return !screen->showsLoading(); }, 60'000);
    const QString texts[] = {QStringLiteral("гов"), QStringLiteral("эрд")};
    int i = 0;
    for (auto _ : state) {
        screen->searchField()->setText(texts[i++ % 2]);
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen->countText());
    }
    state.counters["shown"] = double(screen->groups().size());
}

void BM_FirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        // Made, laid out and painted before its own first download is started.
        auto screen = std::make_unique<PurchaseDesktopScreen>(theSetting->scope, [] {});
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->resize(1280, 800);
        screen->show();
        screen->repaint();
        benchmark::DoNotOptimize(screen->countText());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PurchaseListBench setting;
    theSetting = &setting;
    setting.prepare();
    benchmark::RegisterBenchmark("Download", BM_Download)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("Transfer", BM_Transfer)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("SearchKeystroke", BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("FirstPaint", BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSetting = nullptr;
    return 0;
}
