#pragma once

#include "foundation/records/record_store.h"
#include "foundation/store/adapter_registry.h"
#include "foundation/store/box.h"
#include "foundation/store/value.h"
#include "foundation/store/value_codec.h"

#include <QString>

#include <exception>
#include <memory>
#include <typeinfo>
#include <type_traits>

namespace zarv {

/// The adapter registry a codec decodes and encodes with. The codec shares it, so an overlay
/// registry made for one open lives as long as the box that uses it.
using SharedRegistry = std::shared_ptr<const AdapterRegistry>;

/// The process registry, shared without ownership.
SharedRegistry globalRegistry();

/// A box opened "without a record type": its values are tagged values of any kind, records
/// decoded by the adapters of `registry`. `id` tells codecs over different registries apart
/// (a box stays open with the codec it was opened with).
BoxCodec<Value> anyValueCodec(SharedRegistry registry, QString id = QStringLiteral("any value"));

/// A box of texts: every stored value must be a tagged text.
BoxCodec<QString> textValueCodec(SharedRegistry registry);

namespace detail {
/// A decoder's result as the box wants it: a refusal becomes an undecodable entry.
template<typename T>
StoreResult<T> decoded(Result<T, CodecError>&& result)
{
    if (!result)
        return failure(StoreError::undecodable(result.error().message));
    return std::move(result).value();
}
/// An encoder's result as the box wants it: a refusal becomes an unencodable value.
StoreResult<QByteArray> encoded(Result<QByteArray, CodecError>&& result);

} // namespace detail

/// The R in `bytes` as a box of R reads it: as decodeRecord<R>, reading the body straight
/// into an R (without the Value that would hold it and the copy out of it) when the bytes
/// hold an R and `registry` reads R's type id with R's own adapter; anything else takes
/// decodeRecord's path and its errors.
template<StoredRecord R>
Result<R, CodecError> decodeStoredRecord(const QByteArray& bytes, const AdapterRegistry& registry)
{
    const std::shared_ptr<const RecordAdapter> adapter = registry.adapterFor(R::storeTypeId);
    const RecordAdapter* registered = adapter.get();
    if (bytes.isEmpty() || quint8(bytes.front()) != ValueTag::firstRecord + R::storeTypeId || !registered
        || typeid(*registered) != typeid(RecordAdapterFor<R>))
        return decodeRecord<R>(bytes, registry);
    try {
        ValueReader reader(QByteArrayView(bytes).sliced(1), registry);
        if constexpr (requires { R::readStoredBody(reader); })
            return R::readStoredBody(reader);
        else
            return records::readBody<R>(reader);
    } catch (const CodecFailure& failed) {
        return failure(CodecError{failed.message()});
    } catch (const std::exception& failed) {
        return failure(CodecError{QString::fromUtf8(failed.what())});
    }
}

/// A box of records of type R: every stored value must be an R (tag 32 + R's type id and a
/// body that R reads). Anything else is refused as undecodable.
template<StoredRecord R>
BoxCodec<R> recordCodec(SharedRegistry registry)
{
    const SharedRegistry decodeWith = registry;
    const SharedRegistry checkWith = registry;
    return {QStringLiteral("record %1").arg(R::storeTypeId),
            [decodeWith](const BoxKey&, const QByteArray& bytes) {
                return detail::decoded(decodeStoredRecord<R>(bytes, *decodeWith));
            },
            [registry](const R& record) { return detail::encoded(encodeRecord(record, *registry)); },
            [checkWith](const QByteArray& bytes) { return certainlyReadable<R>(bytes, *checkWith); }};
}

/// The codec that opens a box "for" its value type V: any value for Value, texts for QString,
/// records of V for a stored record type.
template<typename V>
BoxCodec<V> boxCodecFor(SharedRegistry registry)
{
    if constexpr (std::is_same_v<V, Value>)
        return anyValueCodec(std::move(registry));
    else if constexpr (std::is_same_v<V, QString>)
        return textValueCodec(std::move(registry));
    else
        return recordCodec<V>(std::move(registry));
}

/// True when `value`, read from a box opened without a record type, is of the type that a
/// box "for" V holds (every value for Value).
template<typename V>
bool holdsBoxValue(const Value& value)
{
    if constexpr (std::is_same_v<V, Value>)
        return true;
    else if constexpr (std::is_same_v<V, QString>)
        return value.kind() == ValueKind::text;
    else
        return value.recordIf<V>() != nullptr;
}

} // namespace zarv
