/*
 * Drives clock timers and sleepFor through a ManualClock, whose time moves when a test calls
 * advance(), and once through the real system clock. Each test starts timers or a coroutine,
 * advances in chosen steps and checks what fired and when. Timers come from the clock's
 * createTimer() and are either deleted by the test or handed to an owner object.
 */
#include "utilities/clock.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace zarv;
using namespace std::chrono_literals;

TEST(ManualClock, FiresTimersInDeadlineOrderWithNowAtEachDeadline)
{
    ManualClock clock;
    ScopedClock installed(clock);
    const DateTime start = clock.now();

    std::vector<std::pair<QString, qint64>> fired;
    auto* late = clock.createTimer(ClockTimer::Mode::SingleShot);
    auto* early = clock.createTimer(ClockTimer::Mode::SingleShot);
    auto* tie = clock.createTimer(ClockTimer::Mode::SingleShot);
    // The handlers store microseconds since start, so 30 s is expected as 30'000'000.
    QObject::connect(late, &ClockTimer::timeout, [&] { fired.emplace_back("late", (clock.now() - start).count()); });
    QObject::connect(early, &ClockTimer::timeout, [&] { fired.emplace_back("early", (clock.now() - start).count()); });
    QObject::connect(tie, &ClockTimer::timeout, [&] { fired.emplace_back("tie", (clock.now() - start).count()); });
    late->start(300s);
    early->start(30s);
    tie->start(300s); // same deadline as late: started later, fires later

    clock.advance(29s);
    EXPECT_TRUE(fired.empty());
    // One jump crosses the three deadlines, yet each handler must read its own deadline from
    // now(): 30 s and 300 s, not the 21,629 s where the jump ends.
    clock.advance(6h);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(QStringLiteral("early"), qint64(30'000'000)));
    EXPECT_EQ(fired[1], std::make_pair(QStringLiteral("late"), qint64(300'000'000)));
    EXPECT_EQ(fired[2], std::make_pair(QStringLiteral("tie"), qint64(300'000'000)));
    EXPECT_EQ(clock.now() - start, std::chrono::microseconds(6h + 29s));
    EXPECT_FALSE(late->isActive());
    delete late;
    delete early;
    delete tie;
}

TEST(ManualClock, RepeatingTimerStopsAndDebounceRestartPostponesIt)
{
    ManualClock clock;
    auto* tick = clock.createTimer(ClockTimer::Mode::Repeating);
    QSignalSpy ticks(tick, &ClockTimer::timeout);
    tick->start(2s);
    // With a period of 2 s, 7 s covers the deadlines at 2, 4 and 6 s; the next is at 8 s.
    clock.advance(7s);
    EXPECT_EQ(ticks.count(), 3);
    // Stopping inside the handler must cancel the rest of the same advance: of the deadlines at 8,
    // 10, 12, 14 and 16 s only the first fires, giving 4.
    QObject::connect(tick, &ClockTimer::timeout, tick, &ClockTimer::stop);
    clock.advance(10s);
    EXPECT_EQ(ticks.count(), 4);
    EXPECT_EQ(clock.activeTimers(), 0);

    auto* debounce = clock.createTimer(ClockTimer::Mode::SingleShot);
    QSignalSpy due(debounce, &ClockTimer::timeout);
    debounce->start(800ms);
    clock.advance(700ms);
    // The restart at 700 ms moves the deadline from 800 to 1500 ms, so nothing is due at 1400 ms
    // and the last 100 ms reach it.
    debounce->restart(); // another change within 800 ms
    clock.advance(700ms);
    EXPECT_EQ(due.count(), 0);
    clock.advance(100ms);
    EXPECT_EQ(due.count(), 1);
    delete tick;
    delete debounce;
}

TEST(ManualClock, SleepForResumesOnlyWhenTimeIsAdvanced)
{
    ManualClock clock;
    // sleepFor takes no clock argument, so the manual clock must be installed before the task
    // starts its wait.
    ScopedClock installed(clock);
    bool done = false;
    // The flag goes in as a parameter: the closure is gone once the task is made.
    auto task = [](bool& finished) -> QCoro::Task<> {
        co_await sleepFor(300s);
        finished = true;
    }(done);
    clock.advance(299s);
    EXPECT_FALSE(done);
    clock.advance(1s);
    EXPECT_TRUE(done);
    test::runTask(std::move(task));
}

TEST(SystemClock, SleepForWaitsOnRealTimers)
{
    const DateTime before = Clock::instance().now();
    test::runTask(sleepFor(20ms));
    // The bound is 15 ms in microseconds, so a timer that ends the 20 ms wait slightly early still
    // passes.
    EXPECT_GE((Clock::instance().now() - before).count(), 15'000);
}

TEST(ManualClock, TimersThatOutliveTheClockAreAllStoppedWithIt)
{
    // As in a test's teardown: the window that owns the timers goes after the clock.
    QObject owner;
    auto clock = std::make_unique<ManualClock>();
    std::vector<ClockTimer*> timers;
    for (int i = 0; i < 5; ++i) {
        timers.push_back(clock->createTimer(ClockTimer::Mode::SingleShot, &owner));
        timers.back()->start(std::chrono::seconds(i + 1));
    }
    // Time never advanced, so the five timers, due at 1 to 5 s, are still pending when the clock
    // is destroyed.
    clock.reset();
    for (ClockTimer* timer : timers)
        EXPECT_FALSE(timer->isActive()) << "an active timer would call the destroyed clock as it goes";
}
