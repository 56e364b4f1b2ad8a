/*
 * Paints one glyph with plain QPainter strokes, placing each figure by fractions of the side of
 * the largest square centred in the box, so a picture keeps its proportions at any size. Square,
 * stroke width and pen are worked out once, then the switch draws the chosen figure with them. The
 * painter's state is saved before and restored after, so the caller's pen, brush and font are
 * unchanged.
 */
#include "features/restaurant/presentation/floor_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zarv::table_list {

void drawFloorGlyph(QPainter& p, FloorGlyph glyph, const QRectF& box, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A box of 40 by 24 gives a side of 24, inset 8 at the left and right. The stroke is then 2;
    // below a side of 18 it stays at 1.5.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const double stroke = std::max(1.5, s / 12);
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case FloorGlyph::moneyCircle: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its outline, so insetting by half the stroke keeps the ring's outer edge
        // within the square.
        p.drawEllipse(r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        QFont f = p.font();
        f.setPixelSize(std::max(6, int(s * 0.6)));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("₮"));
        break;
    }
    case FloorGlyph::layers: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Counts down so the top layer is painted last and its fill covers the lines beneath; the
        // centres lie at 0.66, 0.48 and 0.30 of the side.
        for (int i = 2; i >= 0; --i) {
            const double y = r.top() + s * (0.3 + 0.18 * i);
            QPainterPath diamond;
            diamond.moveTo(r.left() + s * 0.1, y);
            diamond.lineTo(r.center().x(), y - s * 0.2);
            diamond.lineTo(r.right() - s * 0.1, y);
            diamond.lineTo(r.center().x(), y + s * 0.2);
            diamond.closeSubpath();
            if (i == 0)
                p.setBrush(colour);
            p.drawPath(diamond);
        }
        break;
    }
    case FloorGlyph::table: {
        p.setPen(pen);
        p.drawLine(QPointF(r.left() + s * 0.1, r.top() + s * 0.35), QPointF(r.right() - s * 0.1, r.top() + s * 0.35));
        p.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.35), QPointF(r.left() + s * 0.25, r.bottom() - s * 0.15));
        p.drawLine(QPointF(r.right() - s * 0.25, r.top() + s * 0.35), QPointF(r.right() - s * 0.25, r.bottom() - s * 0.15));
        break;
    }
    case FloorGlyph::clock: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(stroke, stroke, -stroke, -stroke));
        p.drawLine(r.center(), QPointF(r.center().x(), r.top() + s * 0.25));
        p.drawLine(r.center(), QPointF(r.center().x() + s * 0.2, r.center().y()));
        break;
    }
    case FloorGlyph::moveTable: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(stroke, stroke, -stroke, -stroke));
        p.setBrush(colour);
        p.drawRect(QRectF(r.center().x() - s * 0.18, r.center().y() - s * 0.18, s * 0.36, s * 0.36));
        break;
    }
    }
    p.restore();
}

} // namespace zarv::table_list
