// Work on a worker thread: where it runs and resumes, its result, a throwing work and the
// injected faults.
#include "utilities/background_worker.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>

namespace zarv::test {
namespace {

// Passes the result out through the pointer and returns the thread on which the coroutine went on
// after the wait, for the test to compare with its own. The pointer's target has to outlive the
// task.
QCoro::Task<QThread*> resumedOn(QCoro::Task<WorkerResult<int>> task, WorkerResult<int>* result)
{
    *result = co_await task;
    co_return QThread::currentThread();
}

TEST(BackgroundWorkerTest, RunsOnAnotherThreadAndResumesOnTheCallersFromItsEventLoop)
{
    QThread* ranOn = nullptr;
    WorkerResult<int> result;
    QCoro::Task<QThread*> task = resumedOn(runInWorker([&ranOn] {
                                               ranOn = QThread::currentThread();
                                               return 42;
                                           }),
                                           &result);
    // However fast the worker is, the caller goes on only from its event loop.
    QThread::msleep(20);
    // msleep blocks this thread without running its event loop, so even a worker that has long
    // finished cannot have resumed the task yet.
    EXPECT_FALSE(task.isReady());
    QThread* resumed = runTask(std::move(task));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 42);
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(resumed, QCoreApplication::instance()->thread());
}

TEST(BackgroundWorkerTest, WorkThatThrowsGivesAFailure)
{
    // The explicit return type is needed: a lambda that only throws would deduce void, and the
    // result would not be a WorkerResult<int>.
    const WorkerResult<int> result = runTask(runInWorker([]() -> int { throw std::runtime_error("bad input"); }));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, WorkerError::Kind::failed);
    EXPECT_EQ(result.error().message, QStringLiteral("bad input"));
}

TEST(BackgroundWorkerTest, InjectedFaultsKeepTheWorkFromRunning)
{
    struct Case {
        const char* name;
        WorkerError::Kind kind;
    };
    const Case cases[] = {{"cannot start", WorkerError::Kind::notStarted}, {"fails", WorkerError::Kind::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> runs = 0;
        // Lasts for one pass of the loop, so each kind is injected alone and the call after the
        // loop runs its work normally.
        ScopedWorkerFault fault(c.kind, QStringLiteral("injected"));
        const WorkerResult<int> result = runTask(runInWorker([&runs] { return ++runs; }));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().message, QStringLiteral("injected"));
        EXPECT_EQ(runs.load(), 0);
        // The start is counted although the work never ran: startsAsked() is 1 while runs stays 0.
        EXPECT_EQ(fault.startsAsked(), 1);
    }
    const WorkerResult<int> after = runTask(runInWorker([] { return 1; }));
    EXPECT_TRUE(after.ok()) << "the fault ends with its scope";
}

} // namespace
} // namespace zarv::test
