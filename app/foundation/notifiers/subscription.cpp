/*
 * Moves and cancels a listener's registration, held as a weak pointer to the registry plus an id.
 */
#include "foundation/notifiers/subscription.h"

namespace zarv {

Subscription::Subscription(Subscription&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_id(other.m_id)
{
    other.m_registry.reset();
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // Removes the listener held so far; overwriting the members first would leave it
        // registered with nothing left to cancel it.
        cancel();
        m_registry = std::move(other.m_registry);
        m_id = other.m_id;
        other.m_registry.reset();
    }
    return *this;
}

void Subscription::cancel()
{
    if (auto registry = m_registry.lock())
        registry->remove(m_id);
    m_registry.reset();
}

} // namespace zarv
