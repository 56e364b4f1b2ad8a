/*
 * Describes a price label as a block of rows, laid out kLabelWidth wide whatever the paper.
 * labelBlock takes its gaps, margin and barcode widths from labelMetrics, which picks them by
 * paper width, and its row order from the template number. Two small helpers build the text rows:
 * one centred bold text, or a caption followed by its value. No state is kept between calls and
 * nothing is drawn here; the finished block is returned to the caller.
 */
#include "features/printing/domain/label_layout.h"

#include "utilities/format.h"

namespace zarv {

namespace {

PrintTextStyle bold(double px)
{
    return PrintTextStyle{.px = px, .weight = 700};
}

PrintTextStyle normal(double px)
{
    return PrintTextStyle{.px = px, .weight = 400};
}

// With maxLines 0 the text wraps over as many lines as it needs; fitWidth keeps it on one line and
// scales it down instead.
PrintRow centred(const QString& text, double px, int maxLines = 0, bool fitWidth = false)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = text, .style = bold(px), .align = PrintAlign::centre, .maxLines = maxLines,
                               .fitWidth = fitWidth});
    return row;
}

/// A caption in normal weight followed by its value.
PrintRow captioned(const QString& caption, double captionPx, PrintCell value, double gap)
{
    PrintRow row;
    // flex 0 holds the caption to the width of its text, so a value with the default flex of 1
    // gets the rest of the row.
    row.cells.append(PrintCell{.text = caption, .style = normal(captionPx), .flex = 0, .trailingGap = gap});
    row.cells.append(std::move(value));
    return row;
}

} // namespace

LabelMetrics labelMetrics(double paperWidthPx)
{
    LabelMetrics metrics;
    // On 384 px paper a 24 px text is laid out at 24 * 1.45 = 34.8 px; the shrink by 384/576
    // brings it to about 23 px, near its size on wide paper.
    metrics.scale = paperWidthPx <= 384 ? 1.45 : paperWidthPx <= 504 ? 1.22 : 1.0;
    const double s = metrics.scale;
    metrics.smallGap = s > 1 ? 3.75 : 5;
    metrics.largeGap = s > 1 ? 7.5 : 10;
    metrics.margin = s >= 1.4 ? 3 : s > 1 ? 5 : 8;
    // Barcodes widen by factors of their own, 1.55 and 1.25, not by the scale: 170 * 1.55 = 263.5
    // and 220 * 1.25 = 275.
    metrics.barcodeWidth = s >= 1.4 ? 263.5 : s > 1 ? 212.5 : 170;
    metrics.wideBarcodeWidth = s >= 1.4 ? 341 : s > 1 ? 275 : 220;
    return metrics;
}

int labelTemplateNumber(const QString& labelTemplate)
{
    if (labelTemplate == QLatin1String("2"))
        return 2;
    if (labelTemplate == QLatin1String("3"))
        return 3;
    return 1;
}

PrintBlock labelBlock(const ItemModel& item, const QString& labelTemplate, double paperWidthPx,
                      const QString& extraText, double finalPixelsPerPx)
{
    const LabelMetrics m = labelMetrics(paperWidthPx);
    const double s = m.scale;
    const QString price = Format::formatCurrency(item.price);
    const QString name = item.name.value_or(QString());
    const QString barcode = item.barcode.value_or(QString());

    PrintBlock block;
    block.width = kLabelWidth;
    block.border = kLabelBorder;
    block.sideMargin = kLabelSideMargin;
    block.finalPixelsPerPx = finalPixelsPerPx;
    QList<PrintRow>& rows = block.rows;

    switch (labelTemplateNumber(labelTemplate)) {
    case 2: {
        block.margin = m.margin;
        PrintRow nameRow = captioned(QStringLiteral("Нэр:"), 20 * s,
                                     PrintCell{.text = name, .style = bold(22 * s), .maxLines = 2}, m.smallGap);
        // The name may take two lines; top alignment keeps the caption beside the first one
        // instead of centred between them.
        nameRow.topAligned = true;
        rows.append(nameRow);
        rows.append(PrintRow::space(m.smallGap));
        rows.append(captioned(QStringLiteral("Үнэ:"), 24 * s, PrintCell{.text = price, .style = bold(24 * s)}, m.smallGap));
        rows.append(PrintRow::space(m.smallGap));
        rows.append(captioned(QStringLiteral("Баркод:"), 24 * s,
                              PrintCell{.flex = 0,
                                        .symbol = PrintSymbol{PrintSymbolKind::code128, barcode, m.barcodeWidth, 50 * s}},
                              m.smallGap));
        rows.append(PrintRow::space(m.smallGap));
        rows.append(captioned(QStringLiteral("Код:"), 24 * s, PrintCell{.text = barcode, .style = bold(22 * s)}, m.smallGap));
        if (!extraText.isEmpty()) {
            rows.append(PrintRow::space(m.smallGap));
            rows.append(centred(extraText, 24 * s, 2));
        }
        break;
    }
    case 3:
        block.margin = m.margin;
        rows.append(centred(name, 20 * s, 2));
        rows.append(PrintRow::space(m.smallGap));
        rows.append(centred(price, 26 * s));
        if (!extraText.isEmpty()) {
            rows.append(PrintRow::space(m.smallGap));
            rows.append(centred(extraText, 22 * s, 2));
        }
        rows.append(PrintRow::space(m.largeGap));
        rows.append(PrintRow::ofSymbol({PrintSymbolKind::code128, barcode, m.wideBarcodeWidth, 70 * s}));
        rows.append(PrintRow::space(m.smallGap));
        rows.append(centred(barcode, 22 * s));
        break;
    default:
        // This template sets no inner margin, so block.margin stays 0.
        rows.append(centred(price, 24 * s));
        rows.append(PrintRow::space(m.largeGap));
        // The name stays on one line and shrinks to fit, where the other templates wrap it to two
        // lines and cut the rest.
        rows.append(centred(name, 24 * s, 0, true));
        rows.append(PrintRow::space(m.largeGap));
        rows.append(PrintRow::ofSymbol({PrintSymbolKind::code128, barcode, m.barcodeWidth, 70 * s}));
        rows.append(PrintRow::space(s > 1 ? 3 : 4));
        rows.append(centred(barcode, 20 * s));
        rows.append(PrintRow::space(m.smallGap));
        if (!extraText.isEmpty())
            rows.append(centred(extraText, 22 * s, 2));
        rows.append(PrintRow::space(m.largeGap));
        break;
    }
    return block;
}

} // namespace zarv
