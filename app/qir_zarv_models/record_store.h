#pragma once

#include "core/storage/adapter_registry.h"
#include "core/storage/value_codec.h"
#include "qir_zarv_models/record_field.h"

#include <limits>

namespace zarv {

namespace records {

[[noreturn]] void failStoredKind(const char* expected, const Value& found);

/// Takes a `T` out of a stored value, which must be of the kind that T declares:
///   QString <- text; integer <- integer; real <- real; Number <- integer or real;
///   flag <- flag; DateTime <- date-time; QByteArray <- byte list; Value <- anything;
///   QList<E> <- any list, each element taken as E (a byte list too where E is an integer);
///   TextMap<E> <- map, each value taken as E; a record <- that record;
///   std::optional<E> and std::shared_ptr<E> <- absent as empty, else as E.
/// Anything else fails (ValueReader::fail). Custom store readers may call it.
template<typename T>
T readStoredAs(const Value& value)
{
    if constexpr (isOptional<T>) {
        if (value.isNull())
            return std::nullopt;
        return readStoredAs<typename T::value_type>(value);
    } else if constexpr (isShared<T>) {
        if (value.isNull())
            return nullptr;
        return std::make_shared<typename T::element_type>(readStoredAs<typename T::element_type>(value));
    } else if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (std::is_same_v<T, QString>) {
        if (value.kind() != ValueKind::text)
            failStoredKind("a text", value);
        return value.toText();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.kind() != ValueKind::boolean)
            failStoredKind("a flag", value);
        return value.toBool();
    } else if constexpr (isInteger<T>) {
        if (value.kind() != ValueKind::integer)
            failStoredKind("an integer", value);
        const qint64 integer = value.toInteger();
        if (integer < qint64(std::numeric_limits<T>::min()) || integer > qint64(std::numeric_limits<T>::max()))
            ValueReader::fail(QStringLiteral("the integer %1 is out of range").arg(integer));
        return T(integer);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (value.kind() != ValueKind::real)
            failStoredKind("a real", value);
        return T(value.toReal());
    } else if constexpr (std::is_same_v<T, Number>) {
        if (!value.isNumber())
            failStoredKind("a number", value);
        return *value.toNumber();
    } else if constexpr (std::is_same_v<T, DateTime>) {
        if (value.kind() != ValueKind::dateTime)
            failStoredKind("a date-time", value);
        return value.toDateTime();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (value.kind() != ValueKind::bytes)
            failStoredKind("a byte list", value);
        return value.toBytes();
    } else if constexpr (isList<T>) {
        using E = typename T::value_type;
        T list;
        if constexpr (isInteger<E>) {
            if (value.kind() == ValueKind::bytes) {
                for (char byte : value.toBytes())
                    list.append(E(quint8(byte)));
                return list;
            }
        }
        if (value.kind() != ValueKind::list)
            failStoredKind("a list", value);
        const ValueList& items = value.toList();
        list.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            try {
                list.append(readStoredAs<E>(items[i]));
            } catch (const CodecFailure& failed) {
                ValueReader::fail(QStringLiteral("element %1: %2").arg(i).arg(failed.message()));
            }
        }
        return list;
    } else if constexpr (isTextMap<T>) {
        if (value.kind() != ValueKind::map)
            failStoredKind("a map", value);
        T map;
        map.reserve(value.toMap().size());
        for (const auto& [key, entry] : value.toMap()) {
            try {
                map.insert(key, readStoredAs<typename T::mapped_type>(entry));
            } catch (const CodecFailure& failed) {
                ValueReader::fail(QStringLiteral("\"%1\": %2").arg(key, failed.message()));
            }
        }
        return map;
    } else {
        static_assert(ValueRecord<T>, "no stored form for this member type");
        const T* record = value.recordIf<T>();
        if (!record)
            failStoredKind((std::string("a ") + T::recordName + " record").c_str(), value);
        return *record;
    }
}

/// The compact list tag of an element type (integer, real, flag, text lists), or 0.
template<typename E>
constexpr quint8 compactListTag()
{
    if constexpr (isOptional<E>)
        return compactListTag<typename E::value_type>();
    else if constexpr (isInteger<E>)
        return ValueTag::integerList;
    else if constexpr (std::is_floating_point_v<E>)
        return ValueTag::realList;
    else if constexpr (std::is_same_v<E, bool>)
        return ValueTag::booleanList;
    else if constexpr (std::is_same_v<E, QString>)
        return ValueTag::textList;
    else
        return 0;
}

/// Appends `value` as a tagged value of the kind that T declares. Lists of integers, reals,
/// flags or texts take their compact tag (6 to 9) unless an element is absent; every other
/// list takes tag 10, a TextMap tag 11, a record 32 + its type id.
template<typename T>
void writeStoredAs(ValueWriter& writer, const T& value)
{
    if constexpr (isOptional<T> || isShared<T>) {
        if (!value)
            writer.writeNull();
        else
            writeStoredAs(writer, *value);
    } else if constexpr (std::is_same_v<T, Value>) {
        writer.writeValue(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        writer.writeText(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writer.writeBool(value);
    } else if constexpr (isInteger<T>) {
        writer.writeInteger(qint64(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        writer.writeReal(double(value));
    } else if constexpr (std::is_same_v<T, Number>) {
        if (value.isInteger())
            writer.writeInteger(value.toInteger());
        else
            writer.writeReal(value.toReal());
    } else if constexpr (std::is_same_v<T, DateTime>) {
        writer.writeDateTime(value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        writer.writeBytes(value);
    } else if constexpr (isList<T>) {
        using E = typename T::value_type;
        constexpr quint8 compact = compactListTag<E>();
        bool useCompact = compact != 0;
        if constexpr (isOptional<E>)
            useCompact = useCompact && std::all_of(value.begin(), value.end(), [](const E& e) { return e.has_value(); });
        if (!useCompact) {
            writer.writeHeader(ValueTag::list, value.size());
            for (const E& element : value)
                writeStoredAs(writer, element);
            return;
        }
        if constexpr (compact != 0) {
            writer.writeHeader(compact, value.size());
            for (const E& element : value) {
                const auto& plain = [&]() -> const auto& {
                    if constexpr (isOptional<E>)
                        return *element;
                    else
                        return element;
                }();
                if constexpr (compact == ValueTag::textList)
                    writer.writeUtf8(plain);
                else if constexpr (compact == ValueTag::booleanList)
                    writer.writeByte(plain ? 1 : 0);
                else
                    writer.writeDouble(double(plain));
            }
        }
    } else if constexpr (isTextMap<T>) {
        writer.writeHeader(ValueTag::map, value.size());
        for (const auto& [key, entry] : value) {
            writer.writeText(key);
            writeStoredAs(writer, entry);
        }
    } else {
        static_assert(ValueRecord<T>, "no stored form for this member type");
        writer.writeRecord(value);
    }
}

template<TableRecord R, std::size_t I>
QString storedFieldLabel()
{
    const auto& field = std::get<I>(fieldTable<R>);
    return QStringLiteral("%1.%2 (index %3)").arg(QLatin1String(R::recordName), QLatin1String(field.name)).arg(field.storeIndex);
}

template<TableRecord R, std::size_t I>
void readStoredField(R& record, const Value& value)
{
    constexpr const auto& field = std::get<I>(fieldTable<R>);
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    if (!field.hasStoreReader() && value.isNull() && (field.requiredInStore || !isNullable<M>))
        ValueReader::fail(storedFieldLabel<R, I>() + QStringLiteral(" is required but absent."));
    try {
        if constexpr (field.hasStoreReader())
            record.*field.member = field.storeReader(value);
        else
            record.*field.member = readStoredAs<M>(value);
    } catch (const CodecFailure& failed) {
        ValueReader::fail(storedFieldLabel<R, I>() + QStringLiteral(": ") + failed.message());
    }
}

/// A stored field whose index the body does not hold: empty (no defaults on this path), or a
/// failure when the field is required.
template<TableRecord R, std::size_t I>
void readMissingStoredField(R& record)
{
    readStoredField<R, I>(record, Value());
}

template<TableRecord R, std::size_t I>
void writeStoredField(ValueWriter& writer, const R& record)
{
    constexpr const auto& field = std::get<I>(fieldTable<R>);
    writer.writeByte(quint8(field.storeIndex));
    if constexpr (field.hasStoreWriter())
        field.storeWriter(writer, record.*field.member);
    else
        writeStoredAs(writer, record.*field.member);
}

template<TableRecord R>
struct StoredFieldOps {
    using Reader = void (*)(R&, const Value&);
    using MissingReader = void (*)(R&);
    using Writer = void (*)(ValueWriter&, const R&);

    template<std::size_t... I>
    static constexpr auto make(std::index_sequence<I...>)
    {
        struct Ops {
            std::array<Reader, sizeof...(I)> read;
            std::array<MissingReader, sizeof...(I)> readMissing;
            std::array<Writer, sizeof...(I)> write;
        };
        return Ops{{entry<I>(&readStoredField<R, I>)...},
                   {entry<I>(&readMissingStoredField<R, I>)...},
                   {entry<I>(&writeStoredField<R, I>)...}};
    }
    template<std::size_t I, typename Fn>
    static constexpr Fn entry(Fn fn)
    {
        if constexpr (std::get<I>(fieldTable<R>).isStored())
            return fn;
        else
            return nullptr;
    }
    static constexpr auto ops = make(std::make_index_sequence<fieldCount<R>>{});
};

/// Appends R's stored body: the count of stored fields, then index byte and tagged value per
/// field, in R's write order.
template<TableRecord R>
void writeBody(ValueWriter& writer, const R& record)
{
    static constexpr auto order = storeWriteOrder<R>();
    static_assert(order.size() <= 255, "a stored body holds at most 255 fields");
    writer.writeByte(quint8(order.size()));
    for (std::size_t position : order)
        StoredFieldOps<R>::ops.write[position](writer, record);
}

/// Reads one stored body into R: the pairs in any order, a later pair with the same index
/// replacing an earlier one, unknown indices ignored, each value checked against its field's
/// kind; an index that does not occur gives an empty field, or fails for a required one.
/// Fields without a store index keep their member initialisers.
template<TableRecord R>
R readBody(ValueReader& reader)
{
    static constexpr auto positions = positionsByStoreIndex<R>();
    constexpr auto& ops = StoredFieldOps<R>::ops;
    R record{};
    std::array<bool, fieldCount<R>> seen{};
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const quint8 index = reader.readByte();
        const Value value = reader.readValue();
        const int position = positions[index];
        if (position < 0)
            continue;
        ops.read[std::size_t(position)](record, value);
        seen[std::size_t(position)] = true;
    }
    for (std::size_t position = 0; position < seen.size(); ++position)
        if (!seen[position] && ops.readMissing[position])
            ops.readMissing[position](record);
    return record;
}

} // namespace records

/// The adapter of a stored table record: type id R::storeTypeId, the body from R's table.
/// A record may hand-write its body instead with
/// `static void writeStoredBody(ValueWriter&, const Self&)` and
/// `static Self readStoredBody(ValueReader&)`.
template<StoredRecord R>
class RecordAdapterFor final : public RecordAdapter {
public:
    static_assert(R::storeTypeId >= AdapterRegistry::minTypeId && R::storeTypeId <= AdapterRegistry::maxTypeId,
                  "type ids run from 0 to 223");

    int typeId() const override { return R::storeTypeId; }
    std::type_index recordType() const override { return typeid(R); }
    QString typeName() const override { return QString::fromLatin1(R::recordName); }
    void write(ValueWriter& writer, const void* record) const override
    {
        const R& typed = *static_cast<const R*>(record);
        if constexpr (requires { R::writeStoredBody(writer, typed); })
            R::writeStoredBody(writer, typed);
        else
            records::writeBody(writer, typed);
    }
    Value read(ValueReader& reader) const override
    {
        if constexpr (requires { R::readStoredBody(reader); })
            return Value::fromRecord(R::readStoredBody(reader));
        else
            return Value::fromRecord(records::readBody<R>(reader));
    }
};

/// Registers R's adapter under R::storeTypeId (see AdapterRegistry::registerAdapter).
template<StoredRecord R>
Result<void, CodecError> registerRecordAdapter(AdapterRegistry& registry = AdapterRegistry::global(),
                                               AdapterRegistry::Registration registration
                                               = AdapterRegistry::Registration::normal)
{
    return registry.registerAdapter(std::make_shared<RecordAdapterFor<R>>(), registration);
}

/// Registers the adapters of R... in the order given; stops at the first refusal and
/// returns it.
template<StoredRecord... R>
Result<void, CodecError> registerRecordAdapters(AdapterRegistry& registry = AdapterRegistry::global())
{
    Result<void, CodecError> outcome{};
    ((outcome = registerRecordAdapter<R>(registry), outcome.ok()) && ...);
    return outcome;
}

/// The store's bytes of `record`: tag 32 + type id, then its body. Never throws.
template<ValueRecord R>
Result<QByteArray, CodecError> encodeRecord(const R& record, const AdapterRegistry& registry = AdapterRegistry::global())
{
    return encodeWith([&](ValueWriter& writer) { writer.writeRecord(record); }, registry);
}

/// Reads bytes that encodeRecord wrote; fails when they hold anything but an R. Never throws.
template<ValueRecord R>
Result<R, CodecError> decodeRecord(QByteArrayView bytes, const AdapterRegistry& registry = AdapterRegistry::global())
{
    Result<Value, CodecError> value = decodeValue(bytes, registry);
    if (!value)
        return failure(value.error());
    if (const R* record = value.value().template recordIf<R>())
        return *record;
    return failure(CodecError{QStringLiteral("Expected a %1 record, found %2.")
                                  .arg(QLatin1String(R::recordName), value.value().kindName())});
}

} // namespace zarv
