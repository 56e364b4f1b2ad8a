/*
 * Sorts window sizes into screen classes by thresholds that differ between wide and upright
 * windows, and applies the same rule to the window a widget sits in.
 */
#include "kit/layout/qir_responsive.h"

#include <QWidget>

namespace zarv {

ScreenState screenStateFor(const QSizeF& window)
{
    const double w = window.width();
    const double h = window.height();
    if (w < 300 && h < 300)
        return ScreenState::watch;
    // A square window takes the upright thresholds below. Among wide ones, 1200 by 700 has an
    // aspect of about 1.71 and is desktop, while 1200 by 800 has 1.5 and is tablet.
    if (w > h) {
        const double aspect = h > 0 ? w / h : 0;
        if (w >= 1200 && aspect > 1.7)
            return ScreenState::desktop;
        if (w >= 800)
            return ScreenState::tablet;
        return ScreenState::mobile;
    }
    if (w >= 1024)
        return ScreenState::desktop;
    if (w >= 600)
        return ScreenState::tablet;
    return ScreenState::mobile;
}

ScreenState screenStateOf(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    // A widget that is its own window, as one not yet placed in a parent is, counts as desktop
    // whatever its size.
    if (!window || window == widget || window->size().isEmpty())
        return ScreenState::desktop;
    return screenStateFor(QSizeF(window->size()));
}

} // namespace zarv
