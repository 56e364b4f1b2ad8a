/*
 * Keeps record adapters in two maps, one from type id to adapter for reading and one from record
 * type to id for writing; registration and removal change both under one exclusive lock. Lookups
 * ask this registry first and then its parent, after releasing their own lock.
 */
#include "foundation/store/adapter_registry.h"

#include "foundation/store/value_codec.h"

#include <QHashFunctions>

#include <mutex>

namespace zarv {

size_t qHash(const RecordAdapter& adapter, size_t seed) noexcept
{
    return ::qHash(adapter.typeId(), seed);
}

AdapterRegistry& AdapterRegistry::global()
{
    static AdapterRegistry registry;
    return registry;
}

Result<void, CodecError> AdapterRegistry::registerAdapter(std::shared_ptr<const RecordAdapter> adapter,
                                                          Registration registration)
{
    if (!adapter)
        return CodecError{QStringLiteral("Cannot register a missing adapter.")};
    const int id = adapter->typeId();
    if (id < minTypeId || id > maxTypeId)
        return CodecError{QStringLiteral("Type id %1 is outside %2 to %3.").arg(id).arg(minTypeId).arg(maxTypeId)};

    std::unique_lock lock(m_mutex);
    auto existing = m_byId.find(id);
    if (existing != m_byId.end()) {
        if (registration != Registration::replacement)
            return CodecError{QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(id)};
        auto typeEntry = m_idByType.find(existing->second->recordType());
        // The type may meanwhile belong to another id: when 5 and then 9 were registered for the
        // same record type, the entry says 9, and replacing 5 must leave it alone.
        if (typeEntry != m_idByType.end() && typeEntry->second == id)
            m_idByType.erase(typeEntry);
    }
    m_idByType[adapter->recordType()] = id;
    m_byId[id] = std::move(adapter);
    return {};
}

void AdapterRegistry::unregisterAdapter(int typeId)
{
    std::unique_lock lock(m_mutex);
    auto existing = m_byId.find(typeId);
    if (existing == m_byId.end())
        return;
    auto typeEntry = m_idByType.find(existing->second->recordType());
    if (typeEntry != m_idByType.end() && typeEntry->second == typeId)
        m_idByType.erase(typeEntry);
    m_byId.erase(existing);
}

std::shared_ptr<const RecordAdapter> AdapterRegistry::ownAdapter(int typeId) const
{
    std::shared_lock lock(m_mutex);
    auto found = m_byId.find(typeId);
    return found == m_byId.end() ? nullptr : found->second;
}

std::shared_ptr<const RecordAdapter> AdapterRegistry::adapterFor(int typeId) const
{
    if (auto own = ownAdapter(typeId))
        return own;
    return m_parent ? m_parent->adapterFor(typeId) : nullptr;
}

std::shared_ptr<const RecordAdapter> AdapterRegistry::writerFor(std::type_index type, std::optional<int> ownTypeId) const
{
    if (ownTypeId) {
        // An id carried by the record settles the choice: a wrong record type there gives null,
        // with no search by type.
        auto adapter = adapterFor(*ownTypeId);
        return adapter && adapter->recordType() == type ? adapter : nullptr;
    }
    {
        std::shared_lock lock(m_mutex);
        auto found = m_idByType.find(type);
        // The id is present in m_byId, since an adapter's type entry goes when the adapter does,
        // so at() does not throw.
        if (found != m_idByType.end())
            return m_byId.at(found->second);
    }
    if (!m_parent)
        return nullptr;
    // The parent's writer counts only when this overlay does not put another adapter in
    // place of it under the same id.
    auto inherited = m_parent->writerFor(type);
    // If the parent writes a type under id 7 and this overlay has its own adapter for 7, the
    // written body would be read back by the overlay's adapter, so there is no writer.
    if (inherited && ownAdapter(inherited->typeId()))
        return nullptr;
    return inherited;
}

} // namespace zarv
