/*
 * A label that passes a left-button release on to a stored callback, once the base label has
 * handled the event itself.
 */
#include "kit/controls/tap_label.h"

#include <QMouseEvent>

namespace zarv {

TapLabel::TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
}

} // namespace zarv
