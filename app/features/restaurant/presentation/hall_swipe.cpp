/*
 * Filters the target's mouse events, keeps the point where the left button went down and, at the
 * next release, passes the step between both points to the callback unless it is zero.
 */
#include "features/restaurant/presentation/hall_swipe.h"

#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace zarv::restaurant {

HallSwipe::HallSwipe(QWidget* target, std::function<void(int)> onSwipe) : QObject(target), m_onSwipe(std::move(onSwipe))
{
    target->installEventFilter(this);
}

// From (200, 100) to (100, 130) the move is (-100, 30), which gives 1. Exactly 80 sideways still
// counts, while an equal move both ways gives 0.
int HallSwipe::stepOf(const QPointF& from, const QPointF& to)
{
    const QPointF moved = to - from;
    if (std::abs(moved.x()) < kDistance || std::abs(moved.x()) <= std::abs(moved.y()))
        return 0;
    return moved.x() < 0 ? 1 : -1;
}

bool HallSwipe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // Global coordinates keep the distance right even if the target itself moves between
            // press and release.
            m_pressAt = press->globalPosition();
            m_pressed = true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        const int step = stepOf(m_pressAt, static_cast<QMouseEvent*>(event)->globalPosition());
        if (step != 0 && m_onSwipe)
            m_onSwipe(step);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zarv::restaurant
