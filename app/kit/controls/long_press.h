#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace zarv {

class ClockTimer;

/// Calls `onLongPress` once `target` has been held down with the mouse for as long as a
/// button's long press (QirDynamicButton::kLongPressMs, on the app clock); letting go earlier
/// cancels it. Lives as a child of `target`.
class LongPressWatcher : public QObject {
public:
    LongPressWatcher(QWidget* target, std::function<void()> onLongPress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClockTimer* m_timer;
};

} // namespace zarv
