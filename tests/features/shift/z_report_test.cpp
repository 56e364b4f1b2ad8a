// The Z-report of a shift close printed through the whole print path onto a private cupsd's
// cups-pdf queue: one page 72 mm wide on the 80 mm main printer, read as the manager reads it
// (kept under test-output/shift/ for a look).
#include "shift_close_fixture.h"

#include "backend/printer/system_printing.h"
#include "support/printed_page.h"
#include "support/printing_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zarv::test {
namespace {

/// What a program printed on its standard output; empty when it could not run.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ZReportTest : public ShiftCloseFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        usePrinter(zarvpos_printer::createPlatformSystemPrinting(), cups.queueName());
    }

    tools::PrivateCupsd cups;
};

TEST_F(ZReportTest, TheDetailedReportLandsAsOnePage72MillimetresWide)
{
    open();
    closeAndWait();
    QAbstractButton* detailed = dialogButton(QStringLiteral("Дэлгэрэнгүй хэвлэх"));
    ASSERT_TRUE(detailed);
    tap(detailed);
    // The facade lets the layout settle on the process clock before it captures; the
    // sign-out follows the drawer's second.
    ASSERT_TRUE(waitInRealTime(
        clock, [&] { return !cups.jobs().isEmpty() && signOuts == 1; }, 60000))
        << "jobs " << cups.jobs().size() << ", sign-outs " << signOuts << ", toasts "
        << kit.toastMessages().join(QStringLiteral(" | ")).toStdString();

    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    QTemporaryDir dir;
    const QString page = landedPagePng(cups, jobs.first().id, dir, QStringLiteral("shift"), QStringLiteral("z_report_page"));
    ASSERT_FALSE(page.isEmpty());

    const QString info = runTool(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("z_report_page.pdf"))});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo could not read the landed PDF";
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble() / 72.0 * 25.4, 72.0, 0.5) << "page width in mm";
    EXPECT_GT(size.captured(2).toDouble(), size.captured(1).toDouble()) << "a receipt-long page";

    // The report as the manager reads it off the paper.
    EXPECT_TRUE(pageShows(page, {"ЭЭЛЖ ХААЛТЫН ДЭЛГЭРЭНГҮЙ ТАЙЛАН", "Дэлгүүрийн нэр: Зарв Өргөө дэлгүүр",
                                 "Ээлжийн дугаар: 0007", "Ээлж эхэлсэн огноо: 2025-03-07 08:05:00", "Нийт баримтын тоо: 98",
                                 "1001-Талх", "Нийт борлуулалт 1,186,750.50", "Бэлэн 400,000.50", "Бэлэн бус 786,750.00",
                                 "Голомт банк", "Баримтгүй дүн 36,750.00"}));
}

} // namespace
} // namespace zarv::test
