/*
 * Makes a bare widget act like a button in a list: mouse and keyboard both end in the same
 * callback, and the focus alone decides what is painted.
 */
#include "kit/controls/option_row.h"

#include "kit/theme/theme_data.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zarv {

OptionRow::OptionRow(const QString& objectName, std::function<void()> onActivate, QWidget* parent)
    : QWidget(parent), m_onActivate(std::move(onActivate))
{
    setObjectName(objectName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps sending the mouse to the widget that was pressed, so the position check is what
    // lets the user cancel by sliding off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onActivate)
        m_onActivate();
    QWidget::mouseReleaseEvent(event);
}

void OptionRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_onActivate)
            m_onActivate();
        // Skipping the base class leaves the key accepted, so it does not travel on to the parent.
        return;
    // Moves along the tab order, so neighbouring rows must be adjacent there.
    case Qt::Key_Down: focusNextChild(); return;
    case Qt::Key_Up: focusPreviousChild(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void OptionRow::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(withOpacity(MaterialColors::grey, 0.1)));
}

void OptionRow::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void OptionRow::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace zarv
