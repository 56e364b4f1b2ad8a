/*
 * Follows a receipt picture from widget capture to the finished one-page PDF and checks the result
 * by pixels and millimetres. Most tests draw a white picture with black rectangles at known
 * places, so the expected trim, scale and page size can be worked out by hand. A capture is
 * trimmed and scaled to the paper's printable width, reduced to black and white, and wrapped in a
 * page whose height is then read back out of the PDF bytes. The tests share no state and can run
 * in any order.
 */
#include "backend/printing/print_page.h"
#include "backend/printing/printer_service_wrapper.h"

#include "backend/printer/desktop_printer_adapter.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace zarv;
using zarv::zarvpos_printer::DesktopPrinterAdapter;
using zarv::zarvpos_printer::PageFormat;
using zarv::zarvpos_printer::PaperSize;

namespace {

/// A white picture with black rectangles.
QImage picture(QSize size, const QList<QRect>& black)
{
    QImage image(size, QImage::Format_RGBA8888);
    // A new QImage has undefined pixels, so the fill must come before the painter draws.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QRect& r : black)
        painter.fillRect(r, Qt::black);
    return image;
}

bool onlyBlackAndWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Besides equal channels of 0 or 255, the pixel must be opaque. An empty image passes,
            // so callers check the size separately.
            if (qAlpha(p) != 255 || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) || (qRed(p) != 0 && qRed(p) != 255))
                return false;
        }
    return true;
}

} // namespace

TEST(PrintPicture, TrimsWhiteMarginsOnlyWhenTheyMatter)
{
    struct Case {
        const char* name;
        QImage image;
        QRect kept;
    };
    // In the first case 100 px on the left and 200 px on the right go. In the second, 10 px
    // margins are too small to matter. The third loses its 200 px on the left but keeps the 399
    // white columns to the right of its single black one.
    const Case cases[] = {
        {"content with wide margins", picture({600, 400}, {{100, 50, 300, 200}}), QRect(100, 50, 300, 200)},
        {"a thin border is kept", picture({600, 400}, {{10, 10, 580, 380}}), QRect(0, 0, 600, 400)},
        {"one content column keeps the width to its right", picture({600, 400}, {{200, 0, 1, 400}}),
         QRect(200, 0, 400, 400)},
        {"an entirely white picture", picture({600, 400}, {}), QRect(0, 0, 600, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage trimmed = PrintPicture::trimMargins(c.image);
        EXPECT_EQ(trimmed.size(), c.kept.size());
        EXPECT_EQ(trimmed, c.image.copy(c.kept));
    }
}

TEST(PrintPicture, TheCaptureIsOnWhiteAtItsPixelRatio)
{
    // A widget that paints only a black square: the rest of the capture is white.
    class Square : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(10, 10, 20, 20), Qt::black); }
    } square;
    square.setFixedSize(100, 300);
    const QImage captured = QCoro::waitFor(PrinterServiceWrapper::capture(&square, 3));
    // 100 × 300 logical pixels at ratio 3.
    ASSERT_EQ(captured.size(), QSize(300, 900));
    EXPECT_EQ(captured.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(captured.pixel(299, 899), qRgb(255, 255, 255));
    // Pixel 45 is logical 15 at ratio 3, inside the square that covers 10 to 29.
    EXPECT_EQ(captured.pixel(45, 45), qRgb(0, 0, 0));
    EXPECT_TRUE(QCoro::waitFor(PrinterServiceWrapper::capture(nullptr, 3)).isNull());
}

TEST(PrintPicture, GreysAndThresholdsToPureBlackAndWhite)
{
    // The greys 120 and 140 fall on different sides, so the cut lies between them.
    QImage flat(4, 1, QImage::Format_RGB32);
    flat.setPixel(0, 0, qRgb(255, 255, 255));
    flat.setPixel(1, 0, qRgb(120, 120, 120)); // dark grey → black
    flat.setPixel(2, 0, qRgb(200, 10, 10));   // red, luminance 67 → black
    flat.setPixel(3, 0, qRgb(140, 140, 140)); // light grey → white
    const QImage bw = PrintPicture::threshold(PrintPicture::toGrey(flat));
    EXPECT_EQ(bw.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(bw.pixel(1, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(bw.pixel(2, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(bw.pixel(3, 0), qRgba(255, 255, 255, 255));
}

TEST(PrintPicture, PageGeometryOfThePaperSizes)
{
    struct Case {
        const char* name;
        QImage capture;
        PaperSize paper;
        QSize picture;
        double pageWidth;
        double pageHeight;
        double pictureHeight;
    };
    // A frame along the four edges: nothing is trimmed.
    const auto framed = [](QSize size) {
        const int w = size.width(), h = size.height();
        return picture(size, {{0, 0, w, 6}, {0, h - 6, w, 6}, {0, 0, 6, h}, {w - 6, 0, 6, h}, {w / 3, 20, 40, 40}});
    };
    // The scale is 8 px per mm: 576 px give 72 mm and 1,000 px give 125 mm. The 3× capture is
    // first brought down from 1,728 to 576 px. On mm48 the 160 px picture is 20 mm high but its
    // page is 45 mm, which is why the two heights are compared separately.
    const Case cases[] = {
        {"mm80, 576 × 1,000 px", framed({576, 1000}), PaperSize::mm80, {576, 1000}, 72, 125, 125},
        {"mm80 capture at 3×", framed({1728, 3000}), PaperSize::mm80, {576, 1000}, 72, 125, 125},
        {"mm48, a picture 20 mm high", framed({352, 160}), PaperSize::mm48, {352, 160}, 44, 45, 20},
        {"mm60", framed({448, 896}), PaperSize::mm60, {448, 896}, 56, 112, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintPage page = PrintPicture::buildPdfPage(c.capture, c.paper);
        EXPECT_EQ(page.picture.size(), c.picture);
        EXPECT_TRUE(onlyBlackAndWhite(page.picture));
        EXPECT_DOUBLE_EQ(page.widthMm, c.pageWidth);
        // The height in the whole points the PDF holds, and as its page says.
        EXPECT_NEAR(page.pageHeightMm, c.pageHeight, 0.5 / PageFormat::kPointsPerMm);
        EXPECT_NEAR(page.pageHeightMm * PageFormat::kPointsPerMm, std::round(page.pageHeightMm * PageFormat::kPointsPerMm), 1e-9);
        // The fallback of 0 turns an unreadable height into a failed comparison instead of an
        // exception.
        EXPECT_NEAR(DesktopPrinterAdapter::pageHeightFromPdf(page.pdf).value_or(0), page.pageHeightMm, 1e-9);
        EXPECT_NEAR(page.pictureHeightMm, c.pictureHeight, 1e-9);
        ASSERT_TRUE(page.pdf.startsWith("%PDF"));
        EXPECT_FALSE(page.pdf.contains("/DCTDecode")) << "the picture must not be stored as JPEG";
        // The character after the name keeps the page tree's "/Type /Pages" out of the count.
        EXPECT_EQ(page.pdf.count("/Type /Page\n") + page.pdf.count("/Type /Page "), 1);
    }
}

TEST(PrintPicture, TheSpaceBelowTheLastLineStaysThroughTheTrim)
{
    // A receipt with 300 px of blank space below its last line (of 1,000), and white margins
    // wide enough to be trimmed.
    const QImage capture = picture({700, 1300}, {{60, 40, 576, 20}, {60, 600, 576, 20}, {60, 980, 576, 20}});
    for (const PaperSize paper : {PaperSize::mm80, PaperSize::mm48}) {
        SCOPED_TRACE(zarvpos_printer::enumText(paper).toStdString());
        const QImage printed = PrintPicture::buildPdfPage(capture, paper).picture;
        int lowest = -1;
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < printed.width(); ++x)
                if (qGray(printed.pixel(x, y)) < 128)
                    lowest = std::max(lowest, y);
        ASSERT_GE(lowest, 0);
        // The trimmed capture is 576 px wide. On mm48 it shrinks to 352 px, so the 300 blank rows
        // become about 183; two pixels are allowed for rounding.
        const double scale = double(printed.width()) / 576;
        EXPECT_NEAR(printed.height() - 1 - lowest, 300 * scale, 2.0) << "the blank space is scaled, not trimmed";
    }
}

TEST(PrintPicture, ATallReceiptHasItsPageSizeBeyondTheFirst8192Bytes)
{
    // A frame, and lines of "text" of uneven length: about as compressible as a receipt.
    QList<QRect> lines{{0, 0, 576, 4}, {0, 2996, 576, 4}, {0, 0, 4, 3000}, {572, 0, 4, 3000}};
    // Steps of 5 to 15 px and widths of 1 to 3 px keep the rows from repeating, so the compressed
    // picture stays larger than 8,192 bytes.
    for (int y = 10; y < 2990; y += 3)
        for (int x = 10; x < 560; x += 5 + (x * 31 + y * 17) % 11)
            lines.append(QRect(x, y, 1 + (x + y) % 3, 2));
    const PrintPage page = PrintPicture::buildPdfPage(picture({576, 3000}, lines), PaperSize::mm80);
    EXPECT_NEAR(page.pageHeightMm, 3000.0 / 8, 0.5 / PageFormat::kPointsPerMm);
    EXPECT_GT(page.pdf.indexOf("/MediaBox"), 8192) << "Qt writes the page after the picture";
    // With the page size that far into the file the adapter finds no height, so the one carried in
    // the PrintPage is what remains to go by.
    EXPECT_EQ(DesktopPrinterAdapter::pageHeightFromPdf(page.pdf), std::nullopt);
}

TEST(PrintPicture, PaperTables)
{
    // At 8 px per mm an mm48 receipt uses 44 mm (352 px), while a label uses the full 48 mm (384
    // px).
    EXPECT_EQ(paperMetrics(PaperSize::mm48).receiptWidthPx, 352);
    EXPECT_EQ(paperMetrics(PaperSize::mm60).receiptFontPx, 22);
    EXPECT_EQ(paperMetrics(PaperSize::mm72).labelWidthPx, 576);
    EXPECT_EQ(paperMetrics(PaperSize::mm80).printableWidthMm, 72);
    EXPECT_EQ(paperMetrics(PaperSize::mm48).labelWidthPx, 384);
}
