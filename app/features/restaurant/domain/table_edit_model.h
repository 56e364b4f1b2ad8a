#pragma once

#include "features/restaurant/domain/restaurant_catalogue.h"
#include "foundation/records/sale/table_hive_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {
class RestaurantService;
}

namespace zarv::restaurant {

/// A rectangle in grid units.
struct UnitRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

/// A table's frame while it is resized: the frame's top-left corner in canvas pixels (the
/// body lies 10 pixels inside it) and the body's size in pixels.
struct ResizeFrame {
    QPointF position{};
    double width = 0.0;
    double height = 0.0;
};

/// The frame after the pointer moved `movement` screen pixels from where the resize began
/// (`start`) at `zoom`: at least one unit `u` large, stopped at the canvas's left and top
/// edges; a circular table stays round.
ResizeFrame resizedFrame(ResizeHandleType handle, bool circular, const ResizeFrame& start, const QPointF& movement, double zoom, double u);
/// Writes the end of a resize into the record, in units and unrounded.
void writeResize(TableHiveModel& table, const ResizeFrame& frame, bool circular, double u);

/// What a save of the floor plan ended with: the toast to show.
struct FloorSaveOutcome {
    bool ok = false;
    QString message{};
};

/// The editing model of the floor-plan editor, without widgets: the tables of the shown hall
/// (the shared records themselves, changed in place), the selection, the lasso, the group
/// drag with its clamp and snap, the slot search for new tables, the toolbar's shape, angle
/// and size, the queued deletions, and the save with its normalisation.
///
/// Geometry is in grid units; the canvas is 60 units wide, one unit being its width in pixels
/// divided by 60. Pixel inputs (lasso, drag) are canvas pixels. UI thread only.
class TableEditModel {
public:
    static constexpr int kMaxTables = 150;
    static constexpr double kLassoThreshold = 8.0;

    /// Sets the unit size and the canvas size in units from the canvas size in pixels.
    void setCanvasSize(const QSizeF& pixels);
    double unitSize() const { return m_unitSize; }
    double canvasUnitsX() const { return m_canvasUnitsX; }
    double canvasUnitsY() const { return m_canvasUnitsY; }

    const QList<TableHiveModelPtr>& tables() const { return m_tables; }
    const QList<TableHiveModelPtr>& selected() const { return m_selected; }
    const QList<TableHiveModelPtr>& deleted() const { return m_deleted; }
    /// Shows `tables` (the hall's) and empties the selection; queued deletions stay.
    void setTables(QList<TableHiveModelPtr> tables);
    bool isSelected(const TableHiveModel* table) const;

    /// Adds the table to the selection or takes it out; with one table left selected the
    /// size texts show its whole units.
    void tapTable(const TableHiveModelPtr& table);
    void tapEmpty() { m_selected.clear(); }

    void lassoStart(const QPointF& point);
    void lassoUpdate(const QPointF& point);
    /// Adds every table the lasso overlaps (touching edges do not count) to the selection.
    void lassoEnd();
    bool isLassoActive() const { return m_lassoActive; }
    std::optional<QRectF> lassoRect() const;

    /// The drag of a table that is not selected drags it alone.
    void dragStart(const TableHiveModelPtr& table);
    /// Moves the selection by `deltaPixels` at `zoom`, kept inside the canvas.
    void dragUpdate(const QPointF& deltaPixels, double zoom);
    /// Puts the group's top-left corner on whole units.
    void dragEnd();
    bool isDraggingGroup() const { return m_draggingGroup; }

    std::optional<UnitRect> groupUnitBounds() const;
    QPointF clampGroupDelta(const QPointF& delta) const;
    /// The selection's bounds in pixels widened by 6 on each side, for two or more tables.
    std::optional<QRectF> groupBoundingRect() const;

    /// The top-left corner of the first free 3 × 3 slot, or none.
    std::optional<QPointF> findEmpty() const;
    /// Places `records` in free slots of the hall `hallId`; the error toast that stopped the
    /// batch, or "" when every record was placed.
    QString addTables(const QList<TableHiveModel>& records, const QString& hallId);
    /// The edit dialog's records replace the selected tables.
    void replaceSelected(const QList<TableHiveModel>& records);
    /// Queues the selected tables for deletion at the next save.
    void deleteSelected();

    bool isRectangle() const { return m_isRectangle; }
    double rotation() const { return m_rotation; }
    void setShape(bool rectangle);
    void setRotation(double degrees);
    QString widthText() const { return m_widthText; }
    QString heightText() const { return m_heightText; }
    /// A typed width or height: a number is given to every selected table, anything else
    /// changes nothing.
    void applyWidthText(const QString& text);
    void applyHeightText(const QString& text);

    /// Clamps every table's size to [1, canvas] and its position inside the canvas.
    void normalise();
    bool isSaving() const { return m_saving; }
    /// Normalises, sends the queued deletions and then the tables of the service's current
    /// hall, and shows the hall's tables as the service holds them now, so that a table
    /// created by this save is updated, not created again, by the next one. A table the
    /// back-office refused stays on the canvas as edited, for the next save.
    QCoro::Task<FloorSaveOutcome> save(RestaurantService& service);

private:
    QList<TableHiveModelPtr> m_tables;
    QList<TableHiveModelPtr> m_selected;
    QList<TableHiveModelPtr> m_deleted;
    double m_unitSize = 1.0;
    double m_canvasUnitsX = 60.0;
    double m_canvasUnitsY = 60.0;
    std::optional<QPointF> m_lassoStart;
    std::optional<QPointF> m_lassoEnd;
    bool m_lassoActive = false;
    bool m_lassoStarted = false;
    bool m_draggingGroup = false;
    bool m_isRectangle = true;
    double m_rotation = 0.0;
    QString m_widthText = QStringLiteral("3.0");
    QString m_heightText = QStringLiteral("3.0");
    bool m_saving = false;
};

} // namespace zarv::restaurant
