/*
 * Builds the codecs that turn box values into bytes and back through an adapter registry. Both
 * factories wrap encodeValue and decodeValue and translate their codec errors into store errors,
 * so the users of a box deal with one error type. The box key plays no part in decoding.
 */
#include "core/storage/box_codecs.h"

namespace zarv {

// The deleter does nothing because the registry is a global: the last holder to let go must not
// destroy it.
SharedRegistry globalRegistry()
{
    return SharedRegistry(&AdapterRegistry::global(), [](const AdapterRegistry*) {});
}

BoxCodec<Value> anyValueCodec(SharedRegistry registry, QString id)
{
    // Each of the two functions keeps its own share of the registry, so it stays alive as long as
    // either of them does.
    const SharedRegistry decodeWith = registry;
    return {std::move(id),
            [decodeWith](const BoxKey&, const QByteArray& bytes) -> StoreResult<Value> {
                Result<Value, CodecError> value = decodeValue(bytes, *decodeWith);
                if (!value)
                    return failure(StoreError::undecodable(value.error().message));
                return std::move(value).value();
            },
            [registry](const Value& value) -> StoreResult<QByteArray> {
                Result<QByteArray, CodecError> bytes = encodeValue(value, *registry);
                if (!bytes)
                    return failure(StoreError::unencodable(bytes.error().message));
                return std::move(bytes).value();
            }};
}

BoxCodec<QString> textValueCodec(SharedRegistry registry)
{
    const SharedRegistry decodeWith = registry;
    return {QStringLiteral("text"),
            [decodeWith](const BoxKey&, const QByteArray& bytes) -> StoreResult<QString> {
                Result<Value, CodecError> value = decodeValue(bytes, *decodeWith);
                if (!value)
                    return failure(StoreError::undecodable(value.error().message));
                // A readable value of another kind is refused, not converted: a stored number 5 is
                // an undecodable entry here, not the text "5".
                if (value.value().kind() != ValueKind::text)
                    return failure(StoreError::undecodable(QStringLiteral("Expected a text, found %1.")
                                                               .arg(value.value().kindName())));
                return value.value().toText();
            },
            [registry](const QString& text) -> StoreResult<QByteArray> {
                Result<QByteArray, CodecError> bytes = encodeValue(Value(text), *registry);
                if (!bytes)
                    return failure(StoreError::unencodable(bytes.error().message));
                return std::move(bytes).value();
            }};
}

} // namespace zarv
