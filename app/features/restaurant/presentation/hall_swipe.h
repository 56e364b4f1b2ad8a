#pragma once

#include <QObject>
#include <QPointF>

#include <functional>

class QWidget;

namespace zarv::restaurant {

/// Turns a sideways swipe over `target` into a step to the next hall (+1, a swipe to the
/// left) or the previous one (−1). A swipe is a press and release at least 80 pixels apart
/// sideways and more sideways than up or down; the events still reach the target.
class HallSwipe : public QObject {
public:
    static constexpr double kDistance = 80.0;

    HallSwipe(QWidget* target, std::function<void(int step)> onSwipe);

    /// The step of a swipe from `from` to `to`, 0 for none.
    static int stepOf(const QPointF& from, const QPointF& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> m_onSwipe;
    QPointF m_pressAt;
    bool m_pressed = false;
};

} // namespace zarv::restaurant
