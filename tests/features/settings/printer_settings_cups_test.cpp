// The printer settings against a private cupsd with a cups-pdf queue: the chooser lists the
// queue, choosing it stores it as the main printer, and the test print lands as one PDF page.
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/printer_list_screen.h"

#include "settings_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace zarv::test {
namespace {

// Hands the platform's own printing to SettingsFixture, so listing, choosing and printing go
// through a real CUPS server instead of a double. Each test gets its own server, because the
// member is built and started again with the fixture.
class PrinterSettingsCupsTest : public SettingsFixture {
protected:
    PrinterSettingsCupsTest() : SettingsFixture(zarvpos_printer::createPlatformSystemPrinting()) {}
    void SetUp() override
    {
        // Started in SetUp rather than in the constructor, because GoogleTest lets a fatal
        // assertion or a skip stop a test from here before its body runs.
        ZARV_START_PRIVATE_CUPSD(cups);
        startDetached(navigator->push(new QWidget, std::nullopt), QStringLiteral("base page"));
    }

    tools::PrivateCupsd cups;
};

TEST_F(PrinterSettingsCupsTest, TheQueueIsListedChosenAndTheTestPrintLandsAsOnePdfPage)
{
    auto* content = new PrinterSelectionContent(QirPrinterType::main, wrapper);
    // The dialog's task stays pending until a printer is chosen, so it is followed rather than
    // awaited; opened->done turns true when it ends.
    auto opened = follow(kit.dialogs.showDialogBox(content, QStringLiteral("USB хэвлэгч"), DialogOptions{}));
    ASSERT_TRUE(eventually([&] { return !content->cards().isEmpty(); })) << logDump();
    ASSERT_EQ(content->printers().size(), 1);
    EXPECT_EQ(content->printers()[0].name, cups.queueName());
    EXPECT_TRUE(content->printers()[0].isAvailable);
    EXPECT_FALSE(content->printers()[0].url.isEmpty());
    tap(content->cards()[0]);
    ASSERT_TRUE(eventually([&] { return opened->done; }));
    const auto config = runTaskOrThrow(wrapper->getConfiguration());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->mainPrinterId, std::optional<QString>(cups.queueName()));
    // The test sets no size itself: choosing a main printer also stores 80 mm.
    EXPECT_EQ(config->mainPaperSize, zarvpos_printer::PaperSize::mm80);

    auto page = std::make_unique<PrinterDesktopScreen>(scope, wrapper, sharedService(), &kit.window);
    page->resize(900, 760);
    page->show();
    // The test-print button belongs to a connected row, so the opening checks must have answered
    // before action() is read.
    ASSERT_TRUE(eventually([&] { return page->isConnected() && checksDone(page.get()); }));
    // Attached before the tap, so a print that ends quickly cannot emit its signal unseen. The
    // signal's first argument is the outcome.
    QSignalSpy ended(page.get(), &PrinterDesktopScreen::testPrintEnded);
    tap(qobject_cast<QPushButton*>(page->statusRows()[0]->action()));
    ASSERT_TRUE(ended.wait(30000));
    ASSERT_TRUE(ended.first().first().toBool()) << logDump();
    EXPECT_EQ(toasts().last(), QStringLiteral("✅ Үндсэн хэвлэгч туршилт хэвлэгдлээ!"));

    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title, QStringLiteral("Print Job"));
    // Taken by the job's id, which ties the PDF to this print.
    const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobs[0].id);
    ASSERT_TRUE(pdf) << "cups-pdf wrote nothing";
    QTemporaryDir out;
    QFile file(out.filePath(QStringLiteral("landed.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*pdf);
    // Closing flushes the bytes to disk; pdfinfo is another process and would otherwise read a
    // short or empty file.
    file.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file.fileName()});
    ASSERT_TRUE(info.waitForFinished(60000));
    // pdfinfo prints a line such as "Pages:          1"; the group captures "1". A run that fails
    // prints no such line and stops at hasMatch().
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_EQ(pages.captured(1).toInt(), 1);
    if (const QString output = qEnvironmentVariable("ZARV_TEST_OUTPUT"); !output.isEmpty()) {
        QDir().mkpath(output + QStringLiteral("/printing"));
        // QFile::copy does not overwrite, so the PDF of an earlier run has to go first. The copy
        // outlives the temporary directory, which is deleted with the test.
        QFile::remove(output + QStringLiteral("/printing/settings-test-print.pdf"));
        QFile::copy(file.fileName(), output + QStringLiteral("/printing/settings-test-print.pdf"));
    }
}

TEST_F(PrinterSettingsCupsTest, AStoppedOrRefusingQueueIsListedAsUnavailable)
{
    // Answers nullopt unless exactly one queue is listed, so a queue that vanishes fails the
    // comparison with false as well as with true.
    const auto availability = [&] {
        auto listing = printer->systemPrinting().listPrinterDetails();
        const QList<zarvpos_printer::SystemPrinterInfo> listed = runTaskOrThrow(std::move(listing));
        return listed.size() == 1 ? std::optional<bool>(listed[0].isAvailable) : std::nullopt;
    };
    EXPECT_EQ(availability(), std::optional<bool>(true));
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable"))) << cups.error().toStdString();
    EXPECT_EQ(availability(), std::optional<bool>(false));
    // Enabled again before it is told to reject, so the next "unavailable" can come from the
    // refusal alone and not from the earlier stop.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsenable")));
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsreject")));
    EXPECT_EQ(availability(), std::optional<bool>(false));
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsaccept")));
    EXPECT_EQ(availability(), std::optional<bool>(true));
}

} // namespace
} // namespace zarv::test
