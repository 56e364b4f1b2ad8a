/*
 * Computes where a floor-plan table lies, tests points against it and paints it. The constructor
 * fixes one frame, either the one from a running resize or the one derived from the record, and
 * body, hit tests and painting all start from it. The turn is applied in two places, handleCentre
 * for hits and paint for drawing, and these must agree or the handles would not react where they
 * are seen.
 */
#include "features/restaurant/presentation/editor/table_editable.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>

namespace zarv::restaurant {

// The record is held by reference, so it must outlive this object. A resize frame is used as it
// is, without the larger-side rule that frameOf applies to circular tables.
TableEditable::TableEditable(const TableHiveModel& table, double unitSize, bool isSelected, bool isDragging, bool isHovered,
                             std::optional<ResizeFrame> resizing)
    : m_table(table)
    , m_unitSize(unitSize)
    , m_selected(isSelected)
    , m_dragging(isDragging)
    , m_hovered(isHovered)
    , m_circular(table.shape == QLatin1String("circular"))
    , m_frame(resizing ? *resizing : frameOf(table, unitSize))
{
}

// With a unit of 40, a table at (2, 1) sized 3 by 2 gives position (70, 30) and size 120 by 80; if
// circular, 120 by 120. The position includes the 10 pixel margin, but the width and height are
// the body's alone.
ResizeFrame TableEditable::frameOf(const TableHiveModel& table, double u)
{
    double width = table.width.value_or(1.0) * u;
    double height = table.height.value_or(1.0) * u;
    if (table.shape == QLatin1String("circular"))
        width = height = std::max(width, height);
    return {QPointF(table.xPosition.value_or(0.0) * u - 10.0, table.yPosition.value_or(0.0) * u - 10.0), width, height};
}

// Adds the margin back, so the frame at (70, 30) has its body at (80, 40), which is the record's
// position times the unit.
QRectF TableEditable::body() const
{
    return QRectF(m_frame.position + QPointF(10, 10), QSizeF(m_frame.width, m_frame.height));
}

// The margin counts on both sides, hence 20: a 120 by 80 body at frame position (70, 30) is hit
// from x 70 to 210 and y 30 to 130.
bool TableEditable::contains(const QPointF& point) const
{
    return QRectF(m_frame.position, QSizeF(m_frame.width + 20, m_frame.height + 20)).contains(point);
}

QPointF TableEditable::handleCentre(ResizeHandleType handle) const
{
    const QRectF b = body();
    QPointF local;
    switch (handle) {
    case ResizeHandleType::top: local = QPointF(b.center().x(), b.top()); break;
    case ResizeHandleType::bottom: local = QPointF(b.center().x(), b.bottom()); break;
    case ResizeHandleType::left: local = QPointF(b.left(), b.center().y()); break;
    case ResizeHandleType::right: local = QPointF(b.right(), b.center().y()); break;
    }
    // The call added last acts on the point first: move the centre to the origin, turn, move back.
    // For a body at (80, 40) sized 120 by 80 the top handle is (140, 40); turned by 90 degrees
    // about (140, 80) it lands at (180, 80).
    QTransform turn;
    turn.translate(b.center().x(), b.center().y());
    turn.rotate(m_table.rotate.value_or(0.0));
    turn.translate(-b.center().x(), -b.center().y());
    return turn.map(local);
}

std::optional<ResizeHandleType> TableEditable::handleAt(const QPointF& point) const
{
    if (!m_selected)
        return std::nullopt;
    // The reach of 7 pixels exceeds the drawn radius of 5, which makes handles easier to catch.
    // Where handles of a small table overlap, the first in this order wins.
    for (ResizeHandleType handle : {ResizeHandleType::top, ResizeHandleType::bottom, ResizeHandleType::left, ResizeHandleType::right})
        if (QLineF(handleCentre(handle), point).length() <= 7.0)
            return handle;
    return std::nullopt;
}

void TableEditable::paint(QPainter& painter) const
{
    const QRectF b = body();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The same turn as in handleCentre. All that follows is drawn in unturned coordinates, so the
    // shadow offset turns with the table as well.
    painter.translate(b.center());
    painter.rotate(m_table.rotate.value_or(0.0));
    painter.translate(-b.center());

    QPainterPath shape;
    if (m_circular)
        shape.addEllipse(b);
    else
        shape.addRoundedRect(b, 6, 6);
    // Shadow: deeper while the table is dragged.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, m_dragging ? 71 : 36));
    painter.drawPath(shape.translated(0, m_dragging ? 8 : 2));
    QLinearGradient fill(b.topLeft(), b.bottomRight());
    fill.setColorAt(0, QColor::fromRgba(m_hovered ? 0xFF72AEF5 : 0xFF5E9BEA));
    fill.setColorAt(1, QColor::fromRgba(m_hovered ? 0xFF4A87D8 : 0xFF3A72C4));
    painter.setBrush(fill);
    painter.drawPath(shape);

    // The name, scaled down (never up) to fit inside the body less 4 pixels.
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const QRectF inner = b.adjusted(4, 4, -4, -4);
    const QFontMetricsF metrics(font);
    const double textWidth = std::max(1.0, metrics.horizontalAdvance(m_table.name));
    // A body of 120 by 80 leaves 112 by 72 inside; a name 224 pixels wide is then drawn at 0.5.
    // The lower bounds of 1 prevent a division by zero for an empty name.
    const double scale = std::min({1.0, inner.width() / textWidth, inner.height() / std::max(1.0, metrics.height())});
    // Skips names too small to read. It also covers bodies under 8 pixels, whose inner size is
    // negative and would give a negative, mirroring scale.
    if (scale > 0.05) {
        painter.save();
        painter.translate(b.center());
        painter.scale(scale, scale);
        painter.setFont(font);
        // Centred on the origin, which now lies at the body's centre. The name is drawn twice,
        // first dark and one unit lower, then white on top.
        const QRectF text(-textWidth / 2 - 2, -metrics.height() / 2, textWidth + 4, metrics.height());
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawText(text.translated(0, 1), Qt::AlignCenter, m_table.name);
        painter.setPen(Qt::white);
        painter.drawText(text, Qt::AlignCenter, m_table.name);
        painter.restore();
    }

    if (m_selected) {
        const QRectF ring = b.adjusted(-2, -2, 2, 2);
        painter.setBrush(Qt::NoBrush);
        // The wide translucent glow comes first, so the thin solid ring drawn on the same outline
        // stays visible above it.
        painter.setPen(QPen(QColor::fromRgba(0x400080FF), 6));
        if (m_circular)
            painter.drawEllipse(ring);
        else
            painter.drawRoundedRect(ring, 8, 8);
        painter.setPen(QPen(QColor::fromRgba(0xFF0080FF), 2));
        if (m_circular)
            painter.drawEllipse(ring);
        else
            painter.drawRoundedRect(ring, 8, 8);
        // These points must equal the unturned ones in handleCentre; change both together.
        const QPointF handles[] = {{b.center().x(), b.top()}, {b.center().x(), b.bottom()}, {b.left(), b.center().y()}, {b.right(), b.center().y()}};
        for (const QPointF& centre : handles) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 46));
            painter.drawEllipse(centre + QPointF(0, 1), 5, 5);
            painter.setBrush(Qt::white);
            painter.setPen(QPen(QColor::fromRgba(0xFF0080FF), 1.5));
            painter.drawEllipse(centre, 5, 5);
        }
    }
    // Undoes the turn, so whatever the caller paints next is not rotated.
    painter.restore();
}

} // namespace zarv::restaurant
