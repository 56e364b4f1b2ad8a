/*
 * Attaches to a window as a child object, puts entries on top of that window and reports its
 * resizes through `resized`; install returns the layer a window already has.
 */
#include "kit/overlay/overlay_layer.h"

#include <QEvent>

namespace zarv {

OverlayLayer::OverlayLayer(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("overlayLayer"));
    window->installEventFilter(this);
}

OverlayLayer* OverlayLayer::install(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* existing = window->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayLayer(window);
}

OverlayLayer* OverlayLayer::enclosing(QWidget* widget)
{
    OverlayLayer* outermost = nullptr;
    // The walk goes on to the topmost parent, so with layers on both a nested widget and its main
    // window, the main window's wins.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* layer = w->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
            outermost = layer;
    return outermost;
}

void OverlayLayer::add(QWidget* entry)
{
    entry->setParent(m_window);
    // Reparenting hides a widget, so it has to be shown again.
    entry->show();
    entry->raise();
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        Q_EMIT resized();
    return QObject::eventFilter(watched, event);
}

} // namespace zarv
