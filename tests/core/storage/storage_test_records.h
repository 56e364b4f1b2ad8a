#pragma once

// A stand-in for the item record while the store is tested on its own: type id 24 with the
// popularity at field index 48, the field whose kind changed between forms of the record.

#include "core/storage/raw_record.h"
#include "core/storage/value_codec.h"
#include "qir_zarv_models/record.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zarv::test {

struct StandInItem {
    std::optional<QString> pk{};
    std::optional<QString> name{};
    std::optional<double> price{};
    std::optional<qint64> popularity{};

    ZARV_STORED_RECORD(StandInItem, 24)
    static constexpr auto fields()
    {
        return std::tuple{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(price, 2, "price"),
            ZARV_FIELD(popularity, 48, "popularity"),
        };
    }
};

/// The stored bytes of an item record body given field by field, whatever kinds the fields
/// hold (an earlier form of the record wrote a flag at index 48).
inline QByteArray itemBytes(std::vector<std::pair<quint8, Value>> fields)
{
    AdapterRegistry raw;
    EXPECT_TRUE(raw.registerAdapter(std::make_shared<RawRecordAdapter>(24)).ok());
    const auto bytes = encodeValue(Value::fromRecord(RawRecord{24, std::move(fields)}), raw);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    return bytes.ok() ? bytes.value() : QByteArray();
}

/// The fields of stored item bytes, read raw.
inline RawRecord rawItem(const QByteArray& bytes)
{
    AdapterRegistry raw;
    EXPECT_TRUE(raw.registerAdapter(std::make_shared<RawRecordAdapter>(24)).ok());
    const auto value = decodeValue(bytes, raw);
    EXPECT_TRUE(value.ok()) << value.error().message.toStdString();
    const RawRecord* record = value.ok() ? value.value().recordIf<RawRecord>() : nullptr;
    return record ? *record : RawRecord{};
}

} // namespace zarv::test
