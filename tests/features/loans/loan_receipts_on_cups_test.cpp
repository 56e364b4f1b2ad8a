// The two loan receipts through the whole print path on a private cupsd: the receipt of a
// loan closed in cash and the receipt of a returned loan sale. The pages cups-pdf wrote are
// rendered with pdftoppm (kept under test-output/loans/) and read as a person reads them.
#include "loans_fixture.h"

#include "backend/printing/printer_service_wrapper.h"
#include "features/loans/presentation/loan_close_screen.h"
#include "features/loans/presentation/loan_payment_detail_screen.h"
#include "features/printing/layout_fixture.h"

#include "api_routes.h"

#include <QImage>
#include <QRegularExpression>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

// Drives a loan screen until it prints and judges the page that comes out, so the screen, the
// printer wrapper and the print server are tested together. SetUp points the main printer at a
// private queue and registers the wrapper in getIt before a screen exists. A test then waits in
// real time for the job or the success toast, as the print server does not follow the fixture's
// clock, and hands over to landedPage. inkShare rules out a blank or blackened page, and the text
// read back from the picture settles the content.
class LoanReceiptsOnCupsTest : public LoansFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        wrapper = std::make_shared<PrinterServiceWrapper>(
            std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()), sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        // The queue must be configured before it is connected below. A failed connection is fatal
        // in SetUp, so the test body does not run without a printer.
        runTaskOrThrow(wrapper->configurePrinters(
            {.mainPrinterId = cups.queueName(), .mainPrinterName = cups.queueName(), .mainPaperSize = PaperSize::mm80}));
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(cups.queueName())));
    }
    // getIt outlives the test, so the wrapper is taken out again; otherwise the next SetUp would
    // register a second one over a wrapper tied to this test's queue.
    void TearDown() override { getIt.unregister<PrinterServiceWrapper>(); }

    /// The page of the last job as a PNG at the thermal printer's 203 dpi, kept under
    /// test-output/loans/<name>.png: its path, "" when nothing landed.
    QString landedPage(const QString& name)
    {
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        if (jobs.isEmpty()) {
            // ADD_FAILURE rather than ASSERT, because Google Test's fatal assertions need a
            // function that returns void. Callers stop at the null image that an empty path gives
            // them.
            ADD_FAILURE() << "no job";
            return {};
        }
        const QString png = landedPagePng(cups, jobs.last().id, out, QStringLiteral("loans"), name);
        // Reads the PDF from the out directory, so it has to follow landedPagePng. The newline in
        // the pattern ends the number: without it, a count of 12 pages would match as well.
        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {out.filePath(name + QStringLiteral(".pdf"))})
                        .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        return png;
    }
    /// Whether the page carries print: some dark pixels, not all of them.
    static double inkShare(const QImage& page)
    {
        // A missing image counts as no ink, which fails the lower bound in the tests and avoids a
        // division by zero.
        if (page.isNull())
            return 0;
        // One byte per pixel, so row[x] below is the brightness of column x.
        const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
        qint64 dark = 0;
        for (int y = 0; y < grey.height(); ++y) {
            // Fetched line by line because QImage may pad a scan line beyond its width.
            const uchar* row = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                dark += row[x] < 128;
        }
        // On a page of 576 by 1000 pixels, the lower bound of 0.005 used in the tests means more
        // than 2880 dark pixels. The width is cast first so that the product is not computed in
        // int.
        return double(dark) / (double(grey.width()) * grey.height());
    }

    // Declared before the wrapper and therefore destroyed after it, so the server is still there
    // when the fixture lets go of the wrapper.
    tools::PrivateCupsd cups;
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    QTemporaryDir out;
};

} // namespace

TEST_F(LoanReceiptsOnCupsTest, ACashCloseReceiptLandsAsOnePageWithTheClosedLoan)
{
    // The close reply as the back-office sends it for a receipt: the sale's bill, its lines and
    // its amounts, a "datetime" and no "ebarimt".
    const Json ret{{"bill_no", "B01-0099"},
                   {"datetime", "2025-03-07 10:15:00"},
                   {"date", ""},
                   {"total", 45000},
                   {"total_vat", 4090.91},
                   {"total_no_tax", 40909.09},
                   {"cash_paid", 45000},
                   {"lines", Json::array({Json{{"name", "Гурил 25кг"}, {"quantity", 1}, {"unit_price", 30000},
                                               {"unit_price_undiscounted", 30000}, {"total_price_undiscounted", 30000},
                                               {"total_price", 30000}},
                                          Json{{"name", "Элсэн чихэр"}, {"quantity", 3}, {"unit_price", 5000},
                                               {"unit_price_undiscounted", 5000}, {"total_price_undiscounted", 15000},
                                               {"total_price", 15000}}})}};
    // The amounts agree with each other: 30000 + 3 x 5000 = 45000, which is also the cash paid,
    // the net amount plus VAT, and the loan's remaining amount.
    backend.overrideReply("POST", QString::fromLatin1(kClosePath),
                          fake::Reply::json(QByteArray::fromStdString(Json{{"success", true}, {"ret", ret}, {"msg", {{"body", "Төлөлт бүртгэгдлээ"}}}}.dump())), 1);
    auto* screen = kit.place(new LoanCloseScreen(scope, loanOf(invoice(QStringLiteral("INV/2025/0042"), QStringLiteral("INV-42"), 45000)),
                                                 [] {}, [] {}),
                             QSize(700, 600));
    runWithClock([](LoanCloseScreen* s) -> QCoro::Task<bool> {
        co_await s->closeLoan(LoanPaymentMethod::cash);
        co_return true;
    }(screen));
    // closeLoan has returned by now but printing goes on, so the job is awaited separately below.
    ASSERT_TRUE(screen->printing());
    // QPointer turns null if the layout widget is deleted, so the next check cannot touch freed
    // memory.
    QPointer<QWidget> layout = screen->receiptLayout();
    ASSERT_TRUE(layout);
    ASSERT_TRUE(waitInRealTime(clock, [&] { return !cups.jobs().isEmpty(); }, 30'000)) << "the receipt reached the print server";
    const QString png = landedPage(QStringLiteral("loan_close_receipt"));
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    // 203 dpi is about 8 dots per millimetre, and 72 x 8 = 576.
    EXPECT_EQ(page.width(), 576) << "the 72 mm print width of 80 mm paper at 203 dpi";
    EXPECT_GT(page.height(), page.width() / 2) << "a receipt runs down the paper";
    EXPECT_GT(inkShare(page), 0.005);
    EXPECT_LT(inkShare(page), 0.5);
    EXPECT_TRUE(pageShows(png, {"Номин дэлгүүр", "B01-0099", "2025-03-07 10:15:00", "Гурил 25кг", "Элсэн чихэр"}));
}

TEST_F(LoanReceiptsOnCupsTest, AReturnReceiptLandsAsOnePageWithoutThePromotionLine)
{
    TransactionSyncHiveModel sale;
    sale.billNo = QStringLiteral("B01-0042");
    sale.returnCode = fake::seed::returnCode;
    sale.date = QStringLiteral("2025-03-07 10:00:00");
    // 3000 in cash and 7000 on loan make 10000, as do bread at 2 x 2000 and milk at 2 x 3000.
    sale.total = 10000;
    sale.cashPaid = 3000;
    sale.loanPaid = 7000;
    LinesModel bread;
    bread.name = QStringLiteral("Талх");
    bread.quantity = 2;
    bread.unitPriceUnDiscounted = 2000;
    bread.totalPriceUndiscounted = 4000;
    LinesModel milk = bread;
    milk.name = QStringLiteral("Сүү");
    milk.unitPriceUnDiscounted = 3000;
    milk.totalPriceUndiscounted = 6000;
    // The copy keeps bread's quantity and its 4000, which the sale total does not include. The
    // promotion flag is what sets this line apart.
    LinesModel gift = bread;
    gift.name = QStringLiteral("Бэлэг");
    gift.isPromotionItem = true;
    sale.lines = QList<LinesModel>{bread, milk, gift};
    // The product names expected on paper are set nowhere else in this test, so the sale has to be
    // stored before validate runs.
    ASSERT_TRUE(service().transactionBox()->put(BoxKey(QStringLiteral("T1")), sale).ok());

    auto* screen = kit.place(new LoanPaymentDetailScreen(scope, loanOf(invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 5000)),
                                                         fake::seed::returnCode, QStringLiteral("B01-0042"), [] {}, [] {}),
                             QSize(900, 800));
    runWithClock([](LoanPaymentDetailScreen* s) -> QCoro::Task<bool> {
        co_await s->validate(fake::seed::returnCode);
        co_return true;
    }(screen));
    ASSERT_TRUE(screen->returnedHere());
    // Waits for the success toast instead of the job; on a timeout the toasts that did appear are
    // printed.
    ASSERT_TRUE(waitInRealTime(clock, [&] { return toasts().contains(QStringLiteral("Баримт амжилттай хэвлэгдлээ")); }, 30'000))
        << toasts().join(QLatin1Char('|')).toStdString();
    const QString png = landedPage(QStringLiteral("loan_return_receipt"));
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 576);
    EXPECT_GT(inkShare(page), 0.005);
    EXPECT_LT(inkShare(page), 0.5);

    const QString text = readPrintedText(png);
    EXPECT_TRUE(textsMissing(text, {"Талх", "Сүү", "Бэлнээр:", "Зээлээр:"}).isEmpty()) << text.toStdString();
    // textsMissing returns the texts it could not find, so a non-empty result means the gift is
    // absent. The check above gives this one its weight: the same reading did find the other
    // lines, so the page was legible.
    EXPECT_FALSE(textsMissing(text, {"Бэлэг"}).isEmpty()) << "the promotion line is left out\n" << text.toStdString();
}
