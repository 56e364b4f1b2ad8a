/*
 * Holds one number between 0 and 1, moves it with a Qt animation and hands each value to the
 * caller's drawing function.
 */
#include "features/appointments/presentation/look_animation.h"

#include <QVariantAnimation>
#include <QWidget>

namespace zarv {

LookAnimation::LookAnimation(QWidget* target, std::chrono::milliseconds duration, std::function<void(double)> apply, bool on)
    : QObject(target), m_target(target), m_motion(new QVariantAnimation(this)), m_apply(std::move(apply)), m_on(on), m_value(on ? 1.0 : 0.0)
{
    m_motion->setDuration(int(duration.count()));
    m_motion->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) { draw(t.toDouble()); });
    draw(m_value);
}

void LookAnimation::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_motion->stop();
    const double end = on ? 1.0 : 0.0;
    if (!m_target->isVisible()) {
        draw(end);
        return;
    }
    // Starting from the drawn value keeps a reversal smooth: switched off at 0.4, the look runs
    // from 0.4 to 0 instead of jumping to 1 first.
    m_motion->setStartValue(m_value);
    m_motion->setEndValue(end);
    m_motion->start();
}

void LookAnimation::draw(double t)
{
    m_value = t;
    m_apply(t);
}

} // namespace zarv
