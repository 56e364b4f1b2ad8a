// The CUPS back end against a private cupsd with a cups-pdf queue.
#include "zarvpos_printer/system_printing.h"

#include "support/printing_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace zarv::zarvpos_printer;
using zarv::test::runTaskOrThrow;

namespace {

// Builds a one-page PDF in memory, with a black square of about 8 mm at the writer's default 1200
// dpi. The page has the size of the fixture's `format`, so change both together.
QByteArray smallPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // ExactMatch keeps 72 × 73 mm from being replaced by a standard size close to it.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(72, 73), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRect(100, 100, 400, 400), Qt::black);
    // Ending the painter finishes the document; before that, `bytes` lacks the end of the PDF.
    painter.end();
    return bytes;
}

// GoogleTest constructs the fixture anew for each test, so each one gets its own `printing`.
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
    // These must be assertions that stop the test, since the job id is dereferenced and the first
    // job read below.
    ASSERT_TRUE(outcome.printed) << outcome.reason.toStdString();
    ASSERT_TRUE(outcome.jobId);
    const QList<zarv::tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    // The id and title are compared with the server's own job list, not just with what the back
    // end reports.
    EXPECT_EQ(jobs[0].id, *outcome.jobId);
    EXPECT_EQ(jobs[0].title, QStringLiteral("ZarvPOS #7"));
    EXPECT_TRUE(cups.takeLandedPdf(*outcome.jobId).has_value());
}

// Takes one queue through its states in order; each attempt must fail with the reason for that
// state alone.
TEST_F(CupsSystemPrintingTest, AStoppedRefusingOrUnknownQueueNeverCountsAsPrinted)
{
    const PrintOutcome unknown = runTaskOrThrow(printing->printPdf(QStringLiteral("NoSuchQueue"), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(unknown.printed);
    EXPECT_TRUE(unknown.reason.contains(QStringLiteral("no printer named"))) << unknown.reason.toStdString();

    ASSERT_TRUE(cups.administer(QStringLiteral("cupsreject"))) << cups.error().toStdString();
    const PrintOutcome refused = runTaskOrThrow(printing->printPdf(cups.queueName(), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(refused.printed);
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("does not accept jobs"))) << refused.reason.toStdString();
    // Accepting again first leaves the stop below as the only reason for the next failure.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsaccept"))) << cups.error().toStdString();

    // In CUPS a disabled queue still accepts jobs and holds them until it is enabled, so a plain
    // submission would succeed here.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable"))) << cups.error().toStdString();
    const PrintOutcome stopped = runTaskOrThrow(printing->printPdf(cups.queueName(), QStringLiteral("Print Job"), format, smallPdf()));
    EXPECT_FALSE(stopped.printed);
    EXPECT_TRUE(stopped.reason.contains(QStringLiteral("stopped"))) << stopped.reason.toStdString();
    // The list covers all three attempts, not only the last.
    EXPECT_TRUE(cups.jobs().isEmpty()); // nothing was queued to print later
}
