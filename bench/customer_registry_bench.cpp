// The local customer registry over 20,000 customers, on a 1280 × 800 window offscreen:
//  - FilterKeystroke: one keystroke of the search field (the list filtered and its first
//    rows built), alternating between two texts so that every run does the work;
//  - ListWithLazyRows: a new list from the registry shown (the rows of its first screens
//    built and the frame painted);
//  - FilterOnly: the search rule alone over the list.
// Figures are reported, not asserted: the targets are a keystroke under 50 ms and the list
// under 100 ms.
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

#include <memory>

using namespace zarv;

namespace {

constexpr int kCustomers = 20'000;

QList<PosCustomerModel> customerList(int salt)
{
    const char* names[] = {"Бат-Эрдэнэ", "Сарантуяа", "Ган-Очир", "Дорж", "Оюунчимэг", "Мөнх-Эрдэнэ"};
    const char* lastNames[] = {"Бат", "Болд", "Цэрэн", "Дамдин", "Лхагва"};
    QList<PosCustomerModel> list;
    list.reserve(kCustomers);
    for (int i = 0; i < kCustomers; ++i) {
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
    RegistryBench()
    {
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
        // No REST facade: the screen's own first load fails and leaves the held list.
        registry = std::make_shared<HeldRegistry>(std::make_shared<CoreService>());
        scope.overrideWith(customerNotifierProvider, std::static_pointer_cast<CustomerNotifier>(registry));
        lists[0] = customerList(0);
        lists[1] = customerList(1);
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

/// Made at the first benchmark and left to the process's end (its widgets must not outlive
/// the application object).
RegistryBench& bench()
{
    static RegistryBench* instance = new RegistryBench;
    return *instance;
}

void BM_FilterKeystroke(benchmark::State& state)
{
    RegistryBench& b = bench();
    const QString texts[] = {QStringLiteral("бат"), QStringLiteral("бат-")};
    int i = 0;
    for (auto _ : state) {
        b.screen->searchField()->setText(texts[i++ % 2]);
        QApplication::processEvents();
        benchmark::DoNotOptimize(b.screen->listedCustomers().size());
    }
    b.screen->searchField()->setText(QString());
    QApplication::processEvents();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_ListWithLazyRows(benchmark::State& state)
{
    RegistryBench& b = bench();
    int i = 0;
    for (auto _ : state) {
        b.registry->hold(b.lists[++i % 2]);
        b.screen->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(b.screen->builtRows());
    }
}
BENCHMARK(BM_ListWithLazyRows)->Unit(benchmark::kMillisecond);

void BM_FilterOnly(benchmark::State& state)
{
    const QList<PosCustomerModel> list = customerList(0);
    const QString texts[] = {QStringLiteral("бат"), QStringLiteral("8801")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(filterCustomers(list, texts[i++ % 2]).size());
}
BENCHMARK(BM_FilterOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
