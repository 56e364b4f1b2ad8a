/*
 * Paints a fixed-size badge: the widget's paint event has a default CirclePainter draw the ring
 * and arc, then lays a close icon over the middle.
 */
#include "features/payments/presentation/circle_container.h"

#include "kit/basics/kit_icons.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zarv {

CircleContainer::CircleContainer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("circleContainer"));
    setFixedSize(kSize, kSize);
}

void CircleContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CirclePainter{}.paint(painter, kSize);
    const QPixmap cross = kitPixmap(KitIcon::close, kArcColour, kIconSize, devicePixelRatioF());
    // (140 − 84) / 2 = 28 pixels on each side centre the cross.
    const int offset = (kSize - kIconSize) / 2;
    painter.drawPixmap(QRect(offset, offset, kIconSize, kIconSize), cross);
}

void CirclePainter::paint(QPainter& painter, double side) const
{
    const QPointF centre(side / 2, side / 2);
    // The pen straddles the circle's line, so half a stroke stays free at each edge: (140 − 5) / 2
    // = 67.5.
    const double radius = (side - strokeWidth) / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(ring), strokeWidth));
    painter.drawEllipse(centre, radius, radius);

    QPen arcPen(QColor::fromRgba(arc), strokeWidth);
    arcPen.setCapStyle(Qt::RoundCap);
    painter.setPen(arcPen);
    const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Progress is a fraction: 0.25 sweeps 90 degrees, while the default of 100 is clamped to 1 and
    // covers the whole ring.
    const double sweep = std::clamp(progress, 0.0, 1.0) * 360.0;
    // Qt counts angles anticlockwise in sixteenths of a degree: a clockwise sweep from the top.
    painter.drawArc(square, 90 * 16, -int(sweep * 16));
    painter.restore();
}

} // namespace zarv
