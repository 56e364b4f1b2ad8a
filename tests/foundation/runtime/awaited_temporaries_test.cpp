// What the program's coroutines rely on from the compiler: the temporaries that an awaited
// expression builds (a lambda's closure, an aggregate, a defaulted aggregate argument) live
// until the awaiting coroutine resumes, and are released exactly once. A compiler that
// releases them twice corrupts the heap far from the cause (shared pointers, Qt connections).
#include "utilities/clock.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

struct Held {
    std::shared_ptr<int> token;
};

std::shared_ptr<int> g_defaultToken;

QCoro::Task<long> useCountAfterWaiting(std::function<long()> countNow, Held held = Held{g_defaultToken})
{
    co_await sleepFor(1ms);
    EXPECT_TRUE(held.token);
    co_return countNow();
}

/// The awaiter itself built in the awaited expression.
struct WaitOnce {
    std::shared_ptr<int> token;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { QTimer::singleShot(0, [waiting] { waiting.resume(); }); }
    long await_resume() const noexcept { return token.use_count(); }
};

} // namespace

TEST(AwaitedTemporaries, LiveUntilTheAwaitingResumesAndAreReleasedOnce)
{
    const auto token = std::make_shared<int>(7);
    g_defaultToken = std::make_shared<int>(8);
    const std::weak_ptr<int> defaultToken = g_defaultToken;

    const long during = runTask([](std::shared_ptr<int> t) -> QCoro::Task<long> {
        // Held here: the parameter, the closure's copy and the aggregate's copy.
        co_return co_await useCountAfterWaiting([t] { return t.use_count(); }, Held{t});
    }(token));
    EXPECT_GE(during, 3) << "held by the caller, the closure and the aggregate while it waits";
    EXPECT_EQ(token.use_count(), 1) << "each temporary released once";

    const long withDefault = runTask([]() -> QCoro::Task<long> {
        co_return co_await useCountAfterWaiting([] { return g_defaultToken.use_count(); });
    }());
    EXPECT_GE(withDefault, 2) << "held by the global and the defaulted argument while it waits";
    EXPECT_EQ(g_defaultToken.use_count(), 1);

    const long awaited = runTask([](std::shared_ptr<int> t) -> QCoro::Task<long> { co_return co_await WaitOnce{t}; }(token));
    EXPECT_GE(awaited, 2) << "held by the caller and the awaiter while it waits";
    EXPECT_EQ(token.use_count(), 1);

    g_defaultToken.reset();
    EXPECT_TRUE(defaultToken.expired());
}
