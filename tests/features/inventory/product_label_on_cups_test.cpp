// The price labels through the whole print path on a private cupsd with cups-pdf as the main
// printer and label paper: the jobs that land, rendered at the printer's 203 dpi and read back
// with zbarimg, come in selection and copy order, and the dialog's progress and report say
// what printed.
#include "catalogue_dialogs_fixture.h"

#include "backend/printer/system_printing.h"
#include "backend/printing/printer_service_wrapper.h"
#include "features/inventory/presentation/product_label_dialog.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_frames.h"

#include "support/printed_page.h"
#include "support/printing_support.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

// Gives back standard output alone. A program that does not start, or that runs past 60 seconds,
// fails the expectation, but the function still returns whatever text was read.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ProductLabelOnCupsTest : public CatalogueDialogsFixture {
protected:
    /// The barcode zbarimg reads on the page that landed for job `jobId`, rendered at the
    /// printer's 203 dpi.
    QString scan(int jobId, const QString& name)
    {
        const QString page = landedPagePng(cups, jobId, out, QStringLiteral("inventory"), name);
        // An empty path means no page could be rendered for the job. The empty text then shows up
        // as a mismatch at that job's place in the list of barcodes.
        if (page.isEmpty())
            return {};
        // zbarimg prints one line of the form symbology, colon, data. Trimming drops the line end,
        // and section 1 keeps all that follows the first colon, which leaves the bare digits.
        return runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), page}).trimmed().section(QLatin1Char(':'), 1);
    }

    tools::PrivateCupsd cups;
    QTemporaryDir out;
};

TEST_F(ProductLabelOnCupsTest, TwoProductsInTwoCopiesLandAsFourLabelsInOrder)
{
    ZARV_START_PRIVATE_CUPSD(cups);
    auto wrapper = std::make_shared<PrinterServiceWrapper>(
        std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()), storage);
    getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
    const QString queue = cups.queueName();
    // One queue serves both roles and only the paper differs, 80 mm for receipts and 48 mm for
    // labels.
    runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = queue,
                                               .mainPrinterName = queue,
                                               .mainPaperSize = PaperSize::mm80,
                                               .labelPrinterId = queue,
                                               .labelPrinterName = queue,
                                               .labelPaperSize = PaperSize::mm48}));
    ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(queue)));
    storeSaleable({saleable(QStringLiteral("7001"), QStringLiteral("Алим"), QStringLiteral("8650000070011"), 5),
                   saleable(QStringLiteral("7002"), QStringLiteral("Банан"), QStringLiteral("8650000070028"), 5)});

    DialogRoute* route = command("printProductBarcode");
    ASSERT_NE(route, nullptr);
    QPointer<ProductLabelDialog> dialog = route->findChild<ProductLabelDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitInRealTime(clock, [&] { return dialog->rows().size() == 2; }, 10000));
    for (DefaultCheckBoxTile* row : dialog->rows())
        QTest::mouseClick(row->checkBox(), Qt::LeftButton);
    // Two ticked products times two copies make the four jobs expected below.
    dialog->copiesField()->setText(QStringLiteral("2"));
    const auto* frame = qobject_cast<TitledDialogFrame*>(route->frame());
    ASSERT_TRUE(frame && frame->handler()->actions() && !frame->handler()->actions()->isEmpty());
    frame->handler()->actions()->first().onTap();

    QStringList progress;
    QStringList bars;
    // The route can be deleted while the wait polls it. The guarded pointer then turns null, and
    // the predicate counts that as closed.
    QPointer<DialogRoute> open(route);
    // The predicate is also the recorder. Every poll samples the progress line and the message
    // bar, and appends a text only when it differs from the last one kept, so many polls of one
    // label give one entry.
    ASSERT_TRUE(waitInRealTime(
        clock,
        [&] {
            if (dialog && dialog->isPrinting()) {
                const QString line = dialog->progressText() + QStringLiteral(" | ") + dialog->itemText();
                if (progress.isEmpty() || progress.last() != line)
                    progress.append(line);
            }
            const QString bar = MessageBar::shownMessage(&window);
            if (!bar.isEmpty() && (bars.isEmpty() || bars.last() != bar))
                bars.append(bar);
            // The closed check comes after the sampling, so a message shown as the dialog closes
            // is still recorded in that last poll.
            return !open || !open->isOpen();
        },
        60000));
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Хэвлэж байна: 1 / 4 | Алим (1/2)"),
                                     QStringLiteral("Хэвлэж байна: 2 / 4 | Алим (2/2)"),
                                     QStringLiteral("Хэвлэж байна: 3 / 4 | Банан (1/2)"),
                                     QStringLiteral("Хэвлэж байна: 4 / 4 | Банан (2/2)")}));
    // The comparison is with the whole list, so a second, different message during the printing
    // would fail it as well.
    EXPECT_EQ(bars, QStringList{QStringLiteral("4 шошго амжилттай хэвлэгдлээ")});

    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    // The count is asserted before any page is scanned, since the comparison below pairs jobs with
    // labels by position.
    ASSERT_EQ(jobs.size(), 4);
    QStringList read;
    for (const tools::PrivateCupsd::Job& job : jobs)
        read.append(scan(job.id, QStringLiteral("label_%1").arg(job.id)));
    EXPECT_EQ(read, (QStringList{QStringLiteral("8650000070011"), QStringLiteral("8650000070011"),
                                 QStringLiteral("8650000070028"), QStringLiteral("8650000070028")}));
    // Takes out the wrapper registered above, so that a later test can register its own.
    getIt.unregister<PrinterServiceWrapper>();
}

} // namespace
