#pragma once

#include "features/restaurant/domain/table_edit_model.h"

#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace zarv::restaurant {

/// One table on the floor-plan canvas as it is drawn and hit: its frame (10 pixels larger
/// than its body on every side, so the handles fit), its body, the selection ring and the
/// four resize handles, all turned by the table's angle about the frame's centre. The
/// canvas draws and hit-tests every table through it; a resize in progress gives the frame
/// to draw in place of the record's.
class TableEditable {
public:
    TableEditable(const TableHiveModel& table, double unitSize, bool isSelected, bool isDragging, bool isHovered,
                  std::optional<ResizeFrame> resizing = std::nullopt);

    /// The frame from the record: position × u − 10, the body's size in pixels (a missing
    /// size is one unit; a circular table is as large as its larger side).
    static ResizeFrame frameOf(const TableHiveModel& table, double unitSize);

    const ResizeFrame& frame() const { return m_frame; }
    bool isCircular() const { return m_circular; }
    /// The body in canvas pixels, not turned.
    QRectF body() const;
    /// Whether `point` (canvas pixels) lies on the frame, ignoring the turn.
    bool contains(const QPointF& point) const;
    /// The handle under `point` of a selected table, with the turn applied.
    std::optional<ResizeHandleType> handleAt(const QPointF& point) const;

    void paint(QPainter& painter) const;

private:
    QPointF handleCentre(ResizeHandleType handle) const;

    const TableHiveModel& m_table;
    double m_unitSize;
    bool m_selected;
    bool m_dragging;
    bool m_hovered;
    bool m_circular;
    ResizeFrame m_frame;
};

} // namespace zarv::restaurant
