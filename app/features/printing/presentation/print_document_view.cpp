/*
 * Measures and paints stacked blocks of print rows. setBlocks fixes the widget's size from
 * blockHeight, and paintEvent walks the same blocks again and paints those that touch the exposed
 * area. Measuring and painting both go through innerWidth, rowHeight and layoutCells, and nothing
 * laid out is kept between them, so a change to one of these moves both alike. Text is measured
 * and drawn with printFont, whose result must not depend on the widget or the application font.
 * Symbol modules are the one thing cached, filled in while painting.
 */
#include "features/printing/presentation/print_document_view.h"

#include "foundation/log/log_service.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QColor>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

/// One laid-out cell: its box in the row and its lines.
struct CellLayout {
    // Counted from the row's left edge after its indent, not from the block's edge.
    double left = 0;
    double width = 0;
    double height = 0;
    QStringList lines{};
    /// The scale of a text fitted to its width (1 otherwise).
    double scale = 1.0;
};

// The height one line takes in the layout. It comes from the style alone, not from the font's own
// metrics: 20 px at a line height of 1.2 gives 24.
double lineBox(const PrintTextStyle& style)
{
    return style.px * style.lineHeight;
}

/// `text` broken into lines of at most `width` at spaces (a word wider than a line broken
/// between characters), at most `maxLines` (0: no limit), the last cut with an ellipsis.
QStringList wrapText(const QString& text, const QFontMetricsF& metrics, double width, int maxLines)
{
    QStringList lines;
    // The 0.01 absorbs floating-point rounding, so that a text exactly as wide as its cell stays
    // on one line.
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width + 0.01; };
    QString current;
    const QStringList words = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words[i];
        const QString candidate = i == 0 ? word : current + QLatin1Char(' ') + word;
        // An empty text splits into one empty word and ends as one empty line, so its cell still
        // takes the height of a line.
        if (fits(candidate) || (i == 0 && word.isEmpty())) {
            current = candidate;
            continue;
        }
        // For the first word nothing has been gathered yet, and appending would put an empty line
        // above a long word.
        if (i > 0)
            lines.append(current);
        current.clear();
        while (!word.isEmpty() && !fits(word)) {
            // The whole word is already known not to fit, so the search starts one character
            // shorter. At least one character is cut off even where none fits, otherwise the loop
            // would not end.
            qsizetype cut = std::max<qsizetype>(1, word.size() - 1);
            while (cut > 1 && !fits(word.left(cut)))
                --cut;
            lines.append(word.left(cut));
            word = word.mid(cut);
        }
        // The tail of a broken word opens the next line, and following words may still join it.
        current = word;
    }
    lines.append(current);
    if (maxLines > 0 && lines.size() > maxLines) {
        // The surplus lines are joined again before the cut, so the last line is filled up to the
        // ellipsis. With a limit of 2, the lines "a", "b", "c" become "a" and the elided form of
        // "b c".
        const QString rest = QStringList(lines.mid(maxLines - 1)).join(QLatin1Char(' '));
        lines = lines.mid(0, maxLines - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    } else if (maxLines > 0 && !lines.isEmpty() && !fits(lines.last())) {
        lines.last() = metrics.elidedText(lines.last(), Qt::ElideRight, width);
    }
    return lines;
}

// The width a cell without flex asks for: the symbol's set width, or the text on a single
// unwrapped line.
double ownWidth(const PrintCell& cell)
{
    if (cell.symbol)
        return cell.symbol->width;
    return QFontMetricsF(PrintDocumentView::printFont(cell.style)).horizontalAdvance(cell.text);
}

// Shares out a row's width: gaps first, then cells of their own width, then the flex cells by
// weight. In a row of 500 with a text 99.4 wide and a gap of 10, followed by flex cells of 1 and
// 3, the text gets 100, 390 is left, and the flex cells get 97.5 and 292.5, starting at 110 and
// 207.5.
QList<CellLayout> layoutCells(const PrintRow& row, double width)
{
    QList<CellLayout> cells;
    double fixed = 0;
    double flexTotal = 0;
    for (const PrintCell& cell : row.cells) {
        // The gaps of the whole row are reserved before any cell is given width, so a wide early
        // cell cannot push later gaps out of the row.
        fixed += cell.trailingGap;
        if (cell.flex > 0)
            flexTotal += cell.flex;
    }
    // Cells of their own width first, in order, each at most what is left of the row.
    QList<double> own;
    for (const PrintCell& cell : row.cells) {
        // Rounded up so that the text, measured again for wrapping, does not break over a fraction
        // of a pixel. Flex cells put 0 here to keep the indices of both lists equal.
        own.append(cell.flex > 0 ? 0.0 : std::min(std::ceil(ownWidth(cell)), std::max(0.0, width - fixed)));
        fixed += own.last();
    }
    // Zero when the other cells and gaps already use up the row. The flex cells then have no
    // width.
    const double free = std::max(0.0, width - fixed);
    double left = 0;
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        const PrintCell& cell = row.cells[i];
        CellLayout layout;
        layout.left = left;
        // No division by zero: a cell that reaches the division has added its own positive flex to
        // the total.
        layout.width = cell.flex > 0 ? free * cell.flex / flexTotal : own[i];
        if (cell.symbol) {
            layout.height = cell.symbol->height;
        } else {
            const QFontMetricsF metrics(PrintDocumentView::printFont(cell.style));
            if (cell.fitWidth) {
                layout.lines = QStringList{cell.text};
                const double textWidth = metrics.horizontalAdvance(cell.text);
                // Only ever shrinks. A text 200 wide in a cell of 150 gets 0.75, and its line
                // height shrinks by the same factor; a shorter text keeps its size.
                layout.scale = textWidth > layout.width && textWidth > 0 ? layout.width / textWidth : 1.0;
                layout.height = lineBox(cell.style) * layout.scale;
            } else {
                layout.lines = wrapText(cell.text, metrics, layout.width, cell.maxLines);
                layout.height = lineBox(cell.style) * layout.lines.size();
            }
        }
        cells.append(layout);
        left += layout.width + cell.trailingGap;
    }
    return cells;
}

// Height after shrinking to the available width with the proportions kept: 800 by 400 in a width
// of 400 gives 200. Smaller images are not enlarged, and a null image takes no height.
double imageHeight(const QImage& image, double width)
{
    if (image.isNull() || image.width() == 0)
        return 0;
    return image.width() > width ? image.height() * width / image.width() : image.height();
}

// The height a row takes in the block, used both to size the widget and to advance while painting.
// Padding counts for rows of cells only.
double rowHeight(const PrintRow& row, double width)
{
    switch (row.kind) {
    case PrintRow::Kind::rule:
        // Must match the thickness paintBlock gives the rule, or the rule would run into the next
        // row.
        return row.rule == PrintRule::c ? 2 : 1;
    case PrintRow::Kind::space:
        return row.height;
    case PrintRow::Kind::symbol:
        return row.symbol.height;
    case PrintRow::Kind::image:
        return imageHeight(row.image, width);
    case PrintRow::Kind::cells:
        break;
    }
    double height = 0;
    // The tallest cell sets the row. The width must be the one paintBlock lays out with, since
    // another width could wrap into a different number of lines.
    for (const CellLayout& cell : layoutCells(row, width - row.indent))
        height = std::max(height, cell.height);
    return height + 2 * row.padding;
}

// The offset of an item inside its box. It is negative for a centred or right-aligned item wider
// than the box, which then sticks out to the left.
double alignedLeft(PrintAlign align, double boxWidth, double itemWidth)
{
    switch (align) {
    case PrintAlign::left:
        return 0;
    case PrintAlign::centre:
        return (boxWidth - itemWidth) / 2;
    case PrintAlign::right:
        return boxWidth - itemWidth;
    }
    return 0;
}

// The width left for rows once both sides are taken off: 576 with border 2, margin 10 and side
// margin 4 leaves 544.
double innerWidth(const PrintBlock& block)
{
    return block.width - 2 * (block.border + block.margin + block.sideMargin);
}

/// Content for the margin trim (a channel below 245), white once the page is black and white.
constexpr QRgb kWidthMark = 0xFFF0F0F0;

} // namespace

PrintDocumentView::PrintDocumentView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent has to fill the exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(0, 0);
}

// Replaces the content and resizes to the widest block and the summed heights. Both are rounded
// up, so that a fractional last row is not cut off.
void PrintDocumentView::setBlocks(QList<PrintBlock> blocks)
{
    m_blocks = std::move(blocks);
    double width = 0;
    double height = 0;
    for (const PrintBlock& block : m_blocks) {
        width = std::max(width, block.width);
        height += blockHeight(block);
    }
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    update();
}

QString PrintDocumentView::printFontFamily()
{
    // Looked up at the first call and kept for the life of the process, which is also why the
    // error is logged once. QFontDatabase needs the application object to exist by then.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString& wanted : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")})
            if (installed.contains(wanted))
                return wanted;
        logError(QStringLiteral("[Printing] neither DejaVu Sans nor Noto Sans is installed: receipts would print "
                                "in a font that may lack Ө, Ү and Ё"));
        return QString();
    }();
    return family;
}

QFont PrintDocumentView::printFont(const PrintTextStyle& style)
{
    QFont font(printFontFamily());
    // Whole pixels, at least 1, because Qt rejects a pixel size of 0: 12.4 becomes 12, and 0.3
    // becomes 1 instead of 0.
    font.setPixelSize(std::max(1, int(std::lround(style.px))));
    font.setWeight(QFont::Weight(std::clamp(style.weight, 100, 900)));
    font.setItalic(style.italic);
    // Without merging, a character the font lacks is not quietly taken from another font, which
    // agrees with what missingCharacters reports.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Complete in itself: a painter resolves the properties a font leaves unset from its
    // device's font, here the application's (letter spacing included), and the text would
    // then be drawn wider than the layout measured it, cut off at the right edge.
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

// Checks each text cell against the font of its own style. Texts are walked as UCS-4 code points,
// so a character stored as a surrogate pair is tested whole.
QString PrintDocumentView::missingCharacters(const QList<PrintBlock>& blocks)
{
    QString missing;
    for (const PrintBlock& block : blocks)
        for (const PrintRow& row : block.rows)
            for (const PrintCell& cell : row.cells) {
                if (cell.symbol)
                    continue;
                const QFontMetricsF metrics(printFont(cell.style));
                for (const uint code : cell.text.toUcs4())
                    if (!QChar::isSpace(code) && !metrics.inFontUcs4(code) &&
                        !missing.contains(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)))
                        missing += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            }
    return missing;
}

// The side margin narrows the rows through innerWidth but adds no height; only border and margin
// count above and below.
double PrintDocumentView::blockHeight(const PrintBlock& block)
{
    double height = 2 * (block.border + block.margin);
    const double width = innerWidth(block);
    for (const PrintRow& row : block.rows)
        height += rowHeight(row, width);
    return height;
}

const SymbolModules* PrintDocumentView::modulesOf(const PrintSymbol& symbol) const
{
    // The kind is part of the key because the same data gives different modules as a QR code and
    // as Code 128. A failed encoding is stored too, so it is not tried again on each repaint.
    const QString key = QString::number(int(symbol.kind)) + QLatin1Char(':') + symbol.data;
    auto found = m_symbols.find(key);
    if (found == m_symbols.end())
        found = m_symbols.insert(key, symbol.kind == PrintSymbolKind::qr ? qrModules(symbol.data)
                                                                         : code128Modules(symbol.data));
    // Points into the hash, so it holds only until the next insertion. The callers paint with it
    // before they ask for another symbol.
    return found->has_value() ? &**found : nullptr;
}

void PrintDocumentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    double top = 0;
    for (const PrintBlock& block : m_blocks) {
        const double height = blockHeight(block);
        if (QRectF(0, top, block.width, height).intersects(QRectF(event->rect())))
            paintBlock(painter, block, top);
        // Skipped blocks still move the position on, or the blocks below them would be drawn too
        // high.
        top += height;
    }
}

void PrintDocumentView::paintBlock(QPainter& painter, const PrintBlock& block, double top) const
{
    const double height = blockHeight(block);
    if (block.border > 0) {
        painter.save();
        // Keeps the border solid black at fractional positions instead of blending it into grey
        // edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const double b = block.border;
        const double left = block.sideMargin;
        const double right = block.width - block.sideMargin;
        painter.fillRect(QRectF(left, top, right - left, b), Qt::black);
        painter.fillRect(QRectF(left, top + height - b, right - left, b), Qt::black);
        painter.fillRect(QRectF(left, top, b, height), Qt::black);
        painter.fillRect(QRectF(right - b, top, b, height), Qt::black);
        painter.restore();
    }
    if (block.sideMargin > 0) {
        // One faint pixel in each top corner. The border starts inside the side margins, so
        // without these marks a trim to the content would cut the margins off and change the
        // label's scale.
        painter.fillRect(QRectF(0, top, 1, 1), QColor::fromRgba(kWidthMark));
        painter.fillRect(QRectF(block.width - 1, top, 1, 1), QColor::fromRgba(kWidthMark));
    }
    const double inset = block.border + block.margin + block.sideMargin;
    const double width = innerWidth(block);
    double y = top + block.border + block.margin;
    painter.setPen(Qt::black);
    for (const PrintRow& row : block.rows) {
        const double h = rowHeight(row, width);
        switch (row.kind) {
        case PrintRow::Kind::space:
            break;
        case PrintRow::Kind::rule: {
            const double dash = row.rule == PrintRule::a ? 3 : row.rule == PrintRule::b ? 2 : 6;
            const double thickness = row.rule == PrintRule::c ? 2 : 1;
            // Dashes are 4 px apart and the last is clipped to the width. With rule a in a width
            // of 15 they start at 0, 7 and 14, the third only 1 px long.
            for (double x = 0; x < width; x += dash + 4)
                painter.fillRect(QRectF(inset + x, y, std::min(dash, width - x), thickness), Qt::black);
            break;
        }
        case PrintRow::Kind::symbol:
            // A symbol that cannot be encoded is left blank but keeps its height, so the rows
            // below stay where they were measured.
            if (const SymbolModules* modules = modulesOf(row.symbol)) {
                const double left = inset + alignedLeft(row.align, width, row.symbol.width);
                paintSymbol(painter, *modules, QRectF(left, y, row.symbol.width, row.symbol.height),
                            block.finalPixelsPerPx);
            }
            break;
        case PrintRow::Kind::image: {
            const double w = std::min(double(row.image.width()), width);
            painter.drawImage(QRectF(inset + alignedLeft(row.align, width, w), y, w, h), row.image);
            break;
        }
        case PrintRow::Kind::cells: {
            const double rowLeft = inset + row.indent;
            const QList<CellLayout> cells = layoutCells(row, width - row.indent);
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const PrintCell& cell = row.cells[i];
                const CellLayout& layout = cells[i];
                // The row height already includes the padding on both sides, so centring uses it
                // whole: a cell of 20 in a row of 40 starts 10 down.
                const double cellTop = row.topAligned ? y + row.padding : y + (h - layout.height) / 2;
                if (cell.symbol) {
                    if (const SymbolModules* modules = modulesOf(*cell.symbol))
                        paintSymbol(painter, *modules, QRectF(rowLeft + layout.left, cellTop, layout.width, layout.height),
                                    block.finalPixelsPerPx);
                    continue;
                }
                const QFont font = printFont(cell.style);
                const QFontMetricsF metrics(font);
                painter.setFont(font);
                const double box = lineBox(cell.style);
                painter.save();
                painter.translate(rowLeft + layout.left, cellTop);
                painter.scale(layout.scale, layout.scale);
                // The painter is scaled, so alignment works in unscaled units: a cell of 150 at
                // scale 0.75 counts as 200, the text's own width.
                const double cellWidth = layout.width / layout.scale;
                for (qsizetype line = 0; line < layout.lines.size(); ++line) {
                    const QString& text = layout.lines[line];
                    const double x = alignedLeft(cell.align, cellWidth, metrics.horizontalAdvance(text));
                    // Centres the font's height in the line box. With a box of 24, a font height
                    // of 20 and an ascent of 16, the first baseline is at 18 and the second at 42.
                    const double baseline = line * box + (box - metrics.height()) / 2 + metrics.ascent();
                    painter.drawText(QPointF(x, baseline), text);
                }
                painter.restore();
            }
            break;
        }
        }
        y += h;
    }
}

} // namespace zarv
