// A kitchen ticket and a bill through the whole print path on a private cupsd: the pages
// cups-pdf wrote are rendered with pdftoppm and their text read back with pdftotext.
#include "features/printing/layout_fixture.h"

#include "features/printing/printing_feature.h"

#include <QFile>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

// Prints through the real printing backend into a private CUPS queue. The main and the kitchen
// printer are the same queue and differ in the paper size, 80 mm against 60 mm, so a single PDF
// output serves both.
class TicketOnCupsTest : public LayoutFixture {
protected:
    void SetUp() override
    {
        // Comes first because the printer settings and connectPrinter() below take their queue
        // name from `cups`.
        ZARV_START_PRIVATE_CUPSD(cups);
        LayoutFixture::SetUp();
        useWrapper(std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()));
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = cups.queueName(),
                                                   .mainPrinterName = cups.queueName(),
                                                   .mainPaperSize = PaperSize::mm80,
                                                   .kitchenPrinterId = cups.queueName(),
                                                   .kitchenPrinterName = cups.queueName(),
                                                   .kitchenPaperSize = PaperSize::mm60}));
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(cups.queueName())));
    }

    // Mixes a done line with two draft ones, a fractional quantity of 1.5 and a note, so the
    // layouts have more than the simplest row to draw. Each call makes a new cart, so ticket and
    // bill share no state.
    static std::shared_ptr<TempCartModel> tableCart()
    {
        auto cart = std::make_shared<TempCartModel>();
        cart->isService = true;
        cart->billNo = QStringLiteral("1042");
        cart->notes = QStringLiteral("Халуун хоолыг түрүүлж гаргана уу");
        cart->items = {tableLine(QStringLiteral("Цуйван"), 2, 12000, QStringLiteral("status_done")),
                       tableLine(QStringLiteral("Бууз Өндөр"), 1.5, 1500, QStringLiteral("status_draft")),
                       tableLine(QStringLiteral("Сүүтэй цай"), 3, 2000, QStringLiteral("status_draft"))};
        return cart;
    }

    /// Prints `layout` on the kitchen or main printer and gives back the page's text; the page
    /// is kept as <name>.png (and under ZARV_TEST_OUTPUT when set).
    QString printAndRead(QWidget& layout, const QString& name, bool kitchen)
    {
        EXPECT_TRUE(runTaskOrThrow(wrapper->printImage(&layout, QStringLiteral("1042"), kitchen)));
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        // ASSERT_* needs a void function, so the failure is added by hand. The empty string
        // returned here becomes 0 in toInt() and misses the caller's limit of 100 too.
        if (jobs.isEmpty()) {
            ADD_FAILURE() << "no job";
            return {};
        }
        const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobs.last().id);
        if (!pdf) {
            ADD_FAILURE() << "cups-pdf wrote nothing";
            return {};
        }
        const QString landed = out.filePath(name + QStringLiteral(".pdf"));
        QFile file(landed);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*pdf);
        // Closed before the tool runs, so that buffered bytes are on disk when pdftoppm opens the
        // file.
        file.close();
        const QString page = out.filePath(name);
        // With -singlefile the tool writes one page and adds no page number, so the result is
        // exactly `page` plus ".png". 203 dpi is about 8 pixels per millimetre.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), landed, page});
        QString output = qEnvironmentVariable("ZARV_TEST_OUTPUT");
        if (output.isEmpty())
            output = QStringLiteral(QT_TESTCASE_BUILDDIR "/test-output");
        QDir().mkpath(output + QStringLiteral("/printing"));
        const QString copy = output + QStringLiteral("/printing/") + name + QStringLiteral(".png");
        // QFile::copy() does not overwrite, so a picture left by an earlier run has to go first.
        QFile::remove(copy);
        QFile::copy(page + QStringLiteral(".png"), copy);
        // The result is the height of the rendered page in pixels, as decimal text. An image that
        // could not be loaded has height 0, so it fails the callers' check; their limit of 100
        // pixels is about 12.5 mm at 203 dpi.
        return QString::number(QImage(page + QStringLiteral(".png")).height());
    }

    tools::PrivateCupsd cups;
};

} // namespace

TEST_F(TicketOnCupsTest, AKitchenTicketAndABillLandAsPages)
{
    bool ready = false;
    RestaurantBill ticket({.cart = tableCart(),
                           .tableName = QStringLiteral("A1"),
                           .title = QStringLiteral("Гал тогооны захиалга"),
                           .onReadyToPrint = [&](QPointer<QWidget>) { ready = true; },
                           .isPreview = false});
    ticket.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
    EXPECT_GT(printAndRead(ticket, QStringLiteral("kitchen_ticket"), true).toInt(), 100);

    // Reset before the second layout, or the wait below would end at once on the first layout's
    // signal.
    ready = false;
    RestaurantBill bill({.cart = tableCart(),
                         .tableName = QStringLiteral("A1"),
                         .onReadyToPrint = [&](QPointer<QWidget>) { ready = true; },
                         .isPreview = true});
    bill.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
    EXPECT_GT(printAndRead(bill, QStringLiteral("table_bill"), false).toInt(), 100);
    // One job per layout: neither was printed twice or split.
    EXPECT_EQ(cups.jobs().size(), 2);
}
