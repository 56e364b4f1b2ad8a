// The cash sale at the counter, against the fake back-office on loopback, with the real
// payment dialog, store, cart engine and upload and a zero-delay printer double:
//  - BM_CashConfirmToComplete/L: the cash confirmation ("Бэлнээр төлөх") of a cart paid in
//    full until the payment state is `complete` (the `p50_ms`/`p99_ms` counters and the
//    time), then on until the completion printed and the dialog closed (`closed_p50_ms`,
//    `closed_p99_ms`), every back-office reply L ms late (0: the local part alone).
#include "payment_bench_support.h"

#include <QElapsedTimer>

using namespace zarv;
using namespace zarv::bench;

namespace {

void BM_CashConfirmToComplete(benchmark::State& state)
{
    PaymentBench bench;
    bench.setBackofficeLatency(std::chrono::milliseconds(state.range(0)));
    Samples toComplete;
    Samples toClosed;
    int failures = 0;
    int requests = 0;
    int runs = 0;
    for (auto _ : state) {
        bench.cartOf(10000);
        bench.bh().setCashPaymentAmount(10000);
        PaymentWrapper* wrapper = bench.openDialog();
        if (!wrapper) {
            ++failures;
            bench.clearAfterFailure();
            state.SetIterationTime(0);
            continue;
        }
        bench.clearRequests();
        QElapsedTimer timer;
        timer.start();
        startDetached(bench.payment().cash(QPointer<QWidget>(wrapper)), QStringLiteral("bench cash"));
        const bool ended = bench.spinUntil([&] {
            const std::optional<PaymentState> now = bench.model().paymentState;
            return now == PaymentState::complete || now == PaymentState::error;
        });
        const double ms = msSince(timer);
        state.SetIterationTime(ms / 1e3);
        if (!ended || bench.model().paymentState != PaymentState::complete) {
            ++failures;
            bench.clearAfterFailure();
            continue;
        }
        toComplete.add(ms);
        requests += bench.backofficeRequests();
        ++runs;
        if (bench.spinUntil([&] { return bench.window.dialogs.openDialogs().isEmpty(); }))
            toClosed.add(msSince(timer));
        if (!bench.spinUntil([&] { return bench.saleFinished(); }))
            bench.clearAfterFailure();
    }
    toComplete.report(state);
    toClosed.report(state, "closed_");
    state.counters["failures"] = failures;
    state.counters["backoffice_requests_per_sale"] = runs > 0 ? double(requests) / runs : 0;
    state.counters["latency_ms"] = double(state.range(0));
}
BENCHMARK(BM_CashConfirmToComplete)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
