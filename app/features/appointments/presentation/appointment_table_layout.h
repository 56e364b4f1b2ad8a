#pragma once

#include "kit/basics/kit_icons.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>

#include <optional>

class QPainter;

namespace zarv {

/// The 14 columns of the appointment table, shared by the header, the rows and the nested
/// invoice tables so that their cells line up: columns 0 and 1 fixed 26 and 28, columns 2 to
/// 12 sharing the rest by their weights, column 13 fixed 108, inside a horizontal inset. The
/// dates (5, 6), the phone (7), the payment status pill (9) and the three amounts (10 to 12)
/// are never given less than they need to show whole; where the table has room, the titles
/// and the service status are whole too. In a narrower table the names, the service status
/// and the delivery give way and cut their texts with an ellipsis.
namespace AppointmentTableColumns {
inline constexpr int kCount = 14;
/// The table is never narrower (it scrolls sideways instead): the width of its card in a
/// window 1024 wide, so that the whole row, its amounts and action buttons included, is
/// seen there without a sideways scroll.
inline constexpr int kMinWidth = 960;
/// The least width of `column`: what a date, a phone number, its widest pill or an amount in
/// the millions needs (0 for the columns that share what is left).
int minimumWidth(int column);
/// The width `column` needs to show its title and, for the service status, every label
/// whole; a table with room for all of these gives each column at least that much, a
/// narrower one only its minimumWidth.
int roomyWidth(int column);
/// What the service status box takes beside its label: its border and padding on each
/// side, then the arrow and the gap before it.
inline constexpr int kStatusPadding = 7;
inline constexpr int kStatusArrow = 12;
inline constexpr int kStatusChrome = 2 * kStatusPadding + kStatusArrow + 4;
/// `label` as the status box shows it with `room` for its text: on one line when it fits,
/// else broken at its first blank, each line cut at its end with "…" when still too wide.
QString fittedStatusLabel(const QString& label, const QFontMetrics& metrics, int room);
inline constexpr int kInset = 12;
inline constexpr int kGap = 4;
/// The left edge and width of every column in a table of `width`.
QList<QRect> spans(int width, int top, int height);
/// Right for the amounts, centre for "№" and the actions, else left.
Qt::Alignment alignment(int column);
} // namespace AppointmentTableColumns

/// One line of text in a painted cell.
struct CellLine {
    QString text;
    QRgb colour = 0xFF1F2937;
    double pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    /// A small glyph before the text, in the text's colour.
    std::optional<KitIcon> icon{};
};

/// A rounded pill: an optional dot, then bold text.
struct CellPill {
    QString text;
    QRgb foreground = 0;
    QRgb background = 0;
    QRgb border = 0;
    std::optional<QRgb> dot{};
};

/// What a text cell of the table shows: one or two lines (each cut with an ellipsis), or a
/// pill; painted by the row, not built of widgets, so that a page of rows scrolls smoothly.
struct PaintedCell {
    QList<CellLine> lines{};
    std::optional<CellPill> pill{};
    Qt::Alignment alignment = Qt::AlignLeft;
    double opacity = 1.0;

    /// The texts shown, lines joined by "\n" (the pill's text for a pill).
    QString text() const;
};

/// The texts a cell `width` wide set in `font` (the row's) shows, lines joined by "\n": each
/// whole where it fits, else cut at its end with "…" (a pill's within its padding and dot).
QString shownText(const PaintedCell& cell, const QFont& font, int width);
/// Paints `cell` vertically centred in `rect`.
void paintCell(QPainter& painter, const QRect& rect, const PaintedCell& cell);
/// A colour with `alpha` in 0..1.
QColor withAlpha(QRgb colour, double alpha);

} // namespace zarv
