#include "utilities/clock.h"

#include <QTimer>


#include <algorithm>
#include <atomic>
#include <utility>

namespace zarv {

namespace {
std::atomic<Clock*> g_installed{nullptr};
} // namespace

// ---- ClockTimer ------------------------------------------------------------------------

ClockTimer::ClockTimer(Clock& clock, Mode mode, QObject* parent)
    : QObject(parent), m_clock(clock), m_mode(mode)
{
}

ClockTimer::~ClockTimer()
{
    if (m_active)
        m_clock.timerDestroyed(*this);
}

void ClockTimer::start(std::chrono::milliseconds interval)
{
    if (m_active)
        m_clock.stopTimer(*this);
    m_interval = interval;
    m_active = true;
    m_clock.startTimer(*this);
}

void ClockTimer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_clock.stopTimer(*this);
}

void ClockTimer::fire()
{
    if (m_mode == Mode::SingleShot) {
        m_active = false;
        m_clock.stopTimer(*this);
    }
    Q_EMIT timeout();
}

// ---- Clock -----------------------------------------------------------------------------

ClockTimer* Clock::createTimer(ClockTimer::Mode mode, QObject* parent)
{
    return new ClockTimer(*this, mode, parent);
}

Clock& Clock::instance()
{
    static SystemClock system;
    Clock* installed = g_installed.load();
    return installed ? *installed : system;
}

void Clock::setInstance(Clock* clock)
{
    g_installed.store(clock);
}

// ---- SystemClock -----------------------------------------------------------------------

DateTime SystemClock::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime::fromMicrosecondsSinceEpoch(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SystemClock::startTimer(ClockTimer& timer)
{
    QTimer*& qt = qtimerOf(timer);
    if (!qt) {
        qt = new QTimer(&timer);
        qt->setTimerType(Qt::PreciseTimer);
        QObject::connect(qt, &QTimer::timeout, &timer, [&timer] { fireTimer(timer); });
    }
    qt->setSingleShot(timer.mode() == ClockTimer::Mode::SingleShot);
    qt->start(timer.interval());
}

void SystemClock::stopTimer(ClockTimer& timer)
{
    if (QTimer* qt = qtimerOf(timer))
        qt->stop();
}

// ---- ManualClock -----------------------------------------------------------------------

ManualClock::ManualClock(DateTime start) : m_now(start) {}

ManualClock::~ManualClock()
{
    // Timers may outlive the clock in a test's teardown; they must not call back into it.
    // Each stop() takes its timer out of m_timers, so the list is walked as a copy taken out
    // first: walking m_timers itself would skip every timer after one taken out.
    const std::vector<QPointer<ClockTimer>> timers = std::exchange(m_timers, {});
    for (const QPointer<ClockTimer>& t : timers)
        if (t)
            t->stop();
}

void ManualClock::startTimer(ClockTimer& timer)
{
    deadlineOf(timer) = m_now.microsecondsSinceEpoch()
        + std::chrono::duration_cast<std::chrono::microseconds>(timer.interval()).count();
    sequenceOf(timer) = m_nextSequence++;
    m_timers.emplace_back(&timer);
}

void ManualClock::stopTimer(ClockTimer& timer)
{
    std::erase_if(m_timers, [&timer](const QPointer<ClockTimer>& t) { return !t || t.data() == &timer; });
}

void ManualClock::advance(std::chrono::microseconds by)
{
    const qint64 target = m_now.microsecondsSinceEpoch() + by.count();
    for (;;) {
        std::erase_if(m_timers, [](const QPointer<ClockTimer>& t) { return !t; });
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
            const qint64 da = deadlineOf(*a), db = deadlineOf(*b);
            return da != db ? da < db : sequenceOf(*a) < sequenceOf(*b);
        });
        if (next == m_timers.end() || deadlineOf(**next) > target)
            break;
        ClockTimer* timer = next->data();
        m_now = DateTime::fromMicrosecondsSinceEpoch(deadlineOf(*timer), m_now.isUtc());
        if (timer->mode() == ClockTimer::Mode::Repeating) {
            // Re-arm before firing so that a slot may stop or restart it.
            const qint64 step = std::max<qint64>(
                1, std::chrono::duration_cast<std::chrono::microseconds>(timer->interval()).count());
            deadlineOf(*timer) += step;
            sequenceOf(*timer) = m_nextSequence++;
        }
        fireTimer(*timer);
    }
    m_now = DateTime::fromMicrosecondsSinceEpoch(target, m_now.isUtc());
}

// ---- sleepFor --------------------------------------------------------------------------

QCoro::Task<> sleepFor(std::chrono::milliseconds duration)
{
    struct DeleteLater {
        void operator()(ClockTimer* t) const
        {
            t->stop();
            t->deleteLater();
        }
    };
    // Owned by the coroutine frame: a task that is dropped while it waits takes its timer along.
    std::unique_ptr<ClockTimer, DeleteLater> timer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot));
    timer->start(duration);
    // Resume straight from the timeout, so that a manual clock's advance() runs the rest of
    // the coroutine before it fires the next timer.
    struct Timeout {
        ClockTimer* timer;
        QMetaObject::Connection connection;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            connection = QObject::connect(timer, &ClockTimer::timeout, timer, [this, handle] {
                QObject::disconnect(connection);
                handle.resume();
            });
        }
        void await_resume() const noexcept {}
        ~Timeout() { QObject::disconnect(connection); }
    };
    co_await Timeout{timer.get(), {}};
}

} // namespace zarv
