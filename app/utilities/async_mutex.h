#pragma once

#include <coroutine>
#include <deque>

namespace zarv {

/// A lock for coroutines on one thread. Waiters get the lock in the order they asked for
/// it; the holder hands it straight to the next waiter on release, so no late comer can
/// overtake. Waiters resume from the event loop, never inside the releasing call.
///
///     auto guard = co_await m_mutex.lock();
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        /// Releases early; the destructor then does nothing.
        void unlock();
        bool ownsLock() const { return m_mutex != nullptr; }

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : m_mutex(mutex) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Guard await_resume() { return Guard(&m_mutex); }

    private:
        AsyncMutex& m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    /// Awaitable: resumes with a Guard once the lock is held.
    LockAwaiter lock() { return LockAwaiter(*this); }
    /// Takes the lock only when it is free at once.
    bool tryLock();
    bool isLocked() const { return m_locked; }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

private:
    void release();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace zarv
