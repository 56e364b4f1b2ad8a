#pragma once

#include <QWidget>

class QVariantAnimation;

namespace zarv {

/// Turns its child view about its centre, one full turn every cycle (2 s), for as long as it
/// lives. The child is drawn, not shown: it takes no input. The driver is created with the
/// control and released with it.
class RotatingIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 2000;

    /// Takes ownership of `child`.
    explicit RotatingIcon(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    /// The driver's value, 0 … 1 over one cycle.
    double turn() const;
    /// The current angle in radians: turn × 2 × 3.14159.
    double angle() const;
    bool isTurning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    QVariantAnimation* m_driver;
};

} // namespace zarv
