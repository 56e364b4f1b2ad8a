#include "kit/overlay/popup_bounds.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace zarv {

namespace {

/// The window a popup belongs to: the one of the widget that opened it, else the active one.
QWidget* ownerWindow(const QWidget* popup)
{
    if (QWidget* opener = popup->parentWidget()) {
        QWidget* window = opener->window();
        // A submenu's parent is its menu: the window is the one the first menu opened from.
        while (window && window->windowType() == Qt::Popup && window->parentWidget())
            window = window->parentWidget()->window();
        if (window && window->windowType() != Qt::Popup)
            return window;
    }
    QWidget* active = QApplication::activeWindow();
    return active && active != popup && active->windowType() != Qt::Popup ? active : nullptr;
}

} // namespace

void PopupBounds::install()
{
    static QPointer<PopupBounds> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new PopupBounds(app);
    app->installEventFilter(installed);
}

QRect PopupBounds::placedWithin(const QRect& popup, const QRect& bounds)
{
    QRect placed = popup;
    placed.moveLeft(std::max(bounds.left(), std::min(popup.left(), bounds.right() + 1 - popup.width())));
    placed.moveTop(std::max(bounds.top(), std::min(popup.top(), bounds.bottom() + 1 - popup.height())));
    return placed;
}

bool PopupBounds::eventFilter(QObject* watched, QEvent* event)
{
    // A popup is placed before it is shown; the show event comes before it is on screen.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* popup = static_cast<QWidget*>(watched);
    if (!popup->isWindow() || popup->windowType() != Qt::Popup)
        return false;
    const QWidget* window = ownerWindow(popup);
    if (!window || !window->isVisible())
        return false;
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect placed = placedWithin(popup->geometry(), bounds);
    if (placed.topLeft() != popup->geometry().topLeft())
        popup->move(placed.topLeft());
    return false;
}

} // namespace zarv
