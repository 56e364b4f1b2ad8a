/*
 * Builds the rows that print layouts are made of and answers questions about a finished block.
 * Each factory fills just the fields its kind of row uses and leaves the others at their defaults;
 * the block's searches then tell rows apart by that kind.
 */
#include "features/printing/domain/print_rows.h"

namespace zarv {

PrintRow PrintRow::text(const QString& text, const PrintTextStyle& style, PrintAlign align)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = text, .style = style, .align = align});
    return row;
}

PrintRow PrintRow::amount(const QString& label, const QString& value, const PrintTextStyle& labelStyle,
                          const PrintTextStyle& valueStyle)
{
    PrintRow row;
    // The label keeps its own width; the value fills the rest, which puts its right-aligned text
    // at the row's edge.
    row.cells.append(PrintCell{.text = label, .style = labelStyle, .flex = 0});
    row.cells.append(PrintCell{.text = value, .style = valueStyle, .align = PrintAlign::right});
    return row;
}

PrintRow PrintRow::space(double height)
{
    PrintRow row;
    row.kind = Kind::space;
    row.height = height;
    return row;
}

PrintRow PrintRow::ruled(PrintRule rule)
{
    PrintRow row;
    row.kind = Kind::rule;
    row.rule = rule;
    return row;
}

PrintRow PrintRow::ofSymbol(const PrintSymbol& symbol, PrintAlign align)
{
    PrintRow row;
    row.kind = Kind::symbol;
    row.symbol = symbol;
    row.align = align;
    return row;
}

PrintRow PrintRow::ofImage(const QImage& image, PrintAlign align)
{
    PrintRow row;
    row.kind = Kind::image;
    row.image = image;
    row.align = align;
    return row;
}

QString PrintRow::joinedText() const
{
    QStringList texts;
    for (const PrintCell& cell : cells)
        if (!cell.symbol)
            texts.append(cell.text);
    return texts.join(QStringLiteral(" | "));
}

int PrintBlock::find(const QString& part, int from) const
{
    // A negative start counts as 0; one past the end finds nothing.
    for (int i = std::max(0, from); i < rows.size(); ++i)
        if (rows[i].kind == PrintRow::Kind::cells && rows[i].joinedText().contains(part))
            return i;
    return -1;
}

double PrintBlock::trailingSpace() const
{
    double total = 0;
    // Stops at the first row from the end that is not a space; an empty block gives 0.
    for (qsizetype i = rows.size() - 1; i >= 0 && rows[i].kind == PrintRow::Kind::space; --i)
        total += rows[i].height;
    return total;
}

} // namespace zarv
