// An invoice paid in cash through the whole print path on a private cupsd: one registration,
// one listed sale, and the invoice payment receipt landed as a PDF in the cups-pdf queue.
#include "cash_fixture.h"

#include "backend/printer/system_printing.h"
#include "features/payments/presentation/payment_dialog.h"
#include "support/printing_support.h"

#include <QDir>
#include <QFile>

using namespace zarv;
using namespace zarv::test;

namespace {

// Runs a cash payment on an invoice against a real print queue instead of a fake printer. The
// fixture puts a printer facade over the platform's printing into the global registry and makes
// the private queue its connected main printer with 80 mm paper. The test then pays, waits for the
// payment dialog to go away, and checks the backend requests, the sale and the toast before it
// fetches the printed job.
class InvoiceReceiptOnCupsTest : public CashFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        saleCompletionHooks().printer.reset(); // the printer facade itself
        facade = std::make_shared<PrinterServiceWrapper>(
            std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()), m_service);
        getIt.registerSingleton<PrinterServiceWrapper>(facade);
        const QString queue = cups.queueName();
        runTaskOrThrow(facade->configurePrinters({.mainPrinterId = queue,
                                                   .mainPrinterName = queue,
                                                   .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        // A fatal failure here makes gtest skip the test body, so no payment runs without a
        // connected printer.
        ASSERT_TRUE(runTaskOrThrow(facade->connectPrinter(queue)));
    }
    void TearDown() override { getIt.unregister<PrinterServiceWrapper>(); }

    tools::PrivateCupsd cups;
    std::shared_ptr<PrinterServiceWrapper> facade;
};

} // namespace

TEST_F(InvoiceReceiptOnCupsTest, PartPaymentReceiptLands)
{
    payment().initInvoicePayment(2, 42, QStringLiteral("Order S00042"), QStringLiteral("INV/2025/0042"), std::nullopt, 5000, 0, 0, 0,
                                 0, 0);
    showPaymentDialog(scope, PaymentDialogLayout::centred, []() -> QCoro::Task<bool> { co_return true; });
    drain();
    // The wait below ends when the wrapper is null, so a dialog that never opened would pass it at
    // once.
    ASSERT_NE(wrapper(), nullptr);
    startDetached(payment().cash(wrapper(), 1200.0), QStringLiteral("test invoice cash"));
    ASSERT_TRUE(runUntil([this] { return wrapper() == nullptr; }, 60000));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/m25_new/odoo_invoice_register_payment/")).size(), 1);
    EXPECT_EQ(synced().size(), 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ"))) << toasts().join(" | ").toStdString();
    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    // Exactly one job also makes first() valid, which an empty list would not.
    ASSERT_EQ(jobs.size(), 1);
    const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobs.first().id);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF"));
    QDir().mkpath(QStringLiteral("test-output/printed"));
    QFile out(QStringLiteral("test-output/printed/invoice_receipt.pdf"));
    // The saved copy is only for looking at: failing to open the file does not fail the test.
    if (out.open(QIODevice::WriteOnly))
        out.write(*pdf);
}
