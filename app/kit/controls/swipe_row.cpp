/*
 * Slides a row's content aside on a horizontal drag to uncover an action button at its right edge.
 * An event filter on the content and its descendants turns press, move and release into open() and
 * close(), which change m_open and let place() set the geometry. Scrolling an enclosing area,
 * disabling the swipe, tapping the open content or using the action also closes the row.
 */
#include "kit/controls/swipe_row.h"

#include "kit/basics/kit_icons.h"
#include "kit/theme/theme_settings.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

namespace zarv {

SwipeRow::SwipeRow(QWidget* content, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), m_content(content), m_onAction(std::move(onAction))
{
    setObjectName(QStringLiteral("swipe_row"));
    m_action = new QToolButton(this);
    m_action->setObjectName(QStringLiteral("swipe_row_action"));
    m_action->setIcon(kitIcon(KitIcon::trash, MaterialColors::white));
    m_action->setIconSize(QSize(24, 24));
    m_action->setAutoRaise(false);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; }")
                                .arg(QColor(MaterialColors::red).name()));
    m_action->hide();
    connect(m_action, &QToolButton::clicked, this, [this] {
        // Closes first, so the row is back in place when the callback runs.
        close();
        if (m_onAction)
            m_onAction();
    });
    m_content->setParent(this);
    m_content->installEventFilter(this);
    // Mouse events go to the child under the pointer, so the content's filter alone could miss
    // them. Only descendants present now are covered, so the content must be built before it is
    // handed over.
    for (QWidget* child : m_content->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_content->raise();
    setSizePolicy(m_content->sizePolicy());
}

void SwipeRow::setSwipeEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        close();
}

void SwipeRow::open()
{
    if (!m_enabled || m_open)
        return;
    m_open = true;
    place();
}

void SwipeRow::close()
{
    if (!m_open)
        return;
    m_open = false;
    place();
}

int SwipeRow::paneWidth() const
{
    return int(width() * kPaneShare);
}

void SwipeRow::place()
{
    const int pane = paneWidth();
    const int shift = m_open ? pane : 0;
    // The content keeps its full width and moves left: in a row 300 wide with a pane of 60 it
    // starts at -60 and uncovers the button at 240.
    m_content->setGeometry(-shift, 0, width(), height());
    m_action->setGeometry(width() - pane, 0, pane, height());
    m_action->setVisible(m_open);
}

QSize SwipeRow::sizeHint() const
{
    // The row has no layout, so this and the next three methods pass on the content's own
    // measures.
    return m_content->sizeHint();
}

QSize SwipeRow::minimumSizeHint() const
{
    return m_content->minimumSizeHint();
}

bool SwipeRow::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int SwipeRow::heightForWidth(int width) const
{
    return m_content->heightForWidth(width);
}

void SwipeRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void SwipeRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchScrolling();
}

void SwipeRow::watchScrolling()
{
    // Runs at every show, since the row may get its place in a scroll area only after
    // construction; once an area is found, this keeps the signals from being connected twice.
    if (m_scrollArea)
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            m_scrollArea = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &SwipeRow::close);
            connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &SwipeRow::close);
            return;
        }
    }
}

bool SwipeRow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Kept in the row's coordinates because the content moves during the drag. Press at
            // 200, move to 150: 50 to the left. Once a pane of 60 opens, the content's own x would
            // read 210, as if the pointer had gone back.
            m_pressAt = widget->mapTo(this, mouse->position().toPoint());
            m_dragged = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressAt)
            break;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = widget->mapTo(this, mouse->position().toPoint());
        const int toStart = m_pressAt->x() - at.x();
        if (toStart > kOpenDistance) {
            // Set even when open() does nothing, so the release of a long drag is not taken for a
            // tap.
            m_dragged = true;
            open();
        } else if (toStart < -kOpenDistance) {
            m_dragged = true;
            close();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool dragged = m_dragged;
        m_pressAt.reset();
        m_dragged = false;
        // Tested before m_open, or the release that ends an opening drag would close the row
        // again.
        if (dragged)
            return true; // the end of a drag is no tap
        if (m_open) {
            close(); // a tap on an open row only closes it
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace zarv
