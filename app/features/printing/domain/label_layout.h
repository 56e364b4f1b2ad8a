#pragma once

#include "features/printing/domain/print_rows.h"
#include "foundation/records/catalogue/item_model.h"

#include <QString>

namespace zarv {

/// A price label is always laid out this wide; the print pipeline shrinks it to the paper.
inline constexpr double kLabelWidth = 576;
/// The black border of a label.
inline constexpr double kLabelBorder = 1.5;
/// White outside the border at the left and the right: a label as wide as the printable
/// width would have its right border a fraction of a dot past the paper's last dot (8 px per
/// mm laid out, 203 dots per inch printed).
inline constexpr double kLabelSideMargin = 3;

/// The sizes of a label for the label paper width `paperWidthPx` (384, 504, 576): a scale
/// that enlarges texts, barcodes and gaps for narrow paper, which the shrink takes back.
struct LabelMetrics {
    double scale = 1.0;
    double smallGap = 5;
    double largeGap = 10;
    /// The inner margin of templates 2 and 3, all sides.
    double margin = 8;
    /// The barcode width of templates 1 and 2, and of template 3.
    double barcodeWidth = 170;
    double wideBarcodeWidth = 220;
};
LabelMetrics labelMetrics(double paperWidthPx);

/// The template a `labelTemplate` names: "2" or "3", anything else 1.
int labelTemplateNumber(const QString& labelTemplate);

/// The label of `item` in `labelTemplate`. `finalPixelsPerPx` is the printed width of a
/// label pixel, for the barcode's module grid.
PrintBlock labelBlock(const ItemModel& item, const QString& labelTemplate, double paperWidthPx,
                      const QString& extraText, double finalPixelsPerPx = 1.0);

} // namespace zarv
