/*
 * Turns a mouse hold on a widget into a callback: a press starts a single-shot timer, a release
 * stops it, and the timeout runs the callback.
 */
#include "kit/controls/long_press.h"

#include "kit/controls/qir_dynamic_button.h"
#include "utilities/clock.h"

#include <QEvent>
#include <QWidget>

#include <chrono>

namespace zarv {

LongPressWatcher::LongPressWatcher(QWidget* target, std::function<void()> onLongPress)
    : QObject(target), m_timer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    connect(m_timer, &ClockTimer::timeout, this, std::move(onLongPress));
    target->installEventFilter(this);
}

bool LongPressWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_timer->start(std::chrono::milliseconds(QirDynamicButton::kLongPressMs));
    else if (event->type() == QEvent::MouseButtonRelease)
        m_timer->stop();
    // The base filter returns false, so the target still receives its own press and release.
    return QObject::eventFilter(watched, event);
}

} // namespace zarv
