// The appointment e-receipt on the terminal (targets: payload 1 ms, layout and capture
// 100 ms):
//  - Payload: the e-receipt request of an order of 50 lines, two of them reward lines, with
//    two credit notes, so that every line is rebuilt by its share (buildVatpsPayload);
//  - PayloadSplit: the same as the organisation's part of a split (every amount scaled);
//  - Layout: the receipt of a 30-line order laid out alone;
//  - LayoutAndCapture: the receipt of a 30-line order laid out (AppointmentReceiptBuilder)
//    and captured as the printer facade captures it at its pixel ratio of 3.
#include "backend/printing/printer_service_wrapper.h"
#include "features/appointments/domain/vatps_payload.h"
#include "features/appointments/presentation/appointment_receipt_builder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>

#include <memory>

using namespace zarv;

namespace {

// Makes `lines` priced lines, then appends two negative lines and two credit notes, so orderOf(48)
// carries 50 lines. The values depend only on the index, which keeps runs comparable.
// totalAmountValue adds up the priced lines alone.
AppointmentRecord orderOf(int lines)
{
    AppointmentRecord order;
    order.id = QStringLiteral("4242");
    order.partnerId = 7;
    order.orderNo = QStringLiteral("S04242");
    order.orderedAt = DateTime::local(2025, 3, 7, 15, 0, 0);
    for (int n = 0; n < lines; ++n) {
        OrderLineRecord line;
        line.name = QStringLiteral("Үс засалт, арчилгаа №%1").arg(n);
        line.quantity = 1 + n % 3;
        line.priceUnit = 15000 + 2500 * (n % 9);
        line.priceTotal = line.priceUnit * line.quantity * (n % 4 == 0 ? 0.9 : 1.0);
        // The total includes both taxes, 10% and 2% of the same base, hence the division by 1.12:
        // 13500 splits into about 12053.57 and 1446.43 of tax.
        line.priceSubtotal = line.priceTotal / 1.12;
        line.priceTax = line.priceTotal - line.priceSubtotal;
        line.taxes = QList<OrderLineTaxRecord>{{.name = QStringLiteral("НӨАТ 10%"), .amount = 10, .amountType = QStringLiteral("percent")},
                                               {.name = QStringLiteral("НХАТ 2%"), .amount = 2, .amountType = QStringLiteral("percent")}};
        line.taxIds = QList<qint64>{1, 2};
        line.taxProductCode = QStringLiteral("83150");
        // Starting from 10000 keeps the suffix at five digits, so each barcode has 13.
        line.barcode = QStringLiteral("86500000%1").arg(10000 + n);
        order.totalAmountValue += line.priceTotal;
        order.orderLines.append(line);
    }
    OrderLineRecord gift;
    gift.name = QStringLiteral("Бэлгийн карт");
    gift.priceTotal = -20000;
    gift.rewardProgramType = QStringLiteral("gift_card");
    OrderLineRecord discount;
    discount.name = QStringLiteral("Хөнгөлөлт");
    discount.priceTotal = -5000;
    order.orderLines << gift << discount;
    for (double refunded : {40000.0, 12500.0}) {
        InvoiceRecord credit;
        credit.moveType = QStringLiteral("out_refund");
        credit.amountTotalValue = refunded;
        order.invoices.append(credit);
    }
    return order;
}

void Payload(benchmark::State& state)
{
    state.SetLabel("target < 1 ms");
    const AppointmentRecord order = orderOf(48);
    const VatpsTerminal terminal;
    for (auto _ : state)
        benchmark::DoNotOptimize(buildVatpsPayload(order, {}, terminal));
}

void PayloadSplit(benchmark::State& state)
{
    state.SetLabel("target < 1 ms");
    const AppointmentRecord order = orderOf(48);
    const VatpsTerminal terminal;
    // Asking for 70% of the order's total is what makes this run scale the amounts, unlike Payload
    // with its empty request.
    const VatpsReceiptRequest request{.customer = VatpsCustomer::organisation,
                                      .vatpsCustomerNo = QStringLiteral("5123456"),
                                      .totalOverride = order.totalAmountValue * 0.7};
    for (auto _ : state)
        benchmark::DoNotOptimize(buildVatpsPayload(order, request, terminal));
}

// Only the total follows the order, written with two decimals; the other fields are fixed text of
// realistic length, so that they take up room in the layout.
AppointmentReceiptInputs receiptInputs(const AppointmentRecord& order)
{
    AppointmentReceiptInputs inputs;
    inputs.billDate = QStringLiteral("2025-03-07 15:00:00");
    inputs.billId = QStringLiteral("000000000424200000000000000000001");
    inputs.customerName = QStringLiteral("Номин Трейд ХХК");
    inputs.lottery = QStringLiteral("AB 12345678");
    inputs.qrData = QStringLiteral("800000000424200000001");
    inputs.total = QString::number(order.totalAmountValue, 'f', 2);
    return inputs;
}

void Layout(benchmark::State& state)
{
    const AppointmentRecord order = orderOf(30);
    const AppointmentReceiptInputs inputs = receiptInputs(order);
    for (auto _ : state) {
        // The pointer deletes the receipt at the end of each pass, so tearing the widget tree down
        // is part of the measured time.
        std::unique_ptr<QWidget> receipt(AppointmentReceiptBuilder::build(order, inputs));
        benchmark::DoNotOptimize(receipt->height());
    }
}

void LayoutAndCapture(benchmark::State& state)
{
    state.SetLabel("target < 100 ms");
    const AppointmentRecord order = orderOf(30);
    const AppointmentReceiptInputs inputs = receiptInputs(order);
    for (auto _ : state) {
        std::unique_ptr<QWidget> receipt(AppointmentReceiptBuilder::build(order, inputs));
        // Must be set before show(): the widget then goes through Qt's show and layout handling
        // without a window appearing.
        receipt->setAttribute(Qt::WA_DontShowOnScreen);
        receipt->show();
        // Runs the event loop until the capture task is done. Blocking here also keeps the receipt
        // alive for as long as the task uses the raw pointer.
        const QImage captured = QCoro::waitFor(PrinterServiceWrapper::capture(receipt.get(), 3));
        benchmark::DoNotOptimize(captured.constBits());
    }
}

BENCHMARK(Payload)->Unit(benchmark::kMicrosecond);
BENCHMARK(PayloadSplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutAndCapture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication is constructed, because Qt picks its platform plugin
    // there; with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrinterServiceWrapper::keepCapturedTextDrawn(); // as the program does at start-up
    QApplication application(argc, argv);
    // QApplication has already taken its own options out of argv, and this call takes out the
    // benchmark library's.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
