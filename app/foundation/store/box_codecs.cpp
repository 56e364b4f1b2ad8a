/*
 * Builds codecs that turn box entries into values and back through a shared adapter registry. Each
 * codec pairs a decoding closure with an encoding one, and both hold the registry for as long as
 * they exist. Refusals from either direction become store errors carrying the codec's message.
 */
#include "foundation/store/box_codecs.h"

namespace zarv {

SharedRegistry globalRegistry()
{
    // The empty deleter keeps the last released pointer from deleting a registry that this pointer
    // does not own.
    return SharedRegistry(&AdapterRegistry::global(), [](const AdapterRegistry*) {});
}

namespace detail {

StoreResult<QByteArray> encoded(Result<QByteArray, CodecError>&& result)
{
    if (!result)
        return failure(StoreError::unencodable(result.error().message));
    return std::move(result).value();
}

} // namespace detail

BoxCodec<Value> anyValueCodec(SharedRegistry registry, QString id)
{
    const SharedRegistry decodeWith = registry;
    return {std::move(id),
            [decodeWith](const BoxKey&, const QByteArray& bytes) { return detail::decoded(decodeValue(bytes, *decodeWith)); },
            [registry](const Value& value) { return detail::encoded(encodeValue(value, *registry)); }};
}

BoxCodec<QString> textValueCodec(SharedRegistry registry)
{
    const SharedRegistry decodeWith = registry;
    return {QStringLiteral("text"),
            [decodeWith](const BoxKey&, const QByteArray& bytes) -> StoreResult<QString> {
                StoreResult<Value> value = detail::decoded(decodeValue(bytes, *decodeWith));
                // The error is already an undecodable entry here, so it passes on unchanged.
                if (!value)
                    return failure(value.error());
                // Bytes that decode well can still hold another kind, such as a record; that entry
                // is refused before toText() is reached.
                if (value.value().kind() != ValueKind::text)
                    return failure(StoreError::undecodable(QStringLiteral("Expected a text, found %1.")
                                                               .arg(value.value().kindName())));
                return value.value().toText();
            },
            [registry](const QString& text) { return detail::encoded(encodeValue(Value(text), *registry)); }};
}

} // namespace zarv
