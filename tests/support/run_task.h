#pragma once

#include <qcorotask.h>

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

} // namespace zarv::test
