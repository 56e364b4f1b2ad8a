/*
 * Keeps the instance map and the creation-order list in step, so that teardown can walk the list
 * backwards.
 */
#include "foundation/notifiers/provider_scope.h"

#include <algorithm>

namespace zarv {

ProviderScope::~ProviderScope()
{
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        m_instances.erase(*it);
}

void ProviderScope::store(const void* key, std::shared_ptr<void> instance)
{
    const bool known = m_instances.contains(key);
    m_instances[key] = std::move(instance);
    // A replaced key moves to the end: storing A, B, then A again leaves B, A, so A is released
    // first.
    if (known)
        m_creationOrder.erase(std::remove(m_creationOrder.begin(), m_creationOrder.end(), key), m_creationOrder.end());
    m_creationOrder.push_back(key);
}

} // namespace zarv
