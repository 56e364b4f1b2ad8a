#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value.h"

#include <QString>

#include <utility>
#include <vector>

namespace zarv {

/// A stored record read without its typed adapter: its type id and the (field index, value)
/// pairs of its body, in stored order, every index kept, also those that the typed record
/// does not know. Written back it gives the same body: the count of pairs, then each index
/// and value in this order. Used where stored records are repaired in place (a migration).
struct RawRecord {
    static constexpr const char* recordName = "RawRecord";

    int typeId = 0;
    std::vector<std::pair<quint8, Value>> fields;

    std::optional<int> ownTypeId() const { return typeId; }
    /// The value under `index`, or null when the body has no such pair.
    const Value* field(quint8 index) const;
    /// Sets the value under `index`: an existing pair keeps its position, a new one goes last.
    void setField(quint8 index, Value value);

    bool operator==(const RawRecord& other) const;
    /// "RawRecord(typeId: 24, 0: a, 48: true)".
    QString toString() const;
    /// An object from the indices (as texts) to the values' JSON.
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const RawRecord& record, size_t seed = 0) noexcept;

/// Reads and writes bodies of `typeId` as RawRecords. Registered in an overlay registry (or
/// as a replacement) in place of the typed adapter for the one reading that needs raw access.
class RawRecordAdapter final : public RecordAdapter {
public:
    explicit RawRecordAdapter(int typeId) : m_typeId(typeId) {}

    int typeId() const override { return m_typeId; }
    std::type_index recordType() const override { return typeid(RawRecord); }
    QString typeName() const override { return QString::fromLatin1(RawRecord::recordName); }
    void write(ValueWriter& writer, const void* record) const override;
    Value read(ValueReader& reader) const override;

private:
    int m_typeId;
};

} // namespace zarv
