/*
 * Checks that AsyncMutex serves its waiters in arrival order and keeps the lock taken while it
 * passes to the next one. Both tests run holder(), which logs its id on entry and the negated id
 * before it leaves, so overlapping holders would break up the pairs.
 */
#include "utilities/async_mutex.h"
#include "utilities/clock.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> holder(AsyncMutex& mutex, std::vector<int>& order, int id, std::chrono::milliseconds hold)
{
    auto guard = co_await mutex.lock();
    order.push_back(id);
    if (hold.count() > 0)
        co_await sleepFor(hold);
    order.push_back(-id);
}

} // namespace

TEST(AsyncMutex, WaitersRunOneAtATimeInArrivalOrder)
{
    AsyncMutex mutex;
    std::vector<int> order;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(holder(mutex, order, 1, 5ms)); // takes the lock at once and waits inside
    // Holder 1 is still asleep inside, so these four queue up; 3 and 5 hold for 1 ms, 2 and 4
    // leave without sleeping.
    for (int id = 2; id <= 5; ++id)
        tasks.push_back(holder(mutex, order, id, id % 2 ? 1ms : 0ms));
    EXPECT_EQ(mutex.waiting(), 4);
    for (auto& t : tasks)
        test::runTask(std::move(t));
    EXPECT_EQ(order, (std::vector<int>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ReleaseHandsOverSoALateComerCannotOvertake)
{
    AsyncMutex mutex;
    std::vector<int> order;
    auto first = mutex.tryLock();
    ASSERT_TRUE(first);
    // The task starts at once and suspends in lock(), so it is queued before the release below.
    auto waiter = holder(mutex, order, 2, 0ms);
    {
        AsyncMutex::Guard held(&mutex);
    } // released: handed to the waiter, still locked until it has run
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(mutex.tryLock()) << "a caller arriving now must queue behind the waiter";
    test::runTask(std::move(waiter));
    EXPECT_EQ(order, (std::vector<int>{2, -2}));
    EXPECT_FALSE(mutex.isLocked());
}
