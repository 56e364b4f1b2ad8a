#pragma once

#include <QPainterPath>
#include <QRectF>

namespace zarv {

/// The outline of `box` with corners rounded by `radius`; square corners for 0 or less.
inline QPainterPath roundedRectPath(const QRectF& box, double radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(box, radius, radius);
    else
        path.addRect(box);
    return path;
}

} // namespace zarv
