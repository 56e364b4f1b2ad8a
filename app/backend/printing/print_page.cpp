#include "backend/printing/print_page.h"

#include "backend/printer/desktop_printer_adapter.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace zarv {

using zarvpos_printer::PaperSize;

PaperMetrics paperMetrics(PaperSize paperSize)
{
    switch (paperSize) {
    case PaperSize::mm48:
        return {44, 352, 20, 384};
    case PaperSize::mm60:
        return {56, 448, 22, 504};
    case PaperSize::mm72:
        return {68, 544, 23, 576};
    case PaperSize::mm80:
        return {72, 576, 23, 576};
    }
    return {};
}

namespace PrintPicture {

namespace {

constexpr int kContentBelow = 245;
/// The resolution the page is drawn at; the picture keeps its own pixels.
constexpr int kPdfResolution = 720;
constexpr double kPointsPerMm = 72 / 25.4;
/// One dot of a thermal printer at its 203 dpi, in points.
constexpr double kDotPt = 72.0 / 203;
/// How far past a whole dot the picture's corner lies, in dots. A corner a hair before a
/// dot's edge (as the print server's rewrite of the page may put it) counts as the dot
/// before: the picture would then cover one dot more than it has pixels, and be resampled.
constexpr double kPastDot = 0.05;

bool isContent(QRgb pixel)
{
    return qRed(pixel) < kContentBelow || qGreen(pixel) < kContentBelow || qBlue(pixel) < kContentBelow;
}

/// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

/// Where the picture's top-left corner goes on a page `pageWidthPt` wide, in points from
/// the page's corner, so that it lies on the printer's dots of the paper: the print server
/// centres the page on paper `paperWidthPt` wide (both in whole points), and the corner is
/// moved right to the next whole dot of the paper, and down from the paper's top edge,
/// kPastDot into the dot. Less than a dot each way.
QPointF cornerOnPrinterDots(double pageWidthPt, double paperWidthPt)
{
    const double pageLeftDots = (paperWidthPt - pageWidthPt) / 2 / kDotPt;
    return {(std::ceil(pageLeftDots - 1e-9) - pageLeftDots + kPastDot) * kDotPt, kPastDot * kDotPt};
}

} // namespace

QImage trimMargins(const QImage& image)
{
    const QRect kept = contentRect(image);
    return kept == image.rect() ? image : image.copy(kept);
}

QRect contentRect(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    if (w == 0 || h == 0)
        return image.rect();
    const QImage& source = image;
    const int stepX = std::max(1, w / 60);
    const int stepY = std::max(1, h / 60);
    const auto columnHasContent = [&](int x) {
        for (int y = 0; y < h; y += stepY)
            if (isContent(source.pixel(x, y)))
                return true;
        return false;
    };
    const auto rowHasContent = [&](int y) {
        for (int x = 0; x < w; x += stepX)
            if (isContent(source.pixel(x, y)))
                return true;
        return false;
    };

    int left = 0;
    while (left < w && !columnHasContent(left))
        ++left;
    if (left == w)
        left = 0;
    int right = w - 1;
    {
        int x = w - 1;
        while (x > left && !columnHasContent(x))
            --x;
        right = x > left ? x : w - 1;
    }
    int top = 0;
    while (top < h && !rowHasContent(top))
        ++top;
    if (top == h)
        top = 0;
    int bottom = h - 1;
    {
        int y = h - 1;
        while (y > top && !rowHasContent(y))
            --y;
        bottom = y > top ? y : h - 1;
    }

    const int width = right - left + 1;
    const int height = bottom - top + 1;
    if (width < roundHalfAway(w * 0.95) || height < roundHalfAway(h * 0.95))
        return QRect(left, top, width, height);
    return image.rect();
}

QImage toGrey(const QImage& image)
{
    QImage grey = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            uchar* p = row + 4 * x;
            const auto luminance = uchar(std::clamp(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]), 0L, 255L));
            p[0] = p[1] = p[2] = luminance;
        }
    }
    return grey;
}

QImage threshold(const QImage& image)
{
    QImage bw = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < bw.height(); ++y) {
        uchar* row = bw.scanLine(y);
        for (int x = 0; x < bw.width(); ++x) {
            uchar* p = row + 4 * x;
            const uchar value = p[0] < 128 ? 0 : 255;
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    }
    return bw;
}

PrintPage buildPdfPage(const QImage& flattened, PaperSize paperSize, PageLength length)
{
    PrintPage page;
    page.widthMm = paperMetrics(paperSize).printableWidthMm;
    const int targetWidth = roundHalfAway(page.widthMm * 8);

    // The content as a view into the capture (no copy of a picture that may be 1728 px wide
    // and metres long), brought to the target width. The space below the last line is part
    // of the layout, not a margin.
    QRect kept = contentRect(flattened);
    kept.setBottom(flattened.height() - 1);
    const QImage source = flattened.format() == QImage::Format_RGB32 || flattened.format() == QImage::Format_ARGB32 ||
                                  flattened.format() == QImage::Format_RGBA8888
                              ? flattened
                              : flattened.convertToFormat(QImage::Format_ARGB32);
    const int bytesPerPixel = source.depth() / 8;
    const QImage trimmed(source.constBits() + qsizetype(kept.top()) * source.bytesPerLine() + kept.left() * bytesPerPixel,
                         kept.width(), kept.height(), source.bytesPerLine(), source.format());
    const QImage resized = trimmed.scaledToWidth(targetWidth, Qt::SmoothTransformation);
    page.picture = threshold(toGrey(resized));
    page.pictureHeightMm = double(page.picture.height()) / double(page.picture.width()) * page.widthMm;
    // The PDF holds its page in whole points: the height handed on is that height, so that
    // the print server's media is the page itself. A media a fraction of a point shorter
    // than the page made the server shrink or shift it, and the top row of dots was lost
    // (a label's top border, a copy's top rule).
    // A label's page ends with the label, its corner's shift into the dot included, so that
    // its bottom border is on the page and nothing is fed past it.
    const double pageHeightPt =
        length == PageLength::picture
            ? std::ceil(page.pictureHeightMm * kPointsPerMm + kPastDot * kDotPt - 1e-9)
            : std::round(std::max(page.pictureHeightMm, page.widthMm + 1) * kPointsPerMm);
    page.pageHeightMm = pageHeightPt / kPointsPerMm;

    const QPageLayout layout(QPageSize(QSizeF(page.widthMm, page.pageHeightMm), QPageSize::Millimeter, QString(),
                                       QPageSize::ExactMatch),
                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The printer prints the picture's pixels one to a dot only when its corner is on a dot:
    // half a dot off, every bar of a barcode one dot wide is smeared over two.
    const double paperWidthPt = std::round(zarvpos_printer::DesktopPrinterAdapter::pageWidthMm(paperSize) * kPointsPerMm);
    const QPointF corner = cornerOnPrinterDots(layout.fullRectPoints().width(), paperWidthPt);

    QBuffer buffer(&page.pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(layout);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        const double pxPerMm = kPdfResolution / 25.4;
        const double pxPerPt = kPdfResolution / 72.0;
        painter.drawImage(QRectF(corner.x() * pxPerPt, corner.y() * pxPerPt, page.widthMm * pxPerMm,
                                 page.pictureHeightMm * pxPerMm),
                          page.picture.convertToFormat(QImage::Format_Grayscale8));
        painter.end();
    }
    return page;
}

} // namespace PrintPicture

} // namespace zarv
