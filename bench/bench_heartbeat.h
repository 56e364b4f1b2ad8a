#pragma once

// The longest stall of the UI thread, as a cashier feels it: a timer beats on the calling
// thread every `interval` (1 ms unless given: a zero-time one would keep the thread busy and
// take a core from the workers it measures), and the longest gap between two beats (or
// between the start and the first one, the last one and the stop), less the interval, is the
// longest time the thread could answer nothing (a frame, a key). Work measured with it runs
// from the event loop (`longestStallMs`), so that a synchronous step counts whole.
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroTimer>
#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

namespace zarv::bench {

class Heartbeat {
public:
    explicit Heartbeat(std::chrono::milliseconds interval = std::chrono::milliseconds(1)) : m_interval(double(interval.count()))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    /// Starts beating; `onBeat` (optional) runs at every beat, for probes that look at the
    /// state as the thread turns.
    void start(std::function<void()> onBeat = {})
    {
        m_onBeat = std::move(onBeat);
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    /// Stops; the longest gap in milliseconds.
    double stop()
    {
        m_timer.stop();
        beat();
        return std::max(0.0, m_longest - m_interval);
    }
    /// The UI thread's own CPU time during the longest gap, in milliseconds: the rest of the
    /// gap it waited for a core (a machine busy with other work).
    double longestCpuMs() const { return m_longestCpu; }
    /// The CPU time of the longest gap of the last longestStallMs.
    static double lastCpuMs() { return lastCpu(); }

    /// Runs `work` from the event loop while beating, until it is done; its longest stall in
    /// milliseconds (and its wall time in `wallMs` when given).
    static double longestStallMs(const std::function<QCoro::Task<>()>& work, double* wallMs = nullptr)
    {
        Heartbeat heart;
        bool done = false;
        QElapsedTimer wall;
        heart.start();
        wall.start();
        QTimer::singleShot(0, [&] {
            [](const std::function<QCoro::Task<>()>& run, bool& finished) -> QCoro::Task<> {
                co_await run();
                finished = true;
            }(work, done);
        });
        QCoro::waitFor([](bool& finished) -> QCoro::Task<> {
            while (!finished)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }(done));
        if (wallMs)
            *wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double longest = heart.stop();
        lastCpu() = heart.longestCpuMs();
        return longest;
    }
    /// The same for synchronous work, followed by the event loop until `settled` is true (the
    /// background work it started has landed); an empty `settled` is true at once.
    static double longestStallMs(const std::function<void()>& work, const std::function<bool()>& settled,
                                 double* wallMs = nullptr)
    {
        return longestStallMs(
            [&]() -> QCoro::Task<> {
                work();
                while (settled && !settled())
                    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            },
            wallMs);
    }

private:
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    static double threadCpuMs()
    {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
    }
    static double& lastCpu()
    {
        static double cpu = 0;
        return cpu;
    }
    void beat()
    {
        const double at = now();
        const double cpu = threadCpuMs();
        if (at - m_last > m_longest) {
            m_longest = at - m_last;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_last = at;
        m_lastCpu = cpu;
        if (m_onBeat)
            m_onBeat();
    }

    QTimer m_timer;
    double m_interval = 0;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    std::function<void()> m_onBeat;
};

} // namespace zarv::bench
