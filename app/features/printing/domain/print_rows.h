#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace zarv {

// The row model of a printed document. A layout builds its document as blocks of rows (what
// each row says, how it is aligned and styled); PrintDocumentView draws them. Rules about
// what a document shows are tested on this model, without pixels.

enum class PrintAlign { left, centre, right };

struct PrintTextStyle {
    /// Font size in pixels (fractions kept; drawn at the nearest whole pixel size).
    double px = 23;
    int weight = 400;
    bool italic = false;
    /// Line height as a multiple of the font size.
    double lineHeight = 1.15;
    bool operator==(const PrintTextStyle&) const = default;
};

enum class PrintSymbolKind { qr, code128 };

/// A QR code or Code 128 barcode of `data` in a box of `width` × `height` pixels.
struct PrintSymbol {
    PrintSymbolKind kind = PrintSymbolKind::code128;
    QString data{};
    double width = 0;
    double height = 0;
    bool operator==(const PrintSymbol&) const = default;
};

/// One cell of a row: a text, or a symbol in its own box.
struct PrintCell {
    QString text{};
    PrintTextStyle style{};
    PrintAlign align = PrintAlign::left;
    /// The cell's share of the width that cells of their own width leave; 0: the cell is as
    /// wide as its text (or symbol), at most the row.
    double flex = 1;
    /// At most this many lines, the last cut with an ellipsis; 0: as many as the text needs.
    int maxLines = 0;
    /// One line, scaled down as a whole when wider than the cell.
    bool fitWidth = false;
    std::optional<PrintSymbol> symbol{};
    /// Space after the cell, before the next one.
    double trailingGap = 0;
};

enum class PrintRule {
    /// 1 px thick, dashes 3 px long, gaps 4 px.
    a,
    /// 1 px thick, dashes 2 px long, gaps 4 px.
    b,
    /// 2 px thick, dashes 6 px long, gaps 4 px.
    c,
};

struct PrintRow {
    enum class Kind { cells, rule, space, symbol, image };

    Kind kind = Kind::cells;
    QList<PrintCell> cells{};
    PrintRule rule = PrintRule::a;
    /// The height of a space row.
    double height = 0;
    /// Left indent of a cells row.
    double indent = 0;
    /// Space above and below a cells row.
    double padding = 0;
    /// Cells start at the row's top instead of being centred in it.
    bool topAligned = false;
    /// Where a symbol or image sits across the row.
    PrintAlign align = PrintAlign::centre;
    PrintSymbol symbol{};
    QImage image{};

    /// A row of one text.
    static PrintRow text(const QString& text, const PrintTextStyle& style, PrintAlign align = PrintAlign::left);
    /// Label on the left, value right-aligned on the right.
    static PrintRow amount(const QString& label, const QString& value, const PrintTextStyle& labelStyle,
                           const PrintTextStyle& valueStyle);
    static PrintRow amount(const QString& label, const QString& value, const PrintTextStyle& style)
    {
        return amount(label, value, style, style);
    }
    static PrintRow space(double height);
    static PrintRow ruled(PrintRule rule);
    static PrintRow ofSymbol(const PrintSymbol& symbol, PrintAlign align = PrintAlign::centre);
    static PrintRow ofImage(const QImage& image, PrintAlign align = PrintAlign::centre);

    /// The texts of the cells joined by " | " (empty for other kinds).
    QString joinedText() const;
};

/// A box of rows: one receipt, report or label.
struct PrintBlock {
    double width = 576;
    /// A black border on all sides, drawn inside the width and the side margin.
    double border = 0;
    /// Space inside the border on all sides.
    double margin = 0;
    /// Blank space at the left and the right inside the margin, kept on paper. A block with
    /// one marks its whole width for the print path's margin trim (a near-white dot at each
    /// top corner, white on the black-and-white page), so that the picture is printed dot
    /// for dot and the texts at its edges keep their distance from the paper's edges.
    double sideMargin = 0;
    /// Final printed pixels per layout pixel: symbols are drawn on that grid.
    double finalPixelsPerPx = 1.0;
    QList<PrintRow> rows{};

    /// Index of the first cells row whose joined text contains `part`, or -1.
    int find(const QString& part, int from = 0) const;
    bool contains(const QString& part) const { return find(part) >= 0; }
    /// The space rows' heights that follow the last other row.
    double trailingSpace() const;
};

} // namespace zarv
