#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QObject>

#include <functional>

namespace zarv::test {

/// An event filter that reports the reason of every focus taken by the views it watches.
class FocusReasonWatch : public QObject {
public:
    explicit FocusReasonWatch(std::function<void(Qt::FocusReason)> onFocus, QObject* parent = nullptr)
        : QObject(parent), m_onFocus(std::move(onFocus))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_onFocus(static_cast<QFocusEvent*>(event)->reason());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(Qt::FocusReason)> m_onFocus;
};

} // namespace zarv::test
