/*
 * Supplies the parts of the worker helpers that need no template: injected faults, running jobs
 * side by side and yielding to the event loop. Faults form a stack that ScopedWorkerFault pushes
 * and pops, and each worker start consults its top entry.
 */
#include "utilities/background_worker.h"

#include <QList>
#include <QTimer>

#include <typeinfo>

namespace zarv {

namespace {

struct InjectedFault {
    WorkerError error;
    int startsAsked = 0;
};

/// The live faults, innermost last. Touched on the UI thread only.
QList<InjectedFault>& injectedFaults()
{
    static QList<InjectedFault> faults;
    return faults;
}

} // namespace

ScopedWorkerFault::ScopedWorkerFault(WorkerError::Kind kind, QString message)
{
    injectedFaults().append(InjectedFault{WorkerError{kind, std::move(message)}, 0});
}

ScopedWorkerFault::~ScopedWorkerFault()
{
    // Removes the last entry, so the scopes must end in reverse order of their creation.
    injectedFaults().removeLast();
}

int ScopedWorkerFault::startsAsked() const
{
    return injectedFaults().isEmpty() ? 0 : injectedFaults().last().startsAsked;
}

namespace detail {

std::optional<WorkerError> injectedWorkerFault()
{
    QList<InjectedFault>& faults = injectedFaults();
    if (faults.isEmpty())
        return std::nullopt;
    ++faults.last().startsAsked;
    return faults.last().error;
}

QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace detail

void runTogether(std::vector<std::function<void()>> jobs)
{
    // One slot per job lets the threads record failures without a lock.
    std::vector<std::exception_ptr> failures(jobs.size());
    std::vector<QFuture<void>> started;
    std::vector<size_t> here{0};
    for (size_t j = 1; j < jobs.size(); ++j) {
        try {
            // The references to local vectors hold because this function waits for the started
            // jobs before it returns or throws.
            started.push_back(QtConcurrent::run([&jobs, &failures, j] {
                try {
                    jobs[j]();
                } catch (...) {
                    failures[j] = std::current_exception();
                }
            }));
        } catch (...) {
            here.push_back(j);
        }
    }
    for (size_t j : here) {
        // Applies when the list of jobs is empty, as index 0 is entered regardless.
        if (j >= jobs.size())
            break;
        try {
            jobs[j]();
        } catch (...) {
            failures[j] = std::current_exception();
        }
    }
    for (QFuture<void>& job : started)
        job.waitForFinished();
    // Rethrown only after all jobs have ended; the lowest index wins, not the earliest failure.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::vector<std::pair<size_t, size_t>> rangesOf(size_t count)
{
    const size_t parts = count < 4096 ? 1 : 4;
    std::vector<std::pair<size_t, size_t>> ranges;
    // Multiplying before dividing leaves no gaps: 4098 positions are cut at 1024, 2049 and 3073. A
    // count of 0 gives one empty range.
    for (size_t part = 0; part < parts; ++part)
        ranges.emplace_back(count * part / parts, count * (part + 1) / parts);
    return ranges;
}

QCoro::Task<> passThroughEventLoop()
{
    struct Pass {
        // Refusing to be ready forces the suspension, and the zero timer then resumes the
        // coroutine from the event loop.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) { QTimer::singleShot(0, [awaiting] { awaiting.resume(); }); }
        void await_resume() const noexcept {}
    };
    co_await Pass{};
}

} // namespace zarv
