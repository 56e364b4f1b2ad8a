/*
 * Draws the floor plan and turns mouse input into edits of the shared TableEditModel. A press
 * picks one mode in m_press (pan, resize, table or empty), moves act by that mode, and the release
 * finishes it and returns to none. Mouse positions arrive in widget pixels and go through toCanvas
 * before they are compared with tables, while pan and drag distances stay in widget pixels. Edits
 * to tables or the selection end in changed(), which also tells the owner through onChanged;
 * hover, pan and zoom only repaint.
 */
#include "features/restaurant/presentation/editor/floor_canvas.h"

#include "features/restaurant/presentation/editor/table_editable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zarv::restaurant {

namespace {

/// A dashed line from `a` to `b`, starting with a dash.
void dashedLine(QPainter& painter, const QPointF& a, const QPointF& b, double dash, double gap)
{
    const double length = QLineF(a, b).length();
    if (length <= 0)
        return;
    const QPointF d = (b - a) / length;
    bool drawing = true;
    // After a drawn dash `s` advances by the gap and after a skipped turn by the dash; together
    // that is one full period, so dashes still start dash + gap apart. With dash 6, gap 3 and
    // length 20 the pieces are 0–6, 9–15 and 18–20, the last cut at the end. The sum of dash and
    // gap must be above 0, or the loop does not end.
    for (double s = 0; s < length; s += drawing ? gap : dash, drawing = !drawing) {
        const double piece = std::min(drawing ? dash : gap, length - s);
        if (drawing)
            painter.drawLine(a + d * s, a + d * (s + piece));
    }
}

void dashedRect(QPainter& painter, const QRectF& r, double dash, double gap)
{
    dashedLine(painter, r.topLeft(), r.topRight(), dash, gap);
    dashedLine(painter, r.topRight(), r.bottomRight(), dash, gap);
    dashedLine(painter, r.bottomRight(), r.bottomLeft(), dash, gap);
    dashedLine(painter, r.bottomLeft(), r.topLeft(), dash, gap);
}

} // namespace

FloorCanvas::FloorCanvas(TableEditModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("floorCanvas"));
    // Without tracking, moves arrive only while a button is down, and the hover and cursor
    // handling under Press::none would not run.
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

void FloorCanvas::setZoom(double zoom)
{
    // The pan is left alone, so the canvas origin keeps its place in the widget; wheelEvent
    // corrects the pan itself to zoom around the pointer.
    m_zoom = std::clamp(zoom, 0.5, 2.0);
    update();
}

QPointF FloorCanvas::toCanvas(const QPointF& p) const
{
    // Exact inverse of toWidget: with pan 20 and zoom 2, widget x 120 is canvas x 50, and 50 × 2 +
    // 20 is 120 again.
    return (p - m_pan) / m_zoom;
}

QPointF FloorCanvas::toWidget(const QPointF& p) const
{
    return p * m_zoom + m_pan;
}

void FloorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model.setCanvasSize(QSizeF(size()));
}

void FloorCanvas::changed()
{
    update();
    if (onChanged)
        onChanged();
}

TableHiveModelPtr FloorCanvas::tableAt(const QPointF& point) const
{
    const double u = m_model.unitSize();
    const QList<TableHiveModelPtr>& tables = m_model.tables();
    // Runs backwards because paintEvent draws in list order: where tables overlap, the last one is
    // on top and must be hit first.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        const TableEditable view(**it, u, false, false, false);
        if (view.body().contains(point))
            return *it;
    }
    return nullptr;
}

void FloorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFFE8E8EA));
    // Translate before scale gives the mapping of toWidget; in the other order the pan would be
    // scaled too, and clicks would miss what is drawn.
    painter.translate(m_pan);
    painter.scale(m_zoom, m_zoom);
    const double u = m_model.unitSize();
    painter.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    painter.setPen(QPen(QColor::fromRgba(0xFFE2E2E6), 1));
    for (int i = 0; i < 60; ++i)
        painter.drawLine(QPointF(i * u, 0), QPointF(i * u, height()));
    // The lower bound on the unit avoids a division by zero.
    const int rows = int(std::lround(height() / std::max(u, 0.0001)));
    for (int i = 0; i < rows; ++i)
        painter.drawLine(QPointF(0, i * u), QPointF(width(), i * u));

    for (const TableHiveModelPtr& table : m_model.tables()) {
        const bool selected = m_model.isSelected(table.get());
        // Only the table being resized gets the frame in progress; its record is not written until
        // the release.
        const std::optional<ResizeFrame> resizing = table == m_pressed && m_press == Press::resize ? m_resizing : std::nullopt;
        TableEditable(*table, u, selected, selected && m_model.isDraggingGroup(), table == m_hovered, resizing).paint(painter);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<QRectF> group = m_model.groupBoundingRect()) {
        painter.setPen(QPen(QColor::fromRgba(0xFF0080FF), 1.5));
        dashedRect(painter, *group, 6, 3);
        painter.setBrush(Qt::white);
        for (const QPointF& corner : {group->topLeft(), group->topRight(), group->bottomLeft(), group->bottomRight()})
            painter.drawRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)));
    }
    if (const std::optional<QRectF> lasso = m_model.lassoRect()) {
        painter.fillRect(*lasso, QColor::fromRgba(0x140080FF));
        painter.setPen(QPen(QColor::fromRgba(0xFF0080FF), 1));
        dashedRect(painter, *lasso, 5, 3);
    }
}

void FloorCanvas::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = m_lastAt = event->position();
    m_moved = false;
    if (event->button() == Qt::MiddleButton) {
        m_press = Press::pan;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = toCanvas(event->position());
    const double u = m_model.unitSize();
    const QList<TableHiveModelPtr>& tables = m_model.tables();
    // Handles of selected tables are tried before any table body, so a handle can be grabbed even
    // where another table lies over it.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        if (!m_model.isSelected(it->get()))
            continue;
        const TableEditable view(**it, u, true, false, false);
        if (const std::optional<ResizeHandleType> handle = view.handleAt(point)) {
            m_press = Press::resize;
            m_pressed = *it;
            m_handle = *handle;
            m_resizeStart = TableEditable::frameOf(**it, u);
            m_resizing = m_resizeStart;
            return;
        }
    }
    m_pressed = tableAt(point);
    m_press = m_pressed ? Press::table : Press::empty;
    if (m_press == Press::empty)
        m_model.lassoStart(point);
}

void FloorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF now = event->position();
    const QPointF step = now - m_lastAt;
    m_lastAt = now;
    // Once set, this stays set until the next press, so returning to the start does not turn a
    // drag into a tap. A shift of (2, 1) still counts as a tap, (2, 2) does not.
    if ((now - m_pressAt).manhattanLength() > 3)
        m_moved = true;
    switch (m_press) {
    case Press::none: {
        const QPointF point = toCanvas(now);
        const TableHiveModelPtr over = tableAt(point);
        if (over != m_hovered) {
            m_hovered = over;
            update();
        }
        std::optional<ResizeHandleType> handle;
        for (const TableHiveModelPtr& table : m_model.selected())
            if (!handle)
                handle = TableEditable(*table, m_model.unitSize(), true, false, false).handleAt(point);
        if (handle)
            setCursor(*handle == ResizeHandleType::left || *handle == ResizeHandleType::right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            setCursor(over ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    case Press::pan:
        // Not divided by the zoom, because the pan is applied after scaling.
        m_pan += step;
        update();
        return;
    // Each move works from the frame at the press and the whole distance since then, so nothing
    // adds up from one move to the next.
    case Press::resize:
        // The frame is in canvas pixels: the movement is divided by the zoom.
        m_resizing = resizedFrame(m_handle, m_pressed->shape == QLatin1String("circular"), m_resizeStart, now - m_pressAt, m_zoom,
                                  m_model.unitSize());
        update();
        return;
    case Press::table:
        if (!m_moved)
            return;
        // The first update passes the whole distance since the press, making up for the moves held
        // back by the threshold; later ones pass only their step. Pressed at x 100, moves to 102,
        // 105 and 109 give nothing, 5 and 4.
        if (!m_model.isDraggingGroup()) {
            m_model.dragStart(m_pressed);
            setCursor(Qt::ClosedHandCursor);
            m_model.dragUpdate(now - m_pressAt, m_zoom);
        } else {
            m_model.dragUpdate(step, m_zoom);
        }
        changed();
        return;
    case Press::empty:
        if (!m_moved)
            return;
        m_model.lassoUpdate(toCanvas(now));
        update();
        return;
    }
}

void FloorCanvas::mouseReleaseEvent(QMouseEvent*)
{
    const Press press = m_press;
    // Cleared before anything is finished, so a repaint or a callback from changed() no longer
    // sees a press in progress.
    m_press = Press::none;
    switch (press) {
    case Press::none:
    case Press::pan:
        return;
    case Press::resize:
        if (m_resizing)
            writeResize(*m_pressed, *m_resizing, m_pressed->shape == QLatin1String("circular"), m_model.unitSize());
        m_resizing.reset();
        break;
    case Press::table:
        if (m_model.isDraggingGroup())
            m_model.dragEnd();
        else if (!m_moved)
            m_model.tapTable(m_pressed);
        setCursor(Qt::OpenHandCursor);
        break;
    case Press::empty:
        // The lasso was started at the press, before it was known whether the pointer would move,
        // so a plain tap has to end it as well.
        if (!m_moved) {
            m_model.lassoEnd();
            m_model.tapEmpty();
        } else {
            m_model.lassoEnd();
        }
        break;
    }
    m_pressed.reset();
    changed();
}

void FloorCanvas::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_pan -= QPointF(event->angleDelta()) / 4.0;
        update();
        return;
    }
    const QPointF at = event->position();
    // Taken before the zoom changes: this canvas point is to stay under the pointer.
    const QPointF anchor = toCanvas(at);
    setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
    // Solves toWidget for the pan. From zoom 1 and pan 0 with the pointer at 100, zoom 1.1 gives
    // pan −10, and 100 × 1.1 − 10 is 100 again. It uses m_zoom as clamped by setZoom, so at a zoom
    // limit the view does not drift.
    m_pan = at - anchor * m_zoom;
    update();
}

void FloorCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No further move reaches the widget once the pointer is outside, so the highlight would
    // otherwise stay on.
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

} // namespace zarv::restaurant
