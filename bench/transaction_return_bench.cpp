// The return of a card sale from the sales list, against the fake terminal-link program and
// the fake back-office on loopback, with the real store and sales holder:
//  - BM_CardSaleReturn/L: the return's check of a stored card sale, through the card void
//    the payment feature registers, until it ended `returned` (the terminal voided the
//    charge, the back-office took the return, the sale left the store, the merchant copy and
//    the return receipt went to a zero-delay print double), every back-office reply L ms
//    late (0: the local part alone).
#include "payment_bench_support.h"

#include "features/transactions/domain/transaction_return_flow.h"

#include "api_routes.h"

#include <QElapsedTimer>

using namespace zarv;
using namespace zarv::bench;

namespace {

TransactionSyncHiveModel cardSale()
{
    TransactionSyncHiveModel sale;
    sale.billNo = QStringLiteral("42");
    sale.returnCode = fake::seed::returnCode;
    sale.date = QStringLiteral("2025-03-07 10:00:00");
    sale.total = 6000;
    sale.cardPaid = 6000;
    LinesModel line;
    line.pk = QStringLiteral("milk");
    line.name = QStringLiteral("Сүү");
    line.quantity = 1;
    sale.lines = QList<LinesModel>{line};
    PaymentLinesModel cardLine;
    cardLine.amount = 6000;
    cardLine.traceNo = QStringLiteral("000123");
    cardLine.dbRefNo = QStringLiteral("20250307");
    sale.paymentLines = QList<PaymentLinesModel>{cardLine};
    return sale;
}

void BM_CardSaleReturn(benchmark::State& state)
{
    PaymentBench bench;
    bench.setBackofficeLatency(std::chrono::milliseconds(state.range(0)));
    UserModel manager;
    manager.pk = QStringLiteral("m-1");
    manager.name = QStringLiteral("Сараа");
    manager.userLevel = QStringLiteral("manager");
    bench.users->setUser(manager);
    const TransactionSyncHiveModel sale = cardSale();
    int prints = 0;
    Samples toReturned;
    int failures = 0;
    int requests = 0;
    int voids = 0;
    int runs = 0;
    for (auto _ : state) {
        (void)bench.service().transactionBox()->clear();
        (void)bench.service().transactionBox()->add(sale);
        bench.notifier->loadInitialData();
        bench.clearRequests();
        TransactionReturnContext context;
        context.notifier = bench.notifier.get();
        context.storage = bench.sharedService();
        context.api = bench.sharedApi;
        context.ports = transactionReturnPorts();
        context.ports.printMerchantCopy = [&prints](const TransactionSyncHiveModel&) { ++prints; };
        context.ports.printReturnReceipt = [&prints](const TransactionSyncHiveModel&) { ++prints; };
        if (!context.ports.cardVoid) {
            state.SkipWithError("the payment feature left the card void unset");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const std::optional<ReturnOutcome> outcome =
            bench.runTask(validateTransactionReturn(context, *sale.returnCode, sale, false));
        const double ms = msSince(timer);
        state.SetIterationTime(ms / 1e3);
        if (outcome != ReturnOutcome::returned) {
            ++failures;
            continue;
        }
        toReturned.add(ms);
        requests += bench.backofficeRequests();
        voids += int(bench.link.serviceRequests(QStringLiteral("voidTransaction")).size());
        ++runs;
    }
    toReturned.report(state);
    state.counters["failures"] = failures;
    state.counters["backoffice_requests_per_return"] = runs > 0 ? double(requests) / runs : 0;
    state.counters["terminal_voids_per_return"] = runs > 0 ? double(voids) / runs : 0;
    state.counters["latency_ms"] = double(state.range(0));
}
BENCHMARK(BM_CardSaleReturn)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
