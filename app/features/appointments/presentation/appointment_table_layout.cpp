/*
 * Divides the table's width into columns and paints the contents of a cell. spans() picks one of
 * two sets of least widths, measured from real fonts, has shareColumns spread the room, and rounds
 * the result to pixel rectangles that header, rows and nested tables each compute for themselves.
 * paintCell and shownText go through the same font and width helpers, so the text reported is cut
 * like the text drawn. The measured widths are kept in static locals from the first call on, so
 * the QGuiApplication and its font must be set up by then.
 */
#include "features/appointments/presentation/appointment_table_layout.h"

#include "features/appointments/presentation/appointment_status_helpers.h"
#include "features/appointments/presentation/appointment_table_header.h"
#include "kit/basics/kit_text.h"
#include "kit/layout/kit_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace zarv {

namespace AppointmentTableColumns {

namespace {
// Fixed widths where above 0, else the weight of the shared space.
constexpr std::array<int, kCount> kFixed{26, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 108};
// A column has either a fixed width or a weight, with 0 in the other array. The weights count
// relative to each other: they sum to 5.99, so column 2 with 1.05 holds a little over a sixth of
// them.
constexpr std::array<double, kCount> kWeight{0, 0, 1.05, 0.6, 0.65, 0.48, 0.48, 0.4, 0.48, 0.4, 0.45, 0.5, 0.5, 0};
} // namespace

int minimumWidth(int column)
{
    // Built once, on the first call; a later change of the application font is not picked up.
    static const std::array<int, kCount> minimums = [] {
        std::array<int, kCount> m{};
        // The pill: its bold 11 px text, 12 of padding and the dot's 9 (paintCell).
        QFont pill = QGuiApplication::font();
        pill.setPixelSize(11);
        pill.setWeight(QFont::Bold);
        const QFontMetrics pillMetrics(pill);
        // The widest of these labels decides. The 12 and 9 must match pillTextWidth and paintCell,
        // else a pill given its least width would lose letters; a label 60 wide asks for 60 + 12 +
        // 9 + 2 = 83.
        for (const char* label : {"Төлөөгүй", "Төлсөн", "Хэсэгчлэн", "Цуцлагдсан", "Баталгаажсан"})
            m[9] = std::max(m[9], pillMetrics.horizontalAdvance(QString::fromUtf8(label)) + 12 + 9 + 2);
        // An amount in the millions, as the amount cells draw it (11.5 px, rounded).
        QFont amount = QGuiApplication::font();
        amount.setPixelSize(12);
        const int amountWidth = QFontMetrics(amount).horizontalAdvance(QStringLiteral("0,000,000.00₮")) + 2;
        m[10] = m[11] = m[12] = amountWidth;
        // A date as the date cells draw it (12 px, semi-bold) and a phone number (12 px).
        QFont date = QGuiApplication::font();
        date.setPixelSize(12);
        date.setWeight(QFont::DemiBold);
        m[5] = m[6] = QFontMetrics(date).horizontalAdvance(QStringLiteral("2025-12-31")) + 2;
        QFont phone = QGuiApplication::font();
        phone.setPixelSize(12);
        m[7] = QFontMetrics(phone).horizontalAdvance(QStringLiteral("99119911")) + 2;
        return m;
    }();
    // Columns not filled in above stay 0, the fixed ones among them; a number out of range gives 0
    // as well.
    return column >= 0 && column < kCount ? minimums[column] : 0;
}

int roomyWidth(int column)
{
    static const std::array<int, kCount> widths = [] {
        std::array<int, kCount> m{};
        // The titles as the header draws them: a bold 12 px line, a second one of 10.5 px.
        QFont first = QGuiApplication::font();
        first.setPixelSize(12);
        first.setWeight(QFont::Bold);
        QFont second = QGuiApplication::font();
        second.setPixelSize(qRound(10.5));
        for (int i = 0; i < kCount; ++i) {
            const QStringList lines = AppointmentTableHeader::title(i).split(QLatin1Char('\n'));
            // Each column starts from its widest title line; the later steps can raise this but
            // not lower it.
            m[i] = QFontMetrics(first).horizontalAdvance(lines.first()) + 2;
            if (lines.size() > 1)
                m[i] = std::max(m[i], QFontMetrics(second).horizontalAdvance(lines[1]) + 2);
        }
        // Every service status on its two lines at most, in the box's bold 11 px.
        QFont status = QGuiApplication::font();
        status.setPixelSize(11);
        status.setWeight(QFont::Bold);
        const QFontMetrics statusMetrics(status);
        for (const AppointmentServiceStatus& each : appointmentServiceStatuses()) {
            // Measures the label as fittedStatusLabel breaks it, at the first blank: parts of 40
            // and 55 count as 55, and with kStatusChrome (30) and 2 more the column needs 87.
            const qsizetype blank = each.label.indexOf(QLatin1Char(' '));
            const int text = blank > 0 ? std::max(statusMetrics.horizontalAdvance(each.label.left(blank)),
                                                  statusMetrics.horizontalAdvance(each.label.mid(blank + 1)))
                                       : statusMetrics.horizontalAdvance(each.label);
            m[4] = std::max(m[4], text + kStatusChrome + 2);
        }
        // Keeps the roomy width at or above the least one, so the roomy set in spans() cannot give
        // a column a lower floor than the narrow set.
        for (int i = 0; i < kCount; ++i)
            m[i] = std::max(m[i], minimumWidth(i));
        return m;
    }();
    return column >= 0 && column < kCount ? widths[column] : 0;
}

// The blank at the break is dropped and later ones stay: "ab cd ef" becomes "ab" over "cd ef". A
// label without a blank, or with one at its very start, remains a single line and is cut if need
// be.
QString fittedStatusLabel(const QString& label, const QFontMetrics& metrics, int room)
{
    QStringList lines{label};
    const qsizetype blank = label.indexOf(QLatin1Char(' '));
    if (blank > 0 && metrics.horizontalAdvance(label) > room)
        lines = QStringList{label.left(blank), label.mid(blank + 1)};
    for (QString& line : lines)
        line = elidedToWidth(metrics, line, room);
    return lines.join(QLatin1Char('\n'));
}

QList<QRect> spans(int width, int top, int height)
{
    // What the columns can use after both insets and the 13 gaps: width - 24 - 52, so 884 of 960,
    // of which the fixed columns take 162.
    const double room = width - 2 * kInset - kGap * (kCount - 1);
    double roomy = 0;
    // Sums what whole titles and labels would need. The comparison below has the same outcome for
    // the whole table, so the least widths of the shared columns switch together.
    for (int i = 0; i < kCount; ++i)
        roomy += kFixed[i] > 0 ? kFixed[i] : roomyWidth(i);
    QList<SharedColumn> columns;
    for (int i = 0; i < kCount; ++i)
        columns.append({double(kFixed[i]), kWeight[i], double(roomy <= room ? roomyWidth(i) : minimumWidth(i))});
    const QList<double> widths = shareColumns(columns, room);
    QList<QRect> result;
    double x = kInset;
    for (int i = 0; i < kCount; ++i) {
        const double w = widths[i];
        // Both edges are rounded from the running position, so rounding errors do not add up: x =
        // 12.4 and w = 50.3 give the edges 12 and 63, a width of 51, and the next column starts at
        // 66.7, rounded to 67.
        result.append(QRect(qRound(x), top, qRound(x + w) - qRound(x), height));
        x += w + kGap;
    }
    return result;
}

// Gives the horizontal flag alone; paintCell adds the vertical centring.
Qt::Alignment alignment(int column)
{
    if (column == 1 || column == 13)
        return Qt::AlignHCenter;
    if (column >= 10 && column <= 12)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace AppointmentTableColumns

// The full text, before any cut. A pill takes precedence over lines, as it does in shownText and
// paintCell.
QString PaintedCell::text() const
{
    if (pill)
        return pill->text;
    QStringList texts;
    for (const CellLine& line : lines)
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

// Replaces the colour's own alpha instead of multiplying it.
QColor withAlpha(QRgb colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    return c;
}

namespace {

QFont pillFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

/// The room a pill's text has in a cell `width` wide: its whole advance, or what the pill's
/// padding and dot leave of the cell.
int pillTextWidth(const CellPill& pill, const QFontMetrics& metrics, int width)
{
    // With a dot, a cell of 80 leaves 80 - 12 - 9 = 59: a text of 70 is held to 59, one of 40
    // keeps its 40. The lower bound of 0 covers cells narrower than the padding.
    return std::min(metrics.horizontalAdvance(pill.text), std::max(0, width - 12 - (pill.dot ? 9 : 0)));
}

QFont lineFont(QFont font, const CellLine& line)
{
    // QFont takes whole pixel sizes, so 10.5 becomes 11 and 11.5 becomes 12.
    font.setPixelSize(qRound(line.pixelSize));
    font.setWeight(line.weight);
    return font;
}

/// The width a line's glyph takes before its text (0 without one).
int lineIconSpace(const CellLine& line, const QFontMetrics& metrics)
{
    return line.icon ? metrics.height() - 2 + 4 : 0;
}

} // namespace

QString shownText(const PaintedCell& cell, const QFont& font, int width)
{
    if (cell.pill) {
        const QFontMetrics metrics(pillFont(font));
        return elidedToWidth(metrics, cell.pill->text, pillTextWidth(*cell.pill, metrics, width));
    }
    QStringList texts;
    for (const CellLine& line : cell.lines) {
        const QFontMetrics metrics(lineFont(font, line));
        texts.append(elidedToWidth(metrics, line.text, width - lineIconSpace(line, metrics)));
    }
    return texts.join(QLatin1Char('\n'));
}

void paintCell(QPainter& painter, const QRect& rect, const PaintedCell& cell)
{
    // Both ways out of this function restore the painter, so opacity, font, pen and brush do not
    // leak into the next cell.
    painter.save();
    painter.setOpacity(cell.opacity);
    if (cell.pill) {
        const QFont font = pillFont(painter.font());
        const QFontMetrics metrics(font);
        const int dotSpace = cell.pill->dot ? 9 : 0;
        const int textWidth = pillTextWidth(*cell.pill, metrics, rect.width());
        const int w = textWidth + 12 + dotSpace;
        const int h = 22;
        int x = rect.left();
        if (cell.alignment & Qt::AlignRight)
            x = rect.right() - w;
        else if (cell.alignment & Qt::AlignHCenter)
            x = rect.center().x() - w / 2;
        // Shifted by half a pixel and one smaller, so that the border, 1 wide, falls on whole
        // pixels instead of smearing over two.
        const QRectF pill(x + 0.5, rect.center().y() - h / 2.0 + 0.5, w - 1, h - 1);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(cell.pill->border), 1));
        painter.setBrush(QColor::fromRgba(cell.pill->background));
        painter.drawRoundedRect(pill, 6, 6);
        int textLeft = x + 6;
        if (cell.pill->dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(*cell.pill->dot));
            // The dot spans x + 6 to x + 12 and the text starts at x + 6 + 9 = x + 15, which
            // leaves 3 between them.
            painter.drawEllipse(QPointF(x + 9, pill.center().y()), 3, 3);
            textLeft += dotSpace;
        }
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(cell.pill->foreground));
        painter.drawText(QRect(textLeft, qRound(pill.top()), textWidth, h), Qt::AlignVCenter | Qt::AlignLeft,
                         elidedToWidth(metrics, cell.pill->text, textWidth));
        painter.restore();
        return;
    }
    QList<QFont> fonts;
    int total = 0;
    for (const CellLine& line : cell.lines) {
        // A first pass gathers the fonts and the total height, since the starting y for centring
        // depends on the whole block. A cell without lines draws nothing.
        fonts.append(lineFont(painter.font(), line));
        total += QFontMetrics(fonts.last()).height();
    }
    int y = rect.center().y() - total / 2;
    for (int i = 0; i < cell.lines.size(); ++i) {
        const QFontMetrics metrics(fonts[i]);
        painter.setFont(fonts[i]);
        painter.setPen(QColor::fromRgba(cell.lines[i].colour));
        QRect lineRect(rect.left(), y, rect.width(), metrics.height());
        if (cell.lines[i].icon) {
            const int side = metrics.height() - 2;
            painter.drawPixmap(QRect(lineRect.left(), y + 1, side, side),
                               kitPixmap(*cell.lines[i].icon, cell.lines[i].colour, side, painter.device()->devicePixelRatioF()));
            // Narrows the rectangle as well as moving it, so the text is cut to the same width
            // that shownText computes.
            lineRect.setLeft(lineRect.left() + lineIconSpace(cell.lines[i], metrics));
        }
        painter.drawText(lineRect, Qt::AlignVCenter | cell.alignment,
                         elidedToWidth(metrics, cell.lines[i].text, lineRect.width()));
        y += metrics.height();
    }
    painter.restore();
}

} // namespace zarv
