#pragma once

// Helpers shared by the catalogue record tests: a registry with the catalogue adapters, and
// hex fixtures written with blanks and comments for readability.

#include "foundation/records/record.h"
#include "foundation/store/box_codecs.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace zarv::test {

using Json = nlohmann::ordered_json;

/// `registry` for the store's codecs, without ownership: the test keeps it alive.
inline SharedRegistry sharedRegistry(const AdapterRegistry& registry)
{
    return SharedRegistry(std::shared_ptr<void>(), &registry);
}

/// Bytes from hex text; blanks are ignored.
inline QByteArray hexBytes(const std::string& hex)
{
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

inline std::string hexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

template<StoredRecord... R>
void registerAll(AdapterRegistry& registry)
{
    (
        [&] {
            const auto registered = registerRecordAdapter<R>(registry);
            ASSERT_TRUE(registered.ok()) << registered.error().message.toStdString();
        }(),
        ...);
}

/// The stored bytes of `record` (tag, then body); an encoding failure fails the test.
template<typename R>
QByteArray storedBytes(const R& record, const AdapterRegistry& registry)
{
    const auto bytes = encodeRecord(record, registry);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    return bytes.ok() ? bytes.value() : QByteArray();
}

/// The record read back from `bytes`; a decoding failure fails the test.
template<typename R>
R readBack(const QByteArray& bytes, const AdapterRegistry& registry)
{
    auto back = decodeRecord<R>(bytes, registry);
    EXPECT_TRUE(back.ok()) << back.error().message.toStdString();
    return back.ok() ? std::move(back).value() : R{};
}

/// A stored body that must not read: what is wrong with it, its bytes (tag included) and a
/// part of the error message expected.
struct RefusedBody {
    const char* name;
    const char* bytes;
    const char* message;
};

template<typename R>
void expectRefused(std::initializer_list<RefusedBody> cases, const AdapterRegistry& registry)
{
    for (const RefusedBody& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = decodeRecord<R>(hexBytes(c.bytes), registry);
        ASSERT_FALSE(back.ok());
        EXPECT_TRUE(back.error().message.contains(QLatin1String(c.message))) << back.error().message.toStdString();
    }
}

/// The keys of a JSON object, in order.
inline std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace zarv::test
