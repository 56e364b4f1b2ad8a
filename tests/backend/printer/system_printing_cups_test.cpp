// The CUPS back end against a private cupsd with a cups-pdf queue.
#include "backend/printer/system_printing.h"

#include "support/printing_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cups/ipp.h>

using namespace zarv::zarvpos_printer;
using zarv::test::runTaskOrThrow;

namespace {

// Builds a one-page PDF in memory for the tests that look at the job rather than at the printed
// page. The page measures 72 × 73 mm, the same as the fixture's `format`, so the page and the
// requested media agree.
QByteArray smallPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // ExactMatch keeps Qt from snapping to a standard paper size that is merely close, and the
    // empty margins put the painter's origin at the corner of the paper.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(72, 73), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRect(100, 100, 400, 400), Qt::black);
    // Ending the painter completes the document; bytes taken before this would lack the end of the
    // PDF.
    painter.end();
    return bytes;
}

/// A page of `widthMm` × `heightMm` with a line of text along its top edge.
QByteArray pageWithTopLine(double widthMm, double heightMm)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 203 dots per inch a millimetre is 203 / 25.4 = 7.99 units, so the coordinates below can
    // be read as printer dots.
    writer.setResolution(203);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24); // 3 mm at 8 dots per mm
    painter.setFont(font);
    // The point is the left end of the baseline, about 2 mm from the left edge and 5 mm down. The
    // orientation checks on the landed page depend on this position and on the text being much
    // wider than it is high.
    painter.drawText(QPointF(16, 40), QStringLiteral("TOTAL 3000.00"));
    painter.end();
    return bytes;
}

/// Runs a program of the poppler tools; its standard output.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Expectations rather than assertions, because a googletest ASSERT cannot be used in a
    // function that returns a value. A failing tool therefore marks the test as failed, but its
    // output is still returned and the caller goes on.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// googletest builds a new fixture object for each test, so each one talks through its own
// `printing`, while the queue and its administration come from the base class's `cups`.
class CupsSystemPrintingTest : public zarv::test::PrivateCupsdTest {
protected:
    std::shared_ptr<SystemPrinting> printing = createPlatformSystemPrinting();
    PageFormat format = PageFormat::fromMillimetres(72, 73);
};

} // namespace

TEST_F(CupsSystemPrintingTest, ListsTheQueueAndPrintsWithTheJobNameAndMedia)
{
    const QList<SystemPrinter> printers = runTaskOrThrow(printing->listPrinters());
    EXPECT_TRUE(printers.contains(SystemPrinter{cups.queueName()}));

    const PrintOutcome outcome = runTaskOrThrow(printing->printPdf(cups.queueName(), QStringLiteral("ZarvPOS #7"), format, smallPdf()));
    ASSERT_TRUE(outcome.printed) << outcome.reason.toStdString();
    // Fatal, because the job number is dereferenced below to match the answer with the job that
    // cupsd itself lists.
    ASSERT_TRUE(outcome.jobId);
    const QList<zarv::tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].id, *outcome.jobId);
    EXPECT_EQ(jobs[0].title, QStringLiteral("ZarvPOS #7"));
    // A job in the list shows only that it was queued; a landed PDF under the same number shows
    // that the document went through the queue to its end.
    EXPECT_TRUE(cups.takeLandedPdf(*outcome.jobId).has_value());
}

// Three ways a queue can turn a job away, each with its own wording in `reason`. The order
// matters: rejecting is undone before the printer is disabled, so that the last answer can come
// only from the stopped state.
TEST_F(CupsSystemPrintingTest, AStoppedRefusingOrUnknownQueueNeverCountsAsPrinted)
{
    const PrintOutcome unknown = runTaskOrThrow(printing->printPdf(QStringLiteral("NoSuchQueue"), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(unknown.printed);
    EXPECT_TRUE(unknown.reason.contains(QStringLiteral("no printer named"))) << unknown.reason.toStdString();

    ASSERT_TRUE(cups.administer(QStringLiteral("cupsreject"))) << cups.error().toStdString();
    const PrintOutcome refused = runTaskOrThrow(printing->printPdf(cups.queueName(), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(refused.printed);
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("does not accept jobs"))) << refused.reason.toStdString();
    // Without this the queue would still refuse jobs below, and the "stopped" answer could not be
    // told from the refusal.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsaccept"))) << cups.error().toStdString();

    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable"))) << cups.error().toStdString();
    const PrintOutcome stopped = runTaskOrThrow(printing->printPdf(cups.queueName(), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(stopped.printed);
    EXPECT_TRUE(stopped.reason.contains(QStringLiteral("stopped"))) << stopped.reason.toStdString();
    // The queue's own reason, read from its printer-state-reasons, goes to the cashier.
    EXPECT_EQ(stopped.printerReason, QStringLiteral("paused")) << stopped.reason.toStdString();
    EXPECT_TRUE(cups.jobs().isEmpty()); // nothing was queued to print later
}

// Covers the gap between submitting and printing: the queue is healthy when our job enters it and
// is disabled before the job gets its turn. The steps must keep their order, busy job first, then
// ours, then the disabling.
TEST_F(CupsSystemPrintingTest, AQueueDisabledWhileTheJobWaitsNeverCountsAsPrinted)
{
    // A job ahead of ours keeps the printer busy: a PostScript page that counts for a long
    // while before it ends (ghostscript runs it in the cups-pdf back end).
    QTemporaryDir out;
    const QString busyPage = out.filePath(QStringLiteral("busy.ps"));
    {
        QFile file(busyPage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The loop runs two thousand million times before `showpage`, so the page ends long after
        // the waits below are over.
        file.write("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                   "0 1 2000000000 { pop } for\nshowpage\n%%EOF\n");
    }
    QProcess lp;
    lp.start(QStringLiteral("lp"), {QStringLiteral("-h"), cups.socketPath(), QStringLiteral("-d"), cups.queueName(),
                                    QStringLiteral("-t"), QStringLiteral("busy"), busyPage});
    // A zero exit code means only that the job was accepted; whether it is printing yet is polled
    // for below.
    ASSERT_TRUE(lp.waitForFinished(30000) && lp.exitCode() == 0) << lp.readAllStandardError().toStdString();
    // Looks a job up by title, since `lp` gives the busy job no number that the test keeps. IPP
    // job states start at 3, so the 0 for an unknown title cannot be mistaken for a real state.
    const auto stateOf = [&](const QString& title) {
        for (const zarv::tools::PrivateCupsd::Job& job : cups.jobs())
            if (job.title == title)
                return job.state;
        return 0;
    };
    // Our job may be sent only once the busy one occupies the printer; otherwise ours could be
    // printed first and there would be no waiting to observe.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(QStringLiteral("busy")) == IPP_JSTATE_PROCESSING; }, 30000))
        << "the busy job is not printing: " << stateOf(QStringLiteral("busy"));

    // Declared before the task that fills it, so it outlives the task. The print is not awaited
    // here, because the test has to disable the queue while the call is still open.
    std::optional<PrintOutcome> outcome;
    QCoro::Task<> waiting = zarv::test::keepResult(
        printing->printPdf(cups.queueName(), QStringLiteral("ZarvPOS #8"), format, smallPdf()), outcome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(QStringLiteral("ZarvPOS #8")) == IPP_JSTATE_PENDING; }, 8000))
        << "our job is not waiting behind the busy one: " << stateOf(QStringLiteral("ZarvPOS #8"));
    // The message is evaluated only when the assertion fails, that is when there is an outcome to
    // read.
    ASSERT_FALSE(outcome) << "answered while its job waits: " << outcome->reason.toStdString();

    // The printer is disabled while our job waits: the job does not count as printed, and it
    // is not left to print later.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable"))) << cups.error().toStdString();
    // The call has to notice the disabled printer by itself: the busy job is still ahead and
    // nothing else would end the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    EXPECT_FALSE(outcome->printed);
    EXPECT_EQ(outcome->printerReason, QStringLiteral("paused")) << outcome->reason.toStdString();
    ASSERT_TRUE(outcome->jobId);
    // Canceled, not merely pending: a pending job would come out once the printer is enabled
    // again, after the cashier was told that it had failed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stateOf(QStringLiteral("ZarvPOS #8")) == IPP_JSTATE_CANCELED; }, 10000))
        << "our job's state: " << stateOf(QStringLiteral("ZarvPOS #8"));
}

// Prints pages of several proportions and inspects the resulting PDF twice: `pdfinfo` for its size
// and rotation, then a rendered image for where the ink lies. A turned page can have a plausible
// size, so neither check is enough alone.
TEST_F(CupsSystemPrintingTest, EveryPageLandsUprightAtTheMediaSizeWhateverItsProportions)
{
    struct Case {
        const char* what;
        double pageWidthMm, pageHeightMm; // the drawn page
        double mediaWidthMm, mediaHeightMm;
    };
    const Case cases[] = {
        {"a near-square label: a portrait page on media a little wider than tall", 44, 45, 48, 45},
        {"a short kitchen ticket on 60 mm", 56, 57, 60, 57},
        {"a wide, short page", 48, 20, 48, 20},
        {"a long receipt", 72, 125, 72, 125},
    };
    QTemporaryDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintOutcome outcome = runTaskOrThrow(
            printing->printPdf(cups.queueName(), QStringLiteral("Print Job"),
                               PageFormat::fromMillimetres(c.mediaWidthMm, c.mediaHeightMm),
                               pageWithTopLine(c.pageWidthMm, c.pageHeightMm)));
        ASSERT_TRUE(outcome.printed) << outcome.reason.toStdString();
        const std::optional<QByteArray> landed = cups.takeLandedPdf(*outcome.jobId);
        ASSERT_TRUE(landed) << "cups-pdf wrote nothing for job " << *outcome.jobId;
        // The job number keeps each case's PDF apart, whereas the rendered `page.png` is
        // overwritten by each case.
        const QString path = out.filePath(QStringLiteral("job_%1.pdf").arg(*outcome.jobId));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*landed) == landed->size());
        // Closed before the tools run, so that buffered bytes are on disk when `pdfinfo` and
        // `pdftoppm` open the path.
        file.close();

        // The media as it was asked for, width first, and no turn left for a viewer or a
        // printer to apply: what the page shows below is what the paper gets.
        const QString info = runTool(QStringLiteral("pdfinfo"), {path});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
        const QRegularExpressionMatch rotation = QRegularExpression(QStringLiteral(R"(Page rot:\s+(\d+))")).match(info);
        ASSERT_TRUE(size.hasMatch() && rotation.hasMatch()) << info.toStdString();
        const double widthPt = size.captured(1).toDouble();
        const double heightPt = size.captured(2).toDouble();
        // For 48 × 45 mm media the expected size is about 136.1 × 127.6 points. The tolerance of
        // 1.5 points, about half a millimetre, absorbs rounding but not a swap of the sides, which
        // differ by 8.5 points.
        EXPECT_NEAR(widthPt, c.mediaWidthMm * PageFormat::kPointsPerMm, 1.5);
        EXPECT_NEAR(heightPt, c.mediaHeightMm * PageFormat::kPointsPerMm, 1.5);
        EXPECT_EQ(rotation.captured(1), QStringLiteral("0"));

        // The line of text runs across the page, along its top edge, starting at the left:
        // neither stood on its side nor turned upside down.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), path,
                                             out.filePath(QStringLiteral("page"))});
        // Rendered at 203 dpi, the resolution the page was drawn at, so one pixel is one drawn
        // dot. With `-singlefile` the name carries no page number.
        const QImage page(out.filePath(QStringLiteral("page.png")));
        ASSERT_FALSE(page.isNull());
        // Grows into the bounding box of all dark pixels. It starts as a null rectangle, which a
        // union ignores, so the first dark pixel alone sets its corner.
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << "nothing printed";
        // The three checks work together: text on its side is higher than wide, and text upside
        // down ends up at the bottom right. On the 20 mm page, about 160 pixels high, the limit
        // for the bottom is 53, just below the baseline at 40.
        EXPECT_GT(ink.width(), 3 * ink.height()) << "the text stands on its side";
        EXPECT_LT(ink.bottom(), page.height() / 3) << "the text is not along the top edge";
        EXPECT_LT(ink.left(), page.width() / 4) << "the text does not start at the left";
    }
}
