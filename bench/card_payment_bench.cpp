// The card sale at the counter, against the fake terminal-link program and the fake
// back-office on loopback, with the real payment dialog, store, cart engine and upload:
//  - BM_CardSaleF12ToComplete/L: with the dialog open on the payment types, F12 (the card
//    payment of the remaining amount) until the payment state is `complete`, every
//    back-office reply L ms late (0: the local part alone). The wait for the next run (the
//    completion printing on a zero-delay printer, the dialog closing) is left out. The
//    `stored_` counters time F12 until the synced sale is in the store: the terminal's
//    charge, the upload and its local work, without the print-data wait's last poll step,
//    which the time to `complete` includes.
#include "payment_bench_support.h"

#include <QElapsedTimer>

using namespace zarv;
using namespace zarv::bench;

namespace {

void BM_CardSaleF12ToComplete(benchmark::State& state)
{
    PaymentBench bench;
    bench.setBackofficeLatency(std::chrono::milliseconds(state.range(0)));
    Samples toComplete;
    Samples toStored;
    int failures = 0;
    int requests = 0;
    int runs = 0;
    for (auto _ : state) {
        bench.cartOf(10000);
        if (!bench.openDialog()) {
            ++failures;
            bench.clearAfterFailure();
            state.SetIterationTime(0);
            continue;
        }
        bench.clearRequests();
        const qsizetype storedBefore = bench.service().transactionBox()->count();
        std::optional<double> storedMs;
        QElapsedTimer timer;
        timer.start();
        bench.payment().requestNextState();
        const bool complete = bench.spinUntil([&] {
            if (!storedMs && bench.service().transactionBox()->count() > storedBefore)
                storedMs = msSince(timer);
            const std::optional<PaymentState> now = bench.model().paymentState;
            return now == PaymentState::complete || now == PaymentState::error;
        });
        const double ms = msSince(timer);
        state.SetIterationTime(ms / 1e3);
        if (!complete || bench.model().paymentState != PaymentState::complete) {
            ++failures;
            bench.clearAfterFailure();
            continue;
        }
        toComplete.add(ms);
        if (storedMs)
            toStored.add(*storedMs);
        requests += bench.backofficeRequests();
        ++runs;
        if (!bench.spinUntil([&] { return bench.saleFinished(); }))
            bench.clearAfterFailure();
    }
    toComplete.report(state);
    toStored.report(state, "stored_");
    state.counters["failures"] = failures;
    state.counters["backoffice_requests_per_sale"] = runs > 0 ? double(requests) / runs : 0;
    state.counters["latency_ms"] = double(state.range(0));
}
BENCHMARK(BM_CardSaleF12ToComplete)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
