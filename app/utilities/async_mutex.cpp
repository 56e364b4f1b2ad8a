/*
 * Passes a lock between coroutines through a shared state that holds a flag and a queue of
 * waiters. An awaiter either takes the free lock at once or queues its handle, and a guard's
 * release wakes the front of that queue. The state has no locking of its own, so everything must
 * stay on one thread.
 */
#include "utilities/async_mutex.h"

#include <QMetaObject>
#include <QCoreApplication>

#include <utility>

namespace zarv {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_state = std::move(other.m_state);
        other.m_state.reset();
    }
    return *this;
}

void AsyncMutex::Guard::unlock()
{
    // Emptying m_state first makes a second unlock do nothing.
    const std::shared_ptr<State> state = std::exchange(m_state, {}).lock();
    if (state)
        release(*state);
}

bool AsyncMutex::LockAwaiter::await_ready()
{
    const std::shared_ptr<State> state = m_state.lock();
    if (!state || state->locked)
        return false;
    state->locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    if (const std::shared_ptr<State> state = m_state.lock())
        state->waiters.push_back(handle);
}

// Success gives no guard; Guard(AsyncMutex*) can adopt the lock taken here and release it later.
bool AsyncMutex::tryLock()
{
    if (m_state->locked)
        return false;
    m_state->locked = true;
    return true;
}

void AsyncMutex::release(State& state)
{
    if (state.waiters.empty()) {
        state.locked = false;
        return;
    }
    // Hand over without unlocking, and resume from the event loop so that the releasing
    // coroutine finishes its own step first.
    const std::coroutine_handle<> next = state.waiters.front();
    state.waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace zarv
