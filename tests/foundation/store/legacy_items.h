#pragma once

// Item records as an earlier form of the record stored them: the same body with a flag (or
// anything else) at index 48, where the item now keeps an optional integer popularity.

#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/record_store.h"
#include "foundation/store/raw_record.h"
#include "foundation/store/value_codec.h"

#include <gtest/gtest.h>

#include <optional>

namespace zarv::test {

/// A catalogue item with the fields a synchronised item usually has.
inline ItemModel catalogueItem(const QString& pk)
{
    ItemModel item;
    item.pk = pk;
    item.flag = QStringLiteral("10");
    item.name = QStringLiteral("Бараа ") + pk;
    item.price = 1500.5;
    item.barcode = QStringLiteral("865") + pk;
    item.isForSale = true;
    item.itemTypeKey = QStringLiteral("product");
    item.taxProductCode = KeyValuePair{.key = QStringLiteral("12"), .value = QStringLiteral("0101")};
    item.popularity = 3;
    return item;
}

/// The body of stored item bytes, read raw (nested records through `registry`).
inline RawRecord rawItem(const QByteArray& bytes, const AdapterRegistry& registry)
{
    AdapterRegistry raw(&registry);
    EXPECT_TRUE(raw.registerAdapter(std::make_shared<RawRecordAdapter>(24)).ok());
    const auto value = decodeValue(bytes, raw);
    EXPECT_TRUE(value.ok()) << value.error().message.toStdString();
    const RawRecord* record = value.ok() ? value.value().recordIf<RawRecord>() : nullptr;
    return record ? *record : RawRecord{};
}

/// The stored bytes of a raw item body.
inline QByteArray rawItemBytes(const RawRecord& record, const AdapterRegistry& registry)
{
    AdapterRegistry raw(&registry);
    EXPECT_TRUE(raw.registerAdapter(std::make_shared<RawRecordAdapter>(24)).ok());
    const auto bytes = encodeValue(Value::fromRecord(record), raw);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    return bytes.ok() ? bytes.value() : QByteArray();
}

/// `item` as stored, with `popularity` at index 48 (index 48 left out when nothing is given)
/// and one more index that the record does not know.
inline QByteArray legacyItemBytes(const ItemModel& item, const std::optional<Value>& popularity,
                                  const AdapterRegistry& registry)
{
    const auto typed = encodeRecord(item, registry);
    EXPECT_TRUE(typed.ok()) << typed.error().message.toStdString();
    RawRecord record = rawItem(typed.value(), registry);
    std::erase_if(record.fields, [](const auto& field) { return field.first == 48; });
    if (popularity)
        record.setField(48, *popularity);
    record.setField(77, Value("an index the record does not know"));
    return rawItemBytes(record, registry);
}

} // namespace zarv::test
