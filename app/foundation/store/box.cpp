/*
 * Holds what boxes share whatever their value type: access to the file, maintenance and closing.
 * The box owns the file object, while a shared block gives workers a mutex and a plain pointer to
 * it.
 */
#include "foundation/store/box.h"

namespace zarv {

BoxCodec<QByteArray> rawCodec()
{
    return {QStringLiteral("raw"), [](const BoxKey&, const QByteArray& bytes) -> StoreResult<QByteArray> { return bytes; },
            [](const QByteArray& value) -> StoreResult<QByteArray> { return value; }};
}

BoxBase::BoxBase(const BoxDefinition& definition, QString codecId, std::unique_ptr<BoxFile> file,
                 std::weak_ptr<detail::OpenBoxRegistry> registry)
    : m_definition(&definition), m_codecId(std::move(codecId)), m_file(std::move(file)), m_registry(std::move(registry))
{
    m_shared->file = m_file.get();
}

// Locks the mutex directly instead of through useFile, which calls a virtual method whose derived
// class is already destroyed by now.
BoxBase::~BoxBase()
{
    // A worker still writing keeps the file until its transaction ended; one that comes
    // later finds the box closed.
    const std::lock_guard<std::recursive_mutex> held(m_shared->inUse);
    m_shared->file = nullptr;
}

std::unique_lock<std::recursive_mutex> BoxBase::useFile()
{
    std::unique_lock<std::recursive_mutex> held(m_shared->inUse);
    takeFinishedWrite();
    return held;
}

StoreError BoxBase::closedError(const char* operation) const
{
    return {StoreErrorKind::boxClosed, QStringLiteral("%1: %2 on a closed box").arg(name(), QLatin1String(operation)),
            std::nullopt};
}

StoreStatus BoxBase::flush()
{
    if (!isOpen())
        return failure(closedError("flush"));
    const auto held = useFile();
    // Tested again because useFile may bring in a background write and emit its change, and a
    // listener of that may close the box.
    if (!isOpen())
        return failure(closedError("flush"));
    return m_file->flush();
}

StoreStatus BoxBase::compact()
{
    if (!isOpen())
        return failure(closedError("compact"));
    const auto held = useFile();
    if (!isOpen())
        return failure(closedError("compact"));
    return m_file->compact();
}

void BoxBase::close()
{
    if (!isOpen())
        return;
    {
        const auto held = useFile();
        // Cleared under the lock and before the reset, so the next worker finds null and not a
        // dangling pointer.
        m_shared->file = nullptr;
        m_file.reset();
    }
    dropEntries();
    // The registry may hold the last reference to this box: keep it until we are done.
    std::shared_ptr<BoxBase> keepAlive;
    if (auto registry = m_registry.lock()) {
        auto it = registry->boxes.find(name());
        // The name alone is not enough: only an entry that holds this very box is removed, so
        // another handle under the name stays.
        if (it != registry->boxes.end() && it->second.get() == this) {
            keepAlive = std::move(it->second);
            registry->boxes.erase(it);
        }
    }
}

} // namespace zarv
