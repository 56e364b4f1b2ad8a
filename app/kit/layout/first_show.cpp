#include "kit/layout/first_show.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace zarv {

namespace {

/// Watches its widget for the first show, then queues the work and goes.
class FirstShowWatch final : public QObject {
public:
    FirstShowWatch(QWidget* widget, std::function<void()> then) : QObject(widget), m_widget(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show) {
            m_widget->removeEventFilter(this);
            // The timer belongs to the widget: it never fires once the widget is gone.
            QTimer::singleShot(0, m_widget, std::move(m_then));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_then;
};

} // namespace

void afterFirstShow(QWidget* widget, std::function<void()> then)
{
    if (widget && then)
        new FirstShowWatch(widget, std::move(then));
}

} // namespace zarv
