// The whole print path on a private cupsd with a cups-pdf queue: a layout goes through
// PrinterServiceWrapper and the CUPS back end, and the PDF that cups-pdf wrote is examined
// with the poppler tools and zbarimg.
#include "backend/printing/printer_service_wrapper.h"

#include "support/printing_support.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qrencode.h>

using namespace zarv;
using zarv::test::runTaskOrThrow;
using zarvpos_printer::PaperSize;
using zarvpos_printer::ZarvposPrinter;

namespace {

/// A receipt-like layout: a frame, lines of text and, when `qr` is given, its QR code.
class ReceiptLayout : public QWidget {
public:
    ReceiptLayout(QSize size, QString qr = {}) : m_qr(std::move(qr)) { setFixedSize(size); }

protected:
    // Without a QR text the lines run down to 40 px above the bottom: a height of 160 gives
    // baselines at 40, 70 and 100. With one they stop before 200, the last at 190, which leaves
    // the area from 240 on to the code.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 2));
        // The 2 px pen straddles the rectangle's edge, so the inset of 1 px keeps the full stroke
        // inside the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
        QFont font = painter.font();
        font.setPixelSize(20);
        painter.setFont(font);
        for (int y = 40; y + 40 < height() && y < (m_qr.isEmpty() ? height() : 200); y += 30)
            painter.drawText(20, y, QStringLiteral("Талх 2 x 1500.00 = 3000.00"));
        if (m_qr.isEmpty())
            return;
        // Version 0 lets the library pick the smallest symbol that fits. The final 1 keeps the
        // case of the text; with 0 it would be encoded in capitals and the decoded string would no
        // longer match.
        QRcode* code = QRcode_encodeString(m_qr.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        ASSERT_NE(code, nullptr);
        const int module = 6;
        // Centred across the layout. A 50-byte text at level M needs 33 modules, so 33 * 6 = 198
        // px, and on a 576 px layout the code starts at x = (576 - 198) / 2 = 189.
        const QPoint origin((width() - code->width * module) / 2, 240);
        // `data` holds one byte per module, row by row. Only the lowest bit says dark or light;
        // the others are flags of the encoder, hence the mask.
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    painter.fillRect(origin.x() + x * module, origin.y() + y * module, module, module, Qt::black);
        QRcode_free(code);
    }

private:
    QString m_qr;
};

/// Runs a program of the poppler or zbar tools; its standard output.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failure the caller still gets whatever output there was.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The page size of a PDF in millimetres, from pdfinfo.
QSizeF pageSizeMm(const QString& pdf, int* pages = nullptr)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(info);
    if (pages)
        *pages = count.hasMatch() ? count.captured(1).toInt() : 0;
    // A default QSizeF is -1 x -1, so output without a size line fails the callers' comparisons.
    if (!size.hasMatch())
        return {};
    // A PDF point is 1/72 inch, so a millimetre has 72 / 25.4 = 2.8346 points: 204.09 pts come out
    // as 72 mm.
    return QSizeF(size.captured(1).toDouble() / 2.834645669291339, size.captured(2).toDouble() / 2.834645669291339);
}

class PrintOnCupsTest : public test::StorageFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        initService();
        registerService();
        // Comes last because it needs the queue name of the running cupsd.
        ASSERT_TRUE(runTaskOrThrow(wrapper.connectPrinter(cups.queueName())));
    }

    void useMainPaper(PaperSize paper)
    {
        runTaskOrThrow(wrapper.configurePrinters(
            {.mainPrinterId = cups.queueName(), .mainPrinterName = cups.queueName(), .mainPaperSize = paper}));
    }

    /// Prints `layout`, expects it printed and keeps what cups-pdf wrote in `landed`; the
    /// job's title in `title`.
    void printAndLand(QWidget& layout, std::optional<QString> billNo, bool labelPrint = false)
    {
        // The ASSERTs in this helper mark the test as failed but return only from the helper; the
        // calling test goes on to its own checks.
        ASSERT_TRUE(runTaskOrThrow(wrapper.printImage(&layout, billNo, false, labelPrint))) << test::logDump();
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        ASSERT_FALSE(jobs.isEmpty());
        title = jobs.last().title;
        const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobs.last().id);
        ASSERT_TRUE(pdf) << "cups-pdf wrote nothing for job " << jobs.last().id;
        // Each call overwrites the same file, so a test must examine one landed page before it
        // prints the next.
        QFile file(out.filePath(QStringLiteral("landed.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*pdf);
        // Closed before use, so that the external tools and the copy below see all the bytes.
        file.close();
        landed = file.fileName();
        // A copy for a human look, beside the screenshots of the UI tests.
        if (const QString output = qEnvironmentVariable("ZARV_TEST_OUTPUT"); !output.isEmpty()) {
            const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
            QDir().mkpath(output + QStringLiteral("/printing"));
            // The first arg() fills %1 and %2 together, the second fills %3, so two prints in one
            // test give names ending in -1.pdf and -2.pdf.
            const QString copy = QStringLiteral("%1/printing/%2-%3.pdf").arg(output, name).arg(++m_landedCount);
            // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
            QFile::remove(copy);
            QFile::copy(landed, copy);
        }
    }

    // Declared ahead of `printer` and `wrapper`: members are destroyed in reverse order, so this
    // object outlives both. `wrapper` in turn must follow `printer`, which its initializer reads.
    tools::PrivateCupsd cups;
    std::shared_ptr<ZarvposPrinter> printer =
        std::make_shared<ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting());
    PrinterServiceWrapper wrapper{printer, sharedService()};
    QTemporaryDir out;
    QString landed;
    QString title;

private:
    int m_landedCount = 0;
};

} // namespace

TEST_F(PrintOnCupsTest, AReceiptOn80mmLandsAsOnePageOfItsOwnSize)
{
    useMainPaper(PaperSize::mm80);
    ReceiptLayout receipt(QSize(576, 1000));
    printAndLand(receipt, QStringLiteral("42"));
    EXPECT_EQ(title, QStringLiteral("ZarvPOS #42"));
    int pages = 0;
    const QSizeF size = pageSizeMm(landed, &pages);
    EXPECT_EQ(pages, 1);
    // The expected sizes follow from 8 px per millimetre: 576 / 8 = 72 wide and 1000 / 8 = 125
    // high.
    EXPECT_NEAR(size.width(), 72, 0.5);
    EXPECT_NEAR(size.height(), 125, 0.5);
    // The layout's text has to arrive as pixels of a picture, so there is nothing for pdftotext to
    // extract.
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {landed, QStringLiteral("-")}).trimmed().isEmpty());

    ReceiptLayout tall(QSize(576, 3000));
    printAndLand(tall, std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Print Job"));
    const QSizeF tallSize = pageSizeMm(landed);
    EXPECT_NEAR(tallSize.width(), 72, 0.5);
    EXPECT_NEAR(tallSize.height(), 375, 0.5) << "the page's own height, not the 1,080 mm of a guess";
}

TEST_F(PrintOnCupsTest, A48mmPictureIsOneLosslessBlackAndWhiteImage)
{
    useMainPaper(PaperSize::mm48);
    ReceiptLayout small(QSize(352, 160)); // 20 mm high on 44 mm
    printAndLand(small, QStringLiteral("7"));
    const QSizeF size = pageSizeMm(landed);
    EXPECT_NEAR(size.width(), 48, 0.5) << "our 44 mm page on 48 mm media";
    // The layout is 20 mm high, yet the page is expected at 45 mm: a short layout does not get a
    // page of its own height.
    EXPECT_NEAR(size.height(), 45, 0.5);

    // The first two lines of the listing are the column heads and a rule; after them comes one
    // line per image.
    const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), landed})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    ASSERT_EQ(images.size(), 1) << images.join(QLatin1Char('\n')).toStdString();
    // Runs of padding shrink to single spaces, so the columns can be indexed: 3 is the width, 4
    // the height and 8 the encoding.
    const QStringList columns = images[0].simplified().split(QLatin1Char(' '));
    ASSERT_GE(columns.size(), 10);
    EXPECT_EQ(columns[3], QStringLiteral("352"));
    EXPECT_EQ(columns[4], QStringLiteral("160"));
    EXPECT_NE(columns[8], QStringLiteral("jpeg"));

    run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), landed, out.filePath(QStringLiteral("image"))});
    const QStringList extracted = QDir(out.path()).entryList({QStringLiteral("image*.png")});
    ASSERT_EQ(extracted.size(), 1);
    const QImage image(out.filePath(extracted[0]));
    ASSERT_FALSE(image.isNull());
    bool pure = true;
    for (int y = 0; y < image.height() && pure; ++y)
        for (int x = 0; x < image.width() && pure; ++x) {
            const QRgb p = image.pixel(x, y);
            // One channel value between the extremes, such as the 128 of a grey edge pixel, clears
            // `pure` and ends both loops.
            for (int channel : {qRed(p), qGreen(p), qBlue(p)})
                pure = pure && (channel == 0 || channel == 255);
        }
    EXPECT_TRUE(pure) << "only black and white pixels";
}

TEST_F(PrintOnCupsTest, TheQrCodeOfALayoutDecodesFromTheLandedPage)
{
    useMainPaper(PaperSize::mm80);
    const QString text = QStringLiteral("https://ebarimt.mn/check?id=ZARV-42&amount=3000.00");
    ReceiptLayout receipt(QSize(576, 700), text);
    printAndLand(receipt, QStringLiteral("42"));
    // At 203 dpi, about 8 dots per millimetre, the 72 mm page renders close to the layout's 576 px
    // and a QR module stays near 6 px. With -singlefile the name is page.png, without a page
    // number.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), landed, out.filePath(QStringLiteral("page"))});
    // --raw leaves out the symbol type before the text, and trimmed() drops the line end, so the
    // result can be compared directly.
    const QString decoded = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                           out.filePath(QStringLiteral("page.png"))});
    EXPECT_EQ(decoded.trimmed(), text);
}

TEST_F(PrintOnCupsTest, AStoppedRefusingOrUnknownPrinterNeverAnswersTrue)
{
    useMainPaper(PaperSize::mm80);
    ReceiptLayout receipt(QSize(576, 400));
    // A disabled queue still accepts jobs and merely holds them, so acceptance alone must not
    // count as printed.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable"))) << cups.error().toStdString();
    EXPECT_FALSE(runTaskOrThrow(wrapper.printImage(&receipt, QStringLiteral("1"))));
    // Enabled again first, so that the next attempt meets a queue whose only obstacle is that it
    // rejects jobs.
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsenable")));
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsreject")));
    EXPECT_FALSE(runTaskOrThrow(wrapper.printImage(&receipt, QStringLiteral("2"))));
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsaccept")));

    // Connecting to an unknown name is expected to succeed; the failure has to show when printing.
    ASSERT_TRUE(runTaskOrThrow(wrapper.connectPrinter(QStringLiteral("NoSuchPrinter"))));
    runTaskOrThrow(wrapper.configurePrinters({.mainPrinterId = "NoSuchPrinter", .mainPrinterName = "NoSuchPrinter"}));
    EXPECT_FALSE(runTaskOrThrow(wrapper.printImage(&receipt, QStringLiteral("3"))));
    // Checked after all three attempts: an answer of false that still left a job in the list would
    // fail here.
    EXPECT_TRUE(cups.jobs().isEmpty());
}
