#pragma once

// Helpers shared by the sale record tests: a registry with every adapter these records
// nest, and the index order of a stored body.

#include "foundation/records/catalogue/catalogue_support.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/key_value_pair.h"
#include "foundation/records/sale/sale_record_adapters.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarv::test {

/// A test registry with the sale adapters and the ones they nest (KeyValuePair, ItemModel).
class SaleRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerAll<KeyValuePair, ItemModel>(registry);
        const auto registered = registerSaleRecordAdapters(registry);
        ASSERT_TRUE(registered.ok()) << registered.error().message.toStdString();
    }
    AdapterRegistry registry;
};

/// The store indices of a stored record (tag, count, pairs), in the order they were written.
inline std::vector<int> storedIndexOrder(const QByteArray& bytes, const AdapterRegistry& registry)
{
    std::vector<int> indices;
    const auto read = decodeWith(
        bytes,
        [&](ValueReader& reader) {
            reader.readByte(); // the record's tag
            const int count = reader.readByte();
            for (int i = 0; i < count; ++i) {
                indices.push_back(reader.readByte());
                reader.readValue();
            }
            return Value();
        },
        registry);
    EXPECT_TRUE(read.ok()) << read.error().message.toStdString();
    return indices;
}

/// 0, 1, ..., last.
inline std::vector<int> indexRange(int first, int last)
{
    std::vector<int> range;
    for (int i = first; i <= last; ++i)
        range.push_back(i);
    return range;
}

inline std::vector<int> joined(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace zarv::test
