/*
 * Lets a scope plant an error for injectedWorkerFault() to hand out, turns an exception into text,
 * and lets a coroutine yield to the event loop. Scopes share one static list, where the newest
 * fault wins. Asking for a fault counts the request but leaves the fault in place, so it is handed
 * out again until its scope ends.
 */
#include "core/utilities/background_worker.h"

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
    // Removes by position, so scopes must end in the reverse order of their creation.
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

QCoro::Task<> passThroughEventLoop()
{
    struct Pass {
        bool await_ready() const noexcept { return false; }
        // The zero timer fires from this thread's event loop; without a running loop the coroutine
        // stays suspended.
        void await_suspend(std::coroutine_handle<> awaiting) { QTimer::singleShot(0, [awaiting] { awaiting.resume(); }); }
        void await_resume() const noexcept {}
    };
    co_await Pass{};
}

} // namespace zarv
