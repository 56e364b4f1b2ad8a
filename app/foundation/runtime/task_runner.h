#pragma once

#include "utilities/clock.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zarv {

namespace detail {

template<typename T>
QCoro::Task<> withoutResult(QCoro::Task<T> task)
{
    (void)co_await task;
}

/// Stops a timer and deletes it from the event loop: safe from inside its own timeout.
struct StopAndDeleteLater {
    void operator()(ClockTimer* timer) const;
};

/// Where a timed wait meets its task and its timer: the first of the two to arrive settles
/// it and resumes the waiter; the later one finds it settled and changes nothing.
struct TimedRaceBase {
    bool settled = false;
    bool inTime = false;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;

    void settle(bool finishedInTime)
    {
        if (settled)
            return;
        settled = true;
        inTime = finishedInTime;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }

    /// Completes once the race is settled.
    struct Arrival {
        TimedRaceBase& race;
        bool await_ready() const noexcept { return race.settled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { race.waiter = handle; }
        void await_resume() const noexcept {}
    };
};

template<typename T>
struct TimedRace : TimedRaceBase {
    std::optional<T> value;
};

template<>
struct TimedRace<void> : TimedRaceBase {};

template<typename T>
QCoro::Task<> feedRace(QCoro::Task<T> task, std::shared_ptr<TimedRace<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            if (!race->settled)
                race->value.emplace(std::move(value));
        }
    } catch (...) {
        if (!race->settled)
            race->failure = std::current_exception();
    }
    race->settle(true);
}

/// Runs `task` against a single-shot timer of the process clock; completes when the first
/// of the two came, with the outcome in `race`.
template<typename T>
QCoro::Task<> runRace(QCoro::Task<T> task, std::chrono::milliseconds limit, std::shared_ptr<TimedRace<T>> race)
{
    std::unique_ptr<ClockTimer, StopAndDeleteLater> timer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot));
    QObject::connect(timer.get(), &ClockTimer::timeout, timer.get(), [race] { race->settle(false); });
    timer->start(limit);
    feedRace(std::move(task), race); // runs on by itself; settles the race when it ends
    co_await TimedRaceBase::Arrival{*race};
}

} // namespace detail

/// Starts `task` without waiting for it. An exception that leaves the task is caught and
/// logged as "<what> failed: <message>"; nothing reaches the caller.
void startDetached(QCoro::Task<> task, const QString& what);

/// startDetached for a task with a result; the result is dropped.
template<typename T>
void startDetached(QCoro::Task<T> task, const QString& what)
{
    startDetached(detail::withoutResult(std::move(task)), what);
}

/// Waits for `task` at most `limit` on the process clock (a test's manual clock drives it).
/// The task's value when it ends in time, its exception passed on when it fails in time,
/// nullopt when the limit comes first. The task is never cancelled: it runs on, and a late
/// result or failure is dropped.
template<typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::TimedRace<T>>();
    co_await detail::runRace(std::move(task), limit, race);
    if (race->failure)
        std::rethrow_exception(race->failure);
    co_return std::move(race->value);
}

/// withTimeout for a task without a value: true when it ended in time.
QCoro::Task<bool> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit);

} // namespace zarv
