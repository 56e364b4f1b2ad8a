/*
 * Checks the helpers that start a task without awaiting it and that bound a task by a time limit.
 * Time comes from a manual clock, so a test starts its tasks, advances the clock past the chosen
 * moments and then looks at the log or the result. No real seconds pass, and the order of endings
 * is set by the delays alone.
 */
#include "foundation/runtime/task_runner.h"

#include "foundation/log/log_writer.h"

#include "support/run_task.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <stdexcept>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

class TaskRunnerTest : public ::testing::Test {
protected:
    QString logText()
    {
        // Lines still waiting to be written must reach the file before it is read, or the checks
        // for missing text would prove nothing.
        LogWriter::instance().drain();
        QFile file(m_dir.file(QStringLiteral("zarvpos_log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempAppDir m_dir;
    ManualClock m_clock;
    // Declared after the clock it refers to, so it is destroyed before that clock is.
    ScopedClock m_installed{m_clock};
};

// Both parameters are taken by value, so they live in the coroutine's frame and are still valid
// when the clock resumes it.
template<typename T>
QCoro::Task<T> after(std::chrono::milliseconds delay, std::function<T()> finish)
{
    co_await sleepFor(delay);
    co_return finish();
}

/// The message of what `task` threw; empty when it threw nothing. (waitFor cannot carry an
/// exception out.)
QCoro::Task<QString> failureOf(QCoro::Task<bool> task)
{
    try {
        co_await task;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

TEST_F(TaskRunnerTest, StartDetachedLogsWhatLeavesTheTaskAndNeverThrows)
{
    struct Case {
        const char* name;
        std::function<void(const QString& what)> start;
        QString logged;
    };
    const Case cases[] = {
        {"a standard exception",
         [](const QString& what) {
             startDetached(after<void>(1s, [] { throw std::runtime_error("store refused"); }), what);
         },
         QStringLiteral("[Test] a standard exception failed: store refused")},
        {"anything else thrown",
         [](const QString& what) { startDetached(after<void>(1s, [] { throw 42; }), what); },
         QStringLiteral("[Test] anything else thrown failed: unknown error")},
        {"a task with a result",
         [](const QString& what) {
             startDetached(after<int>(1s, []() -> int { throw std::runtime_error("no reply"); }), what);
         },
         QStringLiteral("[Test] a task with a result failed: no reply")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString what = QStringLiteral("[Test] ") + QString::fromUtf8(c.name);
        EXPECT_NO_THROW(c.start(what));
        // The log is checked before the clock moves, so a failure logged at once would be caught
        // here.
        EXPECT_FALSE(logText().contains(what)) << "started, not run inline";
        m_clock.advance(1s);
        EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
    }

    startDetached(after<void>(1s, [] {}), QStringLiteral("[Test] a task that ends well"));
    m_clock.advance(1s);
    EXPECT_FALSE(logText().contains(QStringLiteral("a task that ends well")));
}

TEST_F(TaskRunnerTest, WithTimeoutGivesTheValueInTimeAndNothingWhenTheLimitComesFirst)
{
    // The limit is 30 s, and the last two cases end 1 ms before and 1 ms after it.
    struct Case {
        const char* name;
        std::chrono::milliseconds taskTakes;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"well in time", 10ms, 7},
        {"just in time", 29'999ms, 7},
        {"too late", 30'001ms, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool finished = false;
        // The outer optional tells whether withTimeout has returned at all, the inner one whether
        // it gave a value. A single optional could not tell a timeout from still waiting.
        std::optional<std::optional<int>> result;
        auto waiting = [&]() -> QCoro::Task<> {
            result = co_await withTimeout(after<int>(c.taskTakes, [&] {
                finished = true;
                return 7;
            }), 30s);
        };
        QCoro::Task<> task = waiting();
        m_clock.advance(30s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        // This moves the time to 31 s, past the slowest task's end at 30.001 s, so finished shows
        // that it ran on after its limit.
        m_clock.advance(1s);
        EXPECT_TRUE(finished) << "the task is not cancelled";
        runTask(std::move(task));
    }
}

TEST_F(TaskRunnerTest, WithTimeoutWithoutValueTellsInTimeAndPassesAFailureInTimeOn)
{
    auto boundedBy = [](std::chrono::milliseconds limit, std::function<void()> finish) {
        return withTimeout(after<void>(2s, std::move(finish)), limit);
    };
    QCoro::Task<bool> inTime = boundedBy(5s, [] {});
    QCoro::Task<bool> late = boundedBy(1s, [] { throw std::runtime_error("late failure"); });
    QCoro::Task<bool> failing = boundedBy(5s, [] { throw std::runtime_error("store refused"); });
    // The tasks end at 2 s. By 3 s the late one has passed its 1 s limit and then thrown, while
    // the other two ended within their 5 s limit.
    m_clock.advance(3s);
    EXPECT_TRUE(runTask(std::move(inTime)));
    EXPECT_FALSE(runTask(std::move(late))) << "a late failure is dropped";
    EXPECT_EQ(runTask(failureOf(std::move(failing))), QStringLiteral("store refused"));
}
