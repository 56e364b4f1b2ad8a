#pragma once

#include "kit/basics/kit_enums.h"

#include <QSizeF>

class QWidget;

namespace zarv {

/// The screen class of a window of `window` size: watch when both sides are under 300;
/// wider than high: desktop from a width of 1200 with an aspect ratio above 1.7, tablet
/// from a width of 800, else mobile; otherwise desktop from a width of 1024, tablet from
/// 600, else mobile.
ScreenState screenStateFor(const QSizeF& window);

/// The screen class of the window that holds `widget` (desktop for a widget without one).
ScreenState screenStateOf(const QWidget* widget);

} // namespace zarv
