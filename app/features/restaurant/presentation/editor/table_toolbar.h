#pragma once

#include "foundation/records/sale/table_hive_model.h"

#include <QFrame>

#include <optional>
#include <QList>
#include <QPoint>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zarv::restaurant {

/// The floating tool panel of the floor-plan editor: shape, width, height and angle of the
/// selection, and its Edit and Delete actions. It keeps no state of its own: the editor
/// shows its values with `show…` and hears the choices through the callbacks. Every control
/// takes input only while tables are selected; the panel can always be dragged.
class TableToolbar : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(QPoint)> onMove{};
        std::function<void(bool)> onShapeChanged{};
        std::function<void(double)> onRotationChanged{};
        std::function<void(const QString&)> onWidthText{};
        std::function<void(const QString&)> onHeightText{};
        std::function<void()> onEdit{};
        std::function<void()> onDelete{};
    };

    /// The panel's fixed width.
    static constexpr int kWidth = 112;

    explicit TableToolbar(Callbacks callbacks, QWidget* parent = nullptr);

    /// Shows the editor's values: the selection (the controls' enabled state), the shape and
    /// angle last chosen, and the size texts.
    void showState(int selectedCount, bool isRectangle, double rotation, const QString& widthText, const QString& heightText);

    QToolButton* rectangleButton() const { return m_rectangle; }
    QToolButton* circleButton() const { return m_circle; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QComboBox* angleChoice() const { return m_angle; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Callbacks m_callbacks;
    QToolButton* m_rectangle;
    QToolButton* m_circle;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QComboBox* m_angle;
    QPushButton* m_edit;
    QPushButton* m_delete;
    std::optional<QPoint> m_grab;
    bool m_showing = false;
};

} // namespace zarv::restaurant
