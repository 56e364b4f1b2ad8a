#pragma once

#include "utilities/date_time.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <memory>

class QTimer;

namespace zarv {

class Clock;

/// A timer that runs on the process clock. On the system clock it is a QTimer; on a
/// manual clock it fires when the test advances time past its deadline.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { SingleShot, Repeating };

    ~ClockTimer() override;

    /// (Re)starts the timer: the first timeout comes `interval` from now.
    void start(std::chrono::milliseconds interval);
    /// Restarts with the last interval (a debounce calls this on every change).
    void restart() { start(m_interval); }
    void stop();
    bool isActive() const { return m_active; }
    std::chrono::milliseconds interval() const { return m_interval; }
    Mode mode() const { return m_mode; }

Q_SIGNALS:
    void timeout();

private:
    friend class Clock;
    friend class SystemClock;
    friend class ManualClock;
    ClockTimer(Clock& clock, Mode mode, QObject* parent);
    void fire();

    Clock& m_clock;
    Mode m_mode;
    std::chrono::milliseconds m_interval{0};
    bool m_active = false;
    QTimer* m_qtimer = nullptr;  // only on the system clock
    qint64 m_deadlineUs = 0;     // only on a manual clock
    quint64 m_sequence = 0;      // start order, breaks ties between equal deadlines
};

/// The one source of "now" and of timers for every rule that depends on time. Production
/// code uses the system clock; tests install a ManualClock and advance it without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    /// The current local wall-clock time.
    virtual DateTime now() const = 0;

    /// A new timer; it belongs to `parent` (or to the caller when parent is null).
    ClockTimer* createTimer(ClockTimer::Mode mode, QObject* parent = nullptr);

    /// The process clock. The system clock unless a test installed another one.
    static Clock& instance();
    /// Installs `clock` as the process clock (null restores the system clock). The caller
    /// keeps ownership and must keep it alive while it is installed.
    static void setInstance(Clock* clock);

protected:
    friend class ClockTimer;
    virtual void startTimer(ClockTimer& timer) = 0;
    virtual void stopTimer(ClockTimer& timer) = 0;
    virtual void timerDestroyed(ClockTimer& timer) { stopTimer(timer); }
    static void fireTimer(ClockTimer& timer) { timer.fire(); }
    static QTimer*& qtimerOf(ClockTimer& timer) { return timer.m_qtimer; }
    static qint64& deadlineOf(ClockTimer& timer) { return timer.m_deadlineUs; }
    static quint64& sequenceOf(ClockTimer& timer) { return timer.m_sequence; }
};

/// The wall clock and Qt timers.
class SystemClock final : public Clock {
public:
    DateTime now() const override;

protected:
    void startTimer(ClockTimer& timer) override;
    void stopTimer(ClockTimer& timer) override;
};

/// A clock for tests: time stands still until `advance` moves it, firing every timer whose
/// deadline is passed, in deadline order, with "now" set to each deadline as it fires.
class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime::local(2025, 3, 7, 9, 0, 0));
    ~ManualClock() override;

    DateTime now() const override { return m_now; }
    void setNow(DateTime now) { m_now = now; }
    void advance(std::chrono::microseconds by);
    /// Number of timers that are running.
    int activeTimers() const { return static_cast<int>(m_timers.size()); }

protected:
    void startTimer(ClockTimer& timer) override;
    void stopTimer(ClockTimer& timer) override;

private:
    DateTime m_now;
    quint64 m_nextSequence = 0;
    std::vector<QPointer<ClockTimer>> m_timers;
};

/// Waits `duration` on the process clock without blocking the thread.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);

/// Installs a clock for the lifetime of this object (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { Clock::setInstance(&clock); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace zarv
