#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zarv::table_list {

/// The small pictures of the floor that the kit's icon set lacks, drawn in `colour` inside
/// `box`: a coin with the tugrik sign (time-charged tables), three stacked layers (no halls),
/// a table seen from the side (no tables), a clock face (booking) and a square on a circle
/// (moving a table).
enum class FloorGlyph { moneyCircle, layers, table, clock, moveTable };

void drawFloorGlyph(QPainter& painter, FloorGlyph glyph, const QRectF& box, const QColor& colour);

} // namespace zarv::table_list
