#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace zarv {

class ClockTimer;

/// A tooltip that shows once the pointer has rested on `target` for `delay` (on the process
/// clock), and hides when the pointer leaves. `textAt` gives the text for a point of the
/// target (its own coordinates); an empty text means none there, so one widget may explain
/// only a part of itself. Each move of the pointer starts the wait again (moves are seen
/// when the target tracks the mouse or takes hover events; otherwise only entering counts). The platform's own
/// tooltip of the target, with its fixed delay, is swallowed. Owned by `target`.
class RestingToolTip : public QObject {
    Q_OBJECT
public:
    using TextAt = std::function<QString(QPoint)>;

    RestingToolTip(QWidget* target, std::chrono::milliseconds delay, TextAt textAt);
    /// The same text over the whole target.
    RestingToolTip(QWidget* target, std::chrono::milliseconds delay, QString text);

    std::chrono::milliseconds delay() const { return m_delay; }
    /// Whether the tooltip shown now is this one's.
    bool isShowing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest(QPoint at);
    void show();
    void hide();

    QWidget* m_target;
    std::chrono::milliseconds m_delay;
    TextAt m_textAt;
    ClockTimer* m_wait;
    QPoint m_at;
    QString m_shown;
};

} // namespace zarv
