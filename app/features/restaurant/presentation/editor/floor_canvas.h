#pragma once

#include "features/restaurant/domain/table_edit_model.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zarv::restaurant {

/// The editor's canvas: the grid, the tables (each drawn and hit through TableEditable), the
/// group outline and the lasso, viewed at a zoom of 0.5 to 2 (the wheel with Ctrl) and
/// panned with the middle button. A press on a table taps or drags it (a selected table's
/// handles resize it); a press on empty canvas taps or draws the lasso.
class FloorCanvas : public QWidget {
public:
    explicit FloorCanvas(TableEditModel& model, QWidget* parent = nullptr);

    /// Told after every change the canvas made to the model.
    std::function<void()> onChanged;

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    /// Canvas pixels (unzoomed) of a point of the widget.
    QPointF toCanvas(const QPointF& widgetPoint) const;
    QPointF toWidget(const QPointF& canvasPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TableHiveModelPtr tableAt(const QPointF& canvasPoint) const;
    void changed();

    enum class Press { none, table, empty, resize, pan };
    TableEditModel& m_model;
    double m_zoom = 1.0;
    QPointF m_pan;
    Press m_press = Press::none;
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_moved = false;
    TableHiveModelPtr m_pressed;
    TableHiveModelPtr m_hovered;
    ResizeHandleType m_handle = ResizeHandleType::right;
    ResizeFrame m_resizeStart;
    std::optional<ResizeFrame> m_resizing;
};

} // namespace zarv::restaurant
