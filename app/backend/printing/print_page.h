#pragma once

#include "backend/printer/printer_enums.h"

#include <QByteArray>
#include <QImage>

namespace zarv {

/// The sizes of one paper: the printable width, and the pixel width, font size and label
/// width the layouts use (8 pixels per millimetre).
struct PaperMetrics {
    double printableWidthMm = 72;
    double receiptWidthPx = 576;
    double receiptFontPx = 23;
    double labelWidthPx = 576;
};

/// The paper table.
PaperMetrics paperMetrics(zarvpos_printer::PaperSize paperSize);

/// A one-page black-and-white PDF of a picture, exactly as wide as the printable area.
struct PrintPage {
    QByteArray pdf;
    double widthMm = 0;
    /// The page height in the whole points the PDF holds (see PageLength).
    double pageHeightMm = 0;
    double pictureHeightMm = 0;
    /// The black-and-white picture the page holds.
    QImage picture;
};

/// How long the page of a picture is.
enum class PageLength {
    /// The picture's height, or the width + 1 mm when that is more (at most half a point
    /// off): receipt roll, which runs on past the cutter.
    roll,
    /// The picture's own height, rounded up to a whole point: a label on die-cut stock, so
    /// that the printer feeds the next label to its own start.
    picture,
};

/// The clean-up of a captured layout for a thermal printer, and the page it is printed on.
/// Pure functions of their inputs: they may run on a worker thread.
namespace PrintPicture {

/// `image` cropped to its content (channels below 245, sampled about 60 times per row and
/// column), or unchanged when the content box keeps at least 95 % of the width and height.
QImage trimMargins(const QImage& image);
/// The part trimMargins keeps, in the picture's coordinates.
QRect contentRect(const QImage& image);
/// Every channel of each pixel set to the pixel's luminance.
QImage toGrey(const QImage& image);
/// Each pixel black (0, 0, 0, 255) when its red channel is below 128, else white.
QImage threshold(const QImage& image);
/// The page of a capture flattened on white (PrinterServiceWrapper::capture) on `paperSize`:
/// trimmed at the top, left and right (the blank space below the last line stays: it carries
/// the receipt past the cutter), brought to 8 px per mm of the printable width (area average
/// when shrinking), black and white, stretched to the printable width and placed at the top
/// left, moved right and down by less than a dot so that its corner lies on a dot of the
/// 203 dpi printer once the page is centred on the paper of `paperSize`, on a page as long
/// as `length` says. The picture is drawn losslessly (without that, Qt stores it as JPEG).
PrintPage buildPdfPage(const QImage& flattened, zarvpos_printer::PaperSize paperSize,
                       PageLength length = PageLength::roll);

} // namespace PrintPicture

} // namespace zarv
