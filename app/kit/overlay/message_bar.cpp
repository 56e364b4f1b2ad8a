/*
 * Shows short messages one at a time in a strip at the bottom of a window. MessageBar::show finds
 * the window for the given widget, then that window's MessageBarQueue, made on first need, and
 * adds the message. The queue shows its oldest message and starts a timer, whose timeout removes
 * the bar and brings up the next. The queue is a child of the window, so waiting messages go when
 * the window does. The two query functions create no queue.
 */
#include "kit/overlay/message_bar.h"

#include "kit/overlay/overlay_layer.h"
#include "utilities/clock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <deque>

namespace zarv {

namespace {

constexpr int kHeight = 48;
constexpr int kMargin = 0;

/// The bar of one window and the messages waiting behind it; a child of the window.
class MessageBarQueue : public QObject {
public:
    explicit MessageBarQueue(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("messageBarQueue"));
        if (OverlayLayer* layer = OverlayLayer::enclosing(window))
            connect(layer, &OverlayLayer::resized, this, [this] { place(); });
    }

    static MessageBarQueue* of(QWidget* window, bool create)
    {
        if (!window)
            return nullptr;
        // The lookup goes by object name among direct children, so this name must stay equal to
        // the one set in the constructor.
        if (auto* queue = window->findChild<MessageBarQueue*>(QStringLiteral("messageBarQueue"), Qt::FindDirectChildrenOnly))
            return queue;
        return create ? new MessageBarQueue(window) : nullptr;
    }

    void add(const QString& message, std::chrono::milliseconds duration)
    {
        m_waiting.push_back({message, duration});
        if (!m_bar)
            showNext();
    }

    QString shown() const { return m_bar ? m_text->text() : QString(); }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

private:
    struct Pending {
        QString message;
        std::chrono::milliseconds duration;
    };

    void showNext()
    {
        if (m_waiting.empty() || !m_window)
            return;
        const Pending next = m_waiting.front();
        m_waiting.pop_front();
        auto* bar = new QFrame(m_window);
        bar->setObjectName(QStringLiteral("messageBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("QFrame#messageBar { background: #323232; }"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(24, 0, 24, 0);
        m_text = new QLabel(next.message, bar);
        m_text->setObjectName(QStringLiteral("messageBarText"));
        m_text->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 14px;"));
        row->addWidget(m_text, 1);
        m_bar = bar;
        if (OverlayLayer* layer = OverlayLayer::enclosing(m_window))
            layer->add(bar);
        // Placed after the layer has taken the bar, because reparenting a widget can move it to
        // (0, 0).
        place();
        bar->show();
        bar->raise();
        ClockTimer* expiry = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, bar);
        connect(expiry, &ClockTimer::timeout, this, [this, bar] {
            bar->hide();
            bar->deleteLater();
            // Cleared by hand, because deleteLater leaves the bar in existence for now. If nothing
            // waits, showNext returns early, and a pointer still set would keep add() from showing
            // a message that comes before the deletion.
            m_bar = nullptr;
            showNext();
        });
        // The time runs from showing, not from queueing: a 4000 ms message added 500 ms into a
        // 2000 ms one comes up at 2000 ms and leaves at 6000 ms.
        expiry->start(next.duration);
    }

    void place()
    {
        if (!m_bar || !m_window)
            return;
        // In a window of 1024 by 768 the bar gets y = 768 - 48 - 0 = 720 and the full width of
        // 1024.
        m_bar->setGeometry(kMargin, m_window->height() - kHeight - kMargin, m_window->width() - 2 * kMargin, kHeight);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_bar;
    QPointer<QLabel> m_text;
    std::deque<Pending> m_waiting;
};

/// The main window that holds `context`: the window of its overlay layer, else its own.
QWidget* windowOf(QWidget* context)
{
    if (!context)
        return nullptr;
    // The layer is asked first: for a dialog, context->window() is the dialog itself, and the bar
    // would vanish with it.
    if (OverlayLayer* layer = OverlayLayer::enclosing(context))
        return layer->window();
    return context->window();
}

} // namespace

namespace MessageBar {

void show(QWidget* context, const QString& message, std::chrono::milliseconds duration)
{
    if (message.isEmpty())
        return;
    if (MessageBarQueue* queue = MessageBarQueue::of(windowOf(context), true))
        queue->add(message, duration);
}

QString shownMessage(QWidget* context)
{
    const MessageBarQueue* queue = MessageBarQueue::of(windowOf(context), false);
    return queue ? queue->shown() : QString();
}

int waiting(QWidget* context)
{
    const MessageBarQueue* queue = MessageBarQueue::of(windowOf(context), false);
    return queue ? queue->waitingCount() : 0;
}

} // namespace MessageBar

} // namespace zarv
