#pragma once

#include <coroutine>
#include <deque>
#include <memory>

namespace zarv {

/// A lock for coroutines on one thread. Waiters get the lock in the order they asked for
/// it; the holder hands it straight to the next waiter on release, so no late comer can
/// overtake. Waiters resume from the event loop, never inside the releasing call.
///
///     auto guard = co_await m_mutex.lock();
///
/// A guard or a waiter may outlast the mutex (its owner was destroyed while a holder was
/// waiting for something else): releasing then does nothing, and the waiter resumes with a
/// guard that holds nothing. Its coroutine checks that its owner lives before going on.
class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_state(mutex->m_state) {}
        Guard(Guard&& other) noexcept : m_state(std::move(other.m_state)) { other.m_state.reset(); }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        /// Releases early; the destructor then does nothing.
        void unlock();
        bool ownsLock() const { return !m_state.expired(); }
        /// The lock of a mutex's state (the awaiter's; the state may be gone).
        explicit Guard(std::weak_ptr<State> state) : m_state(std::move(state)) {}

    private:
        std::weak_ptr<State> m_state;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : m_state(mutex.m_state) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Guard await_resume() { return Guard(m_state); }

    private:
        std::weak_ptr<State> m_state;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    /// Awaitable: resumes with a Guard once the lock is held.
    LockAwaiter lock() { return LockAwaiter(*this); }
    /// Takes the lock only when it is free at once.
    bool tryLock();
    bool isLocked() const { return m_state->locked; }
    int waiting() const { return static_cast<int>(m_state->waiters.size()); }

private:
    static void release(State& state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zarv
