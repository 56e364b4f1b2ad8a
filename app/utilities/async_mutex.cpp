#include "utilities/async_mutex.h"

#include <QMetaObject>
#include <QCoreApplication>

namespace zarv {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_mutex = other.m_mutex;
        other.m_mutex = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::unlock()
{
    if (m_mutex) {
        AsyncMutex* mutex = m_mutex;
        m_mutex = nullptr;
        mutex->release();
    }
}

bool AsyncMutex::LockAwaiter::await_ready()
{
    return m_mutex.tryLock();
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_mutex.m_waiters.push_back(handle);
}

bool AsyncMutex::tryLock()
{
    if (m_locked)
        return false;
    m_locked = true;
    return true;
}

void AsyncMutex::release()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Hand over without unlocking, and resume from the event loop so that the releasing
    // coroutine finishes its own step first.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace zarv
