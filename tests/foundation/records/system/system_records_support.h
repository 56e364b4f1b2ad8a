#pragma once

// Helpers of the system record tests: hex fixtures and stored bodies taken apart and put
// back together, so that a test can drop, add or replace one pair of a real body.

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value_codec.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zarv::test {

/// Bytes from hex text; blanks are ignored ("03 00 04 02000000 4131").
QByteArray hex(const char* text);
/// "03 00 04 ..." for test output.
std::string hexOf(const QByteArray& bytes);

/// A stored record taken apart: its tag (32 + type id) and its (index, value) pairs in
/// the order they were written.
struct StoredBody {
    quint8 tag = 0;
    QList<std::pair<int, Value>> pairs;

    QList<int> indices() const;
    /// The value under `index` (null when there is none).
    Value at(int index) const;
    StoredBody without(int index) const;
    StoredBody with(int index, const Value& value) const;
};

/// Takes apart what encodeRecord wrote; fails the test on malformed bytes.
StoredBody splitRecord(const QByteArray& bytes, const AdapterRegistry& registry);
/// The bytes of a record with this tag and these pairs.
QByteArray joinRecord(const StoredBody& body, const AdapterRegistry& registry);

/// A test with its own registry holding the system records' adapters and KeyValuePair.
class SystemRecordsTest : public ::testing::Test {
protected:
    void SetUp() override;
    AdapterRegistry registry;
};

} // namespace zarv::test
