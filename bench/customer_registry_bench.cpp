// The local customer registry over 20,000 and 200,000 customers, on a 1280 × 800 window
// offscreen:
//  - FilterKeystroke: one keystroke of the search field (the list filtered and its first
//    rows built), alternating between two texts so that every run does the work (the first
//    search of a list, which makes its index, is left out of the runs);
//  - ListWithLazyRows: a new list from the registry shown (the rows of its first screens
//    built and the frame painted);
//  - SearchIndex: the search's index of a list made;
//  - FilterOnly: the search alone over a list's index.
// Figures are reported, not asserted: the targets, printed with the context, are a
// keystroke under 50 ms at 200,000 customers and the list under 100 ms.
#include "features/customer_registry/customer_registry_feature.h"
#include "features/customer_registry/domain/customer_form.h"
#include "features/customer_registry/presentation/customer_desktop_screen.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/qir_input_field.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace zarv;

namespace {

QList<PosCustomerModel> customerList(int salt, int count)
{
    const char* names[] = {"Бат-Эрдэнэ", "Сарантуяа", "Ган-Очир", "Дорж", "Оюунчимэг", "Мөнх-Эрдэнэ"};
    const char* lastNames[] = {"Бат", "Болд", "Цэрэн", "Дамдин", "Лхагва"};
    QList<PosCustomerModel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        PosCustomerModel customer;
        customer.pk = QString::number(100'000 + i);
        customer.name = QString::fromUtf8(names[(i + salt) % 6]) + QLatin1Char(' ') + QString::number(i);
        customer.lastName = QString::fromUtf8(lastNames[i % 5]);
        customer.phone = QString::number(88'000'000 + i);
        customer.code = QStringLiteral("CUS%1").arg(i, 6, 10, QLatin1Char('0'));
        customer.isPerson = i % 4 != 0;
        customer.isCustomer = true;
        customer.isActive = true;
        list.append(customer);
    }
    return list;
}

/// The registry's notifier with a list put in place, as a finished load leaves it.
class HeldRegistry : public CustomerNotifier {
public:
    using CustomerNotifier::CustomerNotifier;
    void hold(QList<PosCustomerModel> customers)
    {
        CustomerState next = state();
        next.isLoading = false;
        next.customers = std::move(customers);
        setState(next);
    }
};

struct RegistryBench {
    explicit RegistryBench(int customers)
    {
        if (!getIt.find<LogService>())
            getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        // No REST facade: the screen's own first load fails and leaves the held list.
        registry = std::make_shared<HeldRegistry>(std::make_shared<CoreService>());
        scope.overrideWith(customerNotifierProvider, std::static_pointer_cast<CustomerNotifier>(registry));
        lists[0] = customerList(0, customers);
        lists[1] = customerList(1, customers);
        registry->hold(lists[0]);
        screen = std::make_unique<CustomerDesktopScreen>(scope, [] {});
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->resize(1280, 800);
        screen->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        registry->hold(lists[0]);
        QApplication::processEvents();
    }

    ProviderScope scope;
    std::shared_ptr<HeldRegistry> registry;
    QList<PosCustomerModel> lists[2];
    std::unique_ptr<CustomerDesktopScreen> screen;
};

/// One per size, made at its first benchmark and left to the process's end (its widgets must
/// not outlive the application object).
RegistryBench& bench(int customers)
{
    static std::map<int, RegistryBench*> instances;
    RegistryBench*& instance = instances[customers];
    if (!instance)
        instance = new RegistryBench(customers);
    return *instance;
}

void BM_FilterKeystroke(benchmark::State& state)
{
    RegistryBench& b = bench(int(state.range(0)));
    const QString texts[] = {QStringLiteral("бат"), QStringLiteral("бат-")};
    b.screen->searchField()->setText(texts[1]);
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        b.screen->searchField()->setText(texts[i++ % 2]);
        QApplication::processEvents();
        benchmark::DoNotOptimize(b.screen->listedCount());
    }
    b.screen->searchField()->setText(QString());
    QApplication::processEvents();
}
BENCHMARK(BM_FilterKeystroke)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ListWithLazyRows(benchmark::State& state)
{
    RegistryBench& b = bench(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        b.registry->hold(b.lists[++i % 2]);
        b.screen->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(b.screen->builtRows());
    }
}
BENCHMARK(BM_ListWithLazyRows)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_SearchIndex(benchmark::State& state)
{
    const QList<PosCustomerModel> list = customerList(0, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CustomerSearchIndex(list).size());
}
BENCHMARK(BM_SearchIndex)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_FilterOnly(benchmark::State& state)
{
    const CustomerSearchIndex index(customerList(0, int(state.range(0))));
    const QString texts[] = {QStringLiteral("бат"), QStringLiteral("8801")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.find(texts[i++ % 2]).size());
}
BENCHMARK(BM_FilterOnly)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("target", "FilterKeystroke under 50 ms at 200,000 customers; ListWithLazyRows under 100 ms");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
