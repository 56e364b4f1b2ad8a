// The Z-report of a shift close printed through the whole print path onto a private cupsd's
// cups-pdf queue: one page 72 mm wide on the 80 mm main printer. The page is also written as
// a picture next to the screenshots, to be looked at.
#include "shift_close_fixture.h"

#include "backend/printer/system_printing.h"
#include "support/printing_support.h"
#include "support/screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobs.first().id);
    ASSERT_TRUE(pdf);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("z_report.pdf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*pdf);
    out.close();

    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo could not read the landed PDF";
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble() / 72.0 * 25.4, 72.0, 0.5) << "page width in mm";
    EXPECT_GT(size.captured(2).toDouble(), size.captured(1).toDouble()) << "a receipt-long page";

    // The page as a picture beside the screenshots.
    const QString stem = dir.filePath(QStringLiteral("z_report_page"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                          QStringLiteral("-singlefile"), file, stem});
    const QString page = stem + QStringLiteral(".png");
    ASSERT_TRUE(QFileInfo::exists(page));
    const QString shots = QFileInfo(saveScreenshot(kit.window, QStringLiteral("z_report_screen"))).absolutePath();
    QFile::remove(shots + QStringLiteral("/z_report_page.png"));
    EXPECT_TRUE(QFile::copy(page, shots + QStringLiteral("/z_report_page.png")));
}

} // namespace
} // namespace zarv::test
