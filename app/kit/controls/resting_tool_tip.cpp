/*
 * Watches the target's events and shows a tooltip after the pointer has rested. Pointer events
 * feed rest(), which notes the point and restarts a single-shot timer; its timeout calls show(),
 * and leaving, pressing or hiding the target calls hide(). m_shown holds the text last put up and
 * is what tells this tooltip from others.
 */
#include "kit/controls/resting_tool_tip.h"

#include "utilities/clock.h"

#include <QEnterEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace zarv {

RestingToolTip::RestingToolTip(QWidget* target, std::chrono::milliseconds delay, TextAt textAt)
    : QObject(target), m_target(target), m_delay(delay), m_textAt(std::move(textAt)),
      m_wait(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    connect(m_wait, &ClockTimer::timeout, this, [this] { show(); });
    target->installEventFilter(this);
}

RestingToolTip::RestingToolTip(QWidget* target, std::chrono::milliseconds delay, QString text)
    : RestingToolTip(target, delay, [text = std::move(text)](QPoint) { return text; })
{
}

bool RestingToolTip::isShowing() const
{
    // QToolTip has one tip for the whole application, so visibility alone does not prove that it
    // is this one's.
    return !m_shown.isEmpty() && QToolTip::isVisible() && QToolTip::text() == m_shown;
}

bool RestingToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter: rest(static_cast<QEnterEvent*>(event)->position().toPoint()); break;
    case QEvent::MouseMove: rest(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
    case QEvent::HoverMove: rest(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide: hide(); break;
    case QEvent::ToolTip: return true;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void RestingToolTip::rest(QPoint at)
{
    const QString text = m_textAt(at);
    m_at = at;
    // Moving within an area of the same text leaves the tip up.
    if (isShowing() && text == m_shown)
        return;
    if (text.isEmpty()) {
        hide();
        return;
    }
    if (isShowing())
        hide();
    // With a delay of 500 ms, moves at 0 and 300 ms bring the tip at 800 ms.
    m_wait->start(m_delay);
}

void RestingToolTip::show()
{
    // Asked again because the text may have changed, or the target been hidden, during the wait.
    const QString text = m_textAt(m_at);
    if (text.isEmpty() || !m_target->isVisible())
        return;
    m_shown = text;
    QToolTip::showText(m_target->mapToGlobal(m_at), text, m_target);
}

void RestingToolTip::hide()
{
    m_wait->stop();
    // Checked before m_shown is cleared, since isShowing() depends on it; another widget's tip
    // stays up.
    if (isShowing())
        QToolTip::hideText();
    m_shown.clear();
}

} // namespace zarv
