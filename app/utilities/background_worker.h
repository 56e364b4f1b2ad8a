#pragma once

#include "utilities/free_memory.h"
#include "utilities/result.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarv {

/// Why a background worker handed back no result.
struct WorkerError {
    enum class Kind {
        /// The worker could not be started; the work never ran.
        notStarted,
        /// The worker ran but failed as a whole (the work threw, or the result could not be
        /// handed back).
        failed,
    };
    Kind kind = Kind::notStarted;
    QString message;
};

template<typename R>
using WorkerResult = Result<R, WorkerError>;

/// Makes every background worker started while it lives fail in the way given, without
/// running its work: `notStarted` refuses the start, `failed` starts the worker and lets it
/// fail before the work. For tests of the fallbacks that callers take when no worker helps;
/// set and cleared on the UI thread.
class ScopedWorkerFault {
public:
    ScopedWorkerFault(WorkerError::Kind kind, QString message);
    ~ScopedWorkerFault();
    ScopedWorkerFault(const ScopedWorkerFault&) = delete;
    ScopedWorkerFault& operator=(const ScopedWorkerFault&) = delete;

    /// How many workers were asked for while it lived.
    int startsAsked() const;
};

namespace detail {
/// The fault of the innermost live ScopedWorkerFault, counting the start; none in the
/// running program.
std::optional<WorkerError> injectedWorkerFault();
/// A readable text of a caught exception.
QString exceptionText(std::exception_ptr error);

/// Awaits `future` and resumes the awaiting coroutine from the event loop of its thread,
/// also when the future finished already, so that the awaiting code never goes on inside
/// the call that started it.
template<typename T>
class FinishedFromEventLoop {
public:
    explicit FinishedFromEventLoop(QFuture<T> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting]() {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    void await_resume() const noexcept {}

private:
    QFuture<T> m_future;
};
} // namespace detail

/// Runs `work` once on a thread of the global thread pool and completes on the calling
/// thread with what it returned; once the worker started, the caller resumes from its event
/// loop (never inside this call), while a worker that cannot start gives its error at once. The worker owns `work` (and whatever it captured) while it
/// runs and shares nothing else with the caller: capture copies or moved values, never
/// references to the caller's state. Never throws: a worker that cannot be started, or whose
/// work throws, gives a WorkerError.
template<typename F>
QCoro::Task<WorkerResult<std::invoke_result_t<F&>>> runInWorker(F work)
{
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "a worker hands back a result");
    using Outcome = WorkerResult<R>;

    const std::optional<WorkerError> fault = detail::injectedWorkerFault();
    if (fault && fault->kind == WorkerError::Kind::notStarted)
        co_return failure(*fault);

    QFuture<std::shared_ptr<Outcome>> running;
    std::optional<WorkerError> notStarted;
    try {
        running = QtConcurrent::run([work = std::move(work), fault]() mutable {
            try {
                if (fault)
                    return std::make_shared<Outcome>(failure(*fault));
                return std::make_shared<Outcome>(work());
            } catch (...) {
                return std::make_shared<Outcome>(
                    failure(WorkerError{WorkerError::Kind::failed, detail::exceptionText(std::current_exception())}));
            }
        });
    } catch (...) {
        notStarted = WorkerError{WorkerError::Kind::notStarted, detail::exceptionText(std::current_exception())};
    }
    if (notStarted)
        co_return failure(*notStarted);

    detail::FinishedFromEventLoop<std::shared_ptr<Outcome>> finished(running);
    co_await finished;
    if (running.isCanceled() || running.resultCount() == 0)
        co_return failure(WorkerError{WorkerError::Kind::failed, QStringLiteral("the worker was cancelled")});
    std::shared_ptr<Outcome> outcome = running.result();
    co_return std::move(*outcome);
}

/// Suspends the calling coroutine and resumes it from the event loop of its thread, so that
/// what waits there (painting, input, timers) runs before a long piece of work goes on.
QCoro::Task<> passThroughEventLoop();

/// Runs every job, the first on this thread and the others on threads of the global pool
/// (or here, when none can be started), and returns when all are done. A job that no pool
/// thread has taken yet when this thread waits for it runs here, so a worker of the pool may
/// call this too. The first failure (in job order) is thrown again.
void runTogether(std::vector<std::function<void()>> jobs);

/// `count` positions cut into consecutive ranges [from, to) for the jobs of runTogether: one
/// range below 4096 positions, where splitting costs more than it saves, else four.
std::vector<std::pair<std::size_t, std::size_t>> rangesOf(std::size_t count);

/// Lets `value` be destroyed on a worker thread, so that freeing a large structure does not
/// hold up the calling thread, and hands the freed memory back to the system there
/// (returnFreeMemoryToSystem). Nothing else may use it any more; when no worker can be
/// started it is destroyed here. A value that others still hold is freed by its last holder.
template<typename T>
void releaseInBackground(std::shared_ptr<T> value)
{
    if (!value)
        return;
    try {
        (void)QtConcurrent::run([value = std::move(value)]() mutable {
            const bool last = value.use_count() == 1;
            value.reset();
            if (last)
                returnFreeMemoryToSystem();
        });
    } catch (...) {
    }
}

} // namespace zarv
