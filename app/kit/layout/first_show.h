#pragma once

#include <functional>

class QWidget;

namespace zarv {

/// Runs `then` once, from the event loop, after `widget` is first shown: the work of a screen
/// that waits for its first frame. Nothing runs when the widget is gone by then.
void afterFirstShow(QWidget* widget, std::function<void()> then);

} // namespace zarv
