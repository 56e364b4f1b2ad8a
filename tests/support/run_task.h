#pragma once

#include <qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace zarv::test {

/// Runs a coroutine to completion on the test's event loop and returns its result.
template<typename T>
T runTask(QCoro::Task<T>&& task)
{
    if constexpr (std::is_void_v<T>)
        QCoro::waitFor(std::move(task));
    else
        return QCoro::waitFor(std::move(task));
}

/// Waits for `task` and keeps its result in `into` (which must outlive it): for tests that
/// start an operation, move the clock or a peer, and then look at the outcome.
template<typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T>& into)
{
    into = co_await task;
}

/// runTask for a coroutine that may throw: its exception is thrown here. (QCoro::waitFor
/// never returns when the coroutine ends with an exception.)
template<typename T>
T runTaskOrThrow(QCoro::Task<T>&& task)
{
    std::exception_ptr failed;
    if constexpr (std::is_void_v<T>) {
        runTask([](QCoro::Task<> inner, std::exception_ptr& error) -> QCoro::Task<> {
            try {
                co_await inner;
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), failed));
        if (failed)
            std::rethrow_exception(failed);
    } else {
        std::optional<T> result = runTask([](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await inner;
            } catch (...) {
                error = std::current_exception();
            }
            co_return std::nullopt;
        }(std::move(task), failed));
        if (failed)
            std::rethrow_exception(failed);
        return std::move(*result);
    }
}

} // namespace zarv::test
