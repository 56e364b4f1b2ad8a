#include "kit/dialogs/dialog_route.h"

#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/dialog_frame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace zarv {

namespace {

/// Suspends until the dialog is done; resumes from the event loop.
struct CompletionAwaiter {
    std::shared_ptr<detail::DialogCompletion> completion;

    bool await_ready() const noexcept { return completion->done; }
    void await_suspend(std::coroutine_handle<> waiter) { completion->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<QVariant>> awaitCompletion(std::shared_ptr<detail::DialogCompletion> completion)
{
    CompletionAwaiter awaiter{completion};
    co_await awaiter;
    co_return completion->result;
}

} // namespace

DialogTransition DialogTransition::frame()
{
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return {std::chrono::milliseconds(500), easeInOut};
}

DialogTransition DialogTransition::quick()
{
    return {std::chrono::milliseconds(300), QEasingCurve(QEasingCurve::OutQuad)};
}

DialogRoute::DialogRoute(DialogFrame* frame, Barrier barrier, const DialogTransition& transition, QWidget* window)
    : QWidget(window),
      m_frame(frame),
      m_barrier(barrier),
      m_transition(transition),
      m_completion(std::make_shared<detail::DialogCompletion>()),
      m_returnFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("dialogRoute"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_frame->setParent(this);
    m_frame->installEventFilter(this);
    IntentActions::of(this).on(Intent::close, [this] { m_frame->closeByKey(); });
}

DialogRoute::~DialogRoute()
{
    complete(std::nullopt);
}

DialogRoute* DialogRoute::of(const QWidget* inside)
{
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* route = qobject_cast<const DialogRoute*>(w))
            return const_cast<DialogRoute*>(route);
    return nullptr;
}

void DialogRoute::setBarrierColour(QRgb colour)
{
    if (colour == m_barrierColour)
        return;
    m_barrierColour = colour;
    update();
}

bool DialogRoute::isFading() const
{
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

void DialogRoute::close(std::optional<QVariant> result)
{
    if (!isOpen())
        return;
    if (m_fade)
        m_fade->stop();
    complete(std::move(result));
    // Hiding the view that holds the focus would hand it to the next one in the tab order,
    // with a Tab's reason (a button would then draw its keyboard focus ring).
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused))) {
        QWidget* back = m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled() && !isAncestorOf(m_returnFocus)
                            ? m_returnFocus.data()
                            : window();
        back->setFocus(Qt::OtherFocusReason);
    }
    hide();
    deleteLater();
}

QCoro::Task<std::optional<QVariant>> DialogRoute::result() const
{
    return awaitCompletion(m_completion);
}

void DialogRoute::complete(std::optional<QVariant> result)
{
    if (m_completion->done)
        return;
    m_completion->done = true;
    m_completion->result = std::move(result);
    Q_EMIT closed();
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_completion->waiters);
    if (waiters.empty())
        return;
    // Openers resume from the event loop, never inside the click that closed the dialog.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [waiters, keep = m_completion] {
            for (std::coroutine_handle<> waiter : waiters)
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void DialogRoute::fadeIn()
{
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(int(m_transition.duration.count()));
    m_fade->setEasingCurve(m_transition.curve);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        setGraphicsEffect(nullptr);
        m_shown = true;
    });
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool DialogRoute::event(QEvent* event)
{
    // The frame's content changed size: place the frame again.
    if (event->type() == QEvent::LayoutRequest)
        layoutFrame();
    return QWidget::event(event);
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event)
{
    // The frame's layout changed (texts, shown parts, style sheets applied when first shown):
    // place it again once the frame has done its own layout.
    if (watched == m_frame && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish))
        scheduleLayout();
    return QWidget::eventFilter(watched, event);
}

void DialogRoute::scheduleLayout()
{
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] {
            m_layoutScheduled = false;
            layoutFrame();
        },
        Qt::QueuedConnection);
}

void DialogRoute::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(m_barrierColour));
}

void DialogRoute::mousePressEvent(QMouseEvent* event)
{
    m_pressedOutside = !m_frame->geometry().contains(event->position().toPoint());
    event->accept();
}

void DialogRoute::mouseReleaseEvent(QMouseEvent* event)
{
    const bool outside = !m_frame->geometry().contains(event->position().toPoint());
    const bool tapOutside = m_pressedOutside && outside;
    m_pressedOutside = false;
    event->accept();
    if (tapOutside && m_barrier == Barrier::dismissible)
        close(std::nullopt);
}

void DialogRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFrame();
}

void DialogRoute::layoutFrame()
{
    QRect placement = m_frame->placement(size());
    // Once faded in, a card whose content changes height in the same window keeps its top
    // edge (a tab that opens more fields, a message under a field): it grows downwards and
    // moves up only as far as it must to stay above its bottom inset. Until then, and after
    // the window's own resize, it is placed afresh.
    const QRect now = m_frame->geometry();
    if (m_shown && m_placedIn == size() && !now.isEmpty() && placement.left() == now.left()
        && placement.width() == now.width()) {
        const int lowestTop = height() - m_frame->bottomInset(size()) - placement.height();
        placement.moveTop(std::max(0, std::min(now.top(), lowestTop)));
    }
    m_placedIn = size();
    if (now != placement)
        m_frame->setGeometry(placement);
}

bool closeDialog(const QWidget* inside, std::optional<QVariant> result)
{
    DialogRoute* route = DialogRoute::of(inside);
    if (!route || !route->isOpen())
        return false;
    route->close(std::move(result));
    return true;
}

} // namespace zarv
