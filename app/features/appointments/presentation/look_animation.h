#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QVariantAnimation;
class QWidget;

namespace zarv {

/// Eases a control between its two looks (off and on). `apply` draws the look for a share t
/// of the way, 0 being off and 1 on; it runs at once with the starting look, then on every
/// step of a change. A control that is not on screen takes its new look at once.
class LookAnimation : public QObject {
    Q_OBJECT
public:
    LookAnimation(QWidget* target, std::chrono::milliseconds duration, std::function<void(double)> apply, bool on = false);

    /// Turns towards `on` from wherever the look is now; a repeated call changes nothing.
    void setOn(bool on);
    bool isOn() const { return m_on; }
    /// The share of the way towards on that is drawn now.
    double value() const { return m_value; }

private:
    void draw(double t);

    QWidget* m_target;
    QVariantAnimation* m_motion;
    std::function<void(double)> m_apply;
    bool m_on;
    double m_value;
};

} // namespace zarv
