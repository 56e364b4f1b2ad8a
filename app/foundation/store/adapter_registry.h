#pragma once

#include "utilities/result.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace zarv {

class Value;
class ValueReader;
class ValueWriter;
struct CodecError;

/// The reader and writer of one record type's stored body (a count byte, then an index
/// byte and a tagged value per field), registered under the record's fixed type id. In the
/// encoding a nested record is the tag 32 + type id followed by its body.
///
/// An adapter holds nothing but its type id. Two adapters are equal when they are of the
/// same adapter class; an adapter's hash is the hash of its type id.
class RecordAdapter {
public:
    virtual ~RecordAdapter() = default;

    /// 0 to 223.
    virtual int typeId() const = 0;
    /// The C++ type of the records this adapter writes (and reads back).
    virtual std::type_index recordType() const = 0;
    /// The record's class name.
    virtual QString typeName() const = 0;
    /// Appends the body of `record`, which points to a record of recordType(). Fails by
    /// throwing CodecFailure (ValueWriter::fail), which the encoder turns into its error.
    virtual void write(ValueWriter& writer, const void* record) const = 0;
    /// Consumes one body and returns the record in a Value. Fails by throwing CodecFailure
    /// (ValueReader::fail), which the decoder turns into its error.
    virtual Value read(ValueReader& reader) const = 0;

    bool operator==(const RecordAdapter& other) const { return typeid(*this) == typeid(other); }
};

size_t qHash(const RecordAdapter& adapter, size_t seed = 0) noexcept;

/// The record adapters by type id. The process has one, `global()`, filled at start-up
/// before any box is opened. A registry made with a parent is an overlay: it answers with
/// its own adapters first and falls back to the parent's, which gives one reading its own
/// adapter for a type id (for example raw records while the item box is migrated) without
/// touching what every other reading uses.
///
/// Thread-safe: lookups take a shared lock, registrations an exclusive one.
class AdapterRegistry {
public:
    /// The lowest and highest type id.
    static constexpr int minTypeId = 0;
    static constexpr int maxTypeId = 223;

    enum class Registration {
        /// Refused when the id has an adapter already.
        normal,
        /// Takes the place of the adapter registered under the same id.
        replacement,
    };

    AdapterRegistry() = default;
    /// An overlay over `*parent`, which must outlive it.
    explicit AdapterRegistry(const AdapterRegistry* parent) : m_parent(parent) {}
    AdapterRegistry(const AdapterRegistry&) = delete;
    AdapterRegistry& operator=(const AdapterRegistry&) = delete;

    static AdapterRegistry& global();

    /// Registers `adapter` under its type id. Fails with "Type id <id> is outside 0 to 223."
    /// or, for a normal registration of an id that has an adapter in this registry,
    /// "There is already a TypeAdapter for typeId <id>." (an overlay's own adapters shadow
    /// its parent's without being replacements).
    Result<void, CodecError> registerAdapter(std::shared_ptr<const RecordAdapter> adapter,
                                             Registration registration = Registration::normal);
    /// Removes the adapter under `typeId` from this registry (not from a parent).
    void unregisterAdapter(int typeId);

    /// The adapter that reads bodies of `typeId`, or null.
    std::shared_ptr<const RecordAdapter> adapterFor(int typeId) const;
    /// The adapter that writes records of `type`, or null. `ownTypeId` is the id a record
    /// carries itself (raw records); the adapter under that id must then write `type`.
    std::shared_ptr<const RecordAdapter> writerFor(std::type_index type, std::optional<int> ownTypeId = {}) const;
    bool isRegistered(int typeId) const { return adapterFor(typeId) != nullptr; }

private:
    std::shared_ptr<const RecordAdapter> ownAdapter(int typeId) const;

    const AdapterRegistry* m_parent = nullptr;
    mutable std::shared_mutex m_mutex;
    std::map<int, std::shared_ptr<const RecordAdapter>> m_byId;
    std::unordered_map<std::type_index, int> m_idByType;
};

} // namespace zarv
