#pragma once

#include "foundation/records/record_field.h"
#include "foundation/store/adapter_registry.h"
#include "foundation/store/value_codec.h"

#include <bitset>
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
    const auto& field = fieldAt<R, I>();
    return QStringLiteral("%1.%2 (index %3)").arg(QLatin1String(R::recordName), QLatin1String(field.name)).arg(field.storeIndex);
}

template<TableRecord R, std::size_t I>
void readStoredField(R& record, const Value& value)
{
    constexpr const auto& field = fieldAt<R, I>();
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

template<typename T>
struct PlainOf {
    using type = T;
};
template<typename T>
struct PlainOf<std::optional<T>> {
    using type = T;
};
template<typename T>
struct SharedOf {
    using type = T;
};
template<typename T>
struct SharedOf<std::shared_ptr<T>> {
    using type = T;
};

/// Reads the next stored value straight into `member` when it is of the plain kind that M
/// declares (a text, a flag or a real, plain or optional) or, when `acceptsAbsent`, absent;
/// otherwise consumes nothing and returns false, and the value takes the way through Value
/// with all of readStoredAs's checks. Both ways give the same member and the same errors.
template<typename M>
bool readStoredDirectly(M& member, ValueReader& reader, bool acceptsAbsent)
{
    using Plain = typename PlainOf<M>::type;
    if constexpr (std::is_same_v<Plain, QString> || std::is_same_v<Plain, bool> || std::is_same_v<Plain, double>) {
        const quint8 tag = reader.peekTag();
        if (tag == ValueTag::null) {
            if constexpr (isOptional<M>) {
                if (acceptsAbsent) {
                    reader.readByte();
                    member = std::nullopt;
                    return true;
                }
            }
            return false;
        }
        if constexpr (std::is_same_v<Plain, QString>) {
            if (tag != ValueTag::text)
                return false;
            reader.readByte();
            member = reader.readUtf8(reader.readUint32());
        } else if constexpr (std::is_same_v<Plain, bool>) {
            if (tag != ValueTag::boolean)
                return false;
            reader.readByte();
            member = reader.readByte() != 0;
        } else {
            if (tag != ValueTag::real)
                return false;
            reader.readByte();
            member = reader.readDouble();
        }
        return true;
    } else {
        Q_UNUSED(member);
        Q_UNUSED(reader);
        Q_UNUSED(acceptsAbsent);
        return false;
    }
}

/// Reads field I from the next value of `reader` (see readStoredField).
template<TableRecord R, std::size_t I>
void readNextStoredField(R& record, ValueReader& reader)
{
    constexpr const auto& field = fieldAt<R, I>();
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    if constexpr (!field.hasStoreReader()) {
        if (readStoredDirectly(record.*field.member, reader, isOptional<M> && !field.requiredInStore))
            return;
    }
    readStoredField<R, I>(record, reader.readValue());
}

template<TableRecord R, std::size_t I>
void writeStoredField(ValueWriter& writer, const R& record)
{
    constexpr const auto& field = fieldAt<R, I>();
    writer.writeByte(quint8(field.storeIndex));
    if constexpr (field.hasStoreWriter())
        field.storeWriter(writer, record.*field.member);
    else
        writeStoredAs(writer, record.*field.member);
}

template<TableRecord R>
struct StoredFieldOps {
    using NextReader = void (*)(R&, ValueReader&);
    using MissingReader = void (*)(R&);
    using Writer = void (*)(ValueWriter&, const R&);

    template<std::size_t... I>
    static constexpr auto make(std::index_sequence<I...>)
    {
        struct Ops {
            std::array<NextReader, sizeof...(I)> readNext;
            std::array<MissingReader, sizeof...(I)> readMissing;
            std::array<Writer, sizeof...(I)> write;
        };
        return Ops{{entry<I>(&readNextStoredField<R, I>)...},
                   {entry<I>(&readMissingStoredField<R, I>)...},
                   {entry<I>(&writeStoredField<R, I>)...}};
    }
    template<std::size_t I, typename Fn>
    static constexpr Fn entry(Fn fn)
    {
        if constexpr (fieldAt<R, I>().isStored())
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

/// A set of store indices (0 to 255).
using StoredFieldSet = std::bitset<256>;

/// The store indices of the given members of R's table: `storedFieldSet(&ItemModel::pk,
/// &ItemModel::name)`. Members without a store index add nothing.
template<TableRecord R, typename... M>
StoredFieldSet storedFieldSet(M R::*... members)
{
    StoredFieldSet set;
    forEachField<R>([&](const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        const auto add = [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), typename Field::Member R::*>) {
                if (field.isStored() && field.member == member)
                    set.set(std::size_t(field.storeIndex));
            }
        };
        (add(members), ...);
    });
    return set;
}

/// The store index of one member of R's table, -1 when it has none.
template<TableRecord R, typename M>
int storeIndexOf(M R::*member)
{
    const StoredFieldSet set = storedFieldSet<R>(member);
    for (std::size_t index = 0; index < set.size(); ++index)
        if (set.test(index))
            return int(index);
    return -1;
}

template<TableRecord R, bool everyField>
R readBodyOf(ValueReader& reader, const StoredFieldSet* wanted)
{
    static constexpr auto positions = positionsByStoreIndex<R>();
    static constexpr auto indices = storeIndices<R>();
    constexpr auto& ops = StoredFieldOps<R>::ops;
    R record{};
    std::array<bool, fieldCount<R>> seen{};
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const quint8 index = reader.readByte();
        const int position = positions[index];
        if constexpr (everyField) {
            if (position < 0) {
                reader.readValue();
                continue;
            }
        } else {
            if (position < 0 || !wanted->test(index)) {
                reader.skipValue();
                continue;
            }
        }
        ops.readNext[std::size_t(position)](record, reader);
        seen[std::size_t(position)] = true;
    }
    for (std::size_t position = 0; position < seen.size(); ++position) {
        if (seen[position] || !ops.readMissing[position])
            continue;
        if constexpr (!everyField) {
            if (!wanted->test(std::size_t(indices[position])))
                continue;
        }
        ops.readMissing[position](record);
    }
    return record;
}

/// Reads one stored body into R: the pairs in any order, a later pair with the same index
/// replacing an earlier one, unknown indices read and ignored, each value checked against
/// its field's kind; an index that does not occur gives an empty field, or fails for a
/// required one. Fields without a store index keep their member initialisers.
template<TableRecord R>
R readBody(ValueReader& reader)
{
    return readBodyOf<R, true>(reader, nullptr);
}

/// As readBody, but only the fields whose store index is in `wanted` are read (and checked);
/// every other value is stepped over and its field keeps its member initialiser.
template<TableRecord R>
R readBodyFields(ValueReader& reader, const StoredFieldSet& wanted)
{
    return readBodyOf<R, false>(reader, &wanted);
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

// ---- Checking stored bodies without making the records ----------------------------------
//
// For a box that keeps its records encoded: opening it must tell whether every entry reads,
// and making every record only to drop it costs more than reading the file. The check walks
// the same field table and follows the rules of readStoredAs, but makes nothing. It may give
// up (false) wherever it cannot tell cheaply (a custom store reader, a custom body, another
// adapter than a table record's own); only decoding then tells. It never passes bytes that
// decoding refuses.

namespace records {

template<TableRecord R>
bool checkBody(ValueReader& reader);

/// Checks the payload of a stored value with tag `tag` against the kind that T declares (see
/// readStoredAs): true when it reads, a CodecFailure when it does not, false when the check
/// cannot tell.
template<typename T>
bool checkStoredAs(ValueReader& reader, quint8 tag)
{
    if constexpr (isOptional<T> || isShared<T>) {
        if (tag == ValueTag::null)
            return true;
        using Inner = std::conditional_t<isOptional<T>, typename PlainOf<T>::type, typename SharedOf<T>::type>;
        return checkStoredAs<Inner>(reader, tag);
    } else if constexpr (std::is_same_v<T, Value>) {
        reader.checkPayload(tag);
        return true;
    } else if constexpr (std::is_same_v<T, QString>) {
        if (tag != ValueTag::text)
            return false;
        reader.checkUtf8(reader.readUint32());
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (tag != ValueTag::boolean)
            return false;
        reader.readByte();
        return true;
    } else if constexpr (isInteger<T>) {
        if (tag != ValueTag::integer)
            return false;
        const qint64 integer = reader.readIntegerPayload();
        return integer >= qint64(std::numeric_limits<T>::min()) && integer <= qint64(std::numeric_limits<T>::max());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (tag != ValueTag::real)
            return false;
        reader.readDouble();
        return true;
    } else if constexpr (std::is_same_v<T, Number>) {
        if (tag == ValueTag::integer)
            reader.readIntegerPayload();
        else if (tag == ValueTag::real)
            reader.readDouble();
        else
            return false;
        return true;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        if (tag != ValueTag::dateTime)
            return false;
        reader.readIntegerPayload();
        reader.readByte();
        return true;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (tag != ValueTag::bytes)
            return false;
        reader.checkPayload(tag);
        return true;
    } else if constexpr (isList<T>) {
        using E = typename T::value_type;
        if constexpr (isInteger<E>) {
            if (tag == ValueTag::bytes) {
                reader.checkPayload(tag);
                return true;
            }
        }
        quint8 elementTag = 0;
        switch (tag) {
        case ValueTag::integerList: elementTag = ValueTag::integer; break;
        case ValueTag::realList: elementTag = ValueTag::real; break;
        case ValueTag::booleanList: elementTag = ValueTag::boolean; break;
        case ValueTag::textList: elementTag = ValueTag::text; break;
        case ValueTag::list: break;
        default: return false;
        }
        const quint32 count = reader.readUint32();
        for (quint32 i = 0; i < count; ++i) {
            if (!checkStoredAs<E>(reader, elementTag != 0 ? elementTag : reader.readByte()))
                return false;
        }
        return true;
    } else if constexpr (isTextMap<T>) {
        if (tag != ValueTag::map)
            return false;
        const quint32 count = reader.readUint32();
        for (quint32 i = 0; i < count; ++i) {
            if (reader.readByte() != ValueTag::text)
                return false;
            reader.checkUtf8(reader.readUint32());
            if (!checkStoredAs<typename T::mapped_type>(reader, reader.readByte()))
                return false;
        }
        return true;
    } else {
        static_assert(ValueRecord<T>, "no stored form for this member type");
        if constexpr (StoredRecord<T> && !requires(ValueReader& r) { T::readStoredBody(r); }) {
            if (tag < ValueTag::firstRecord)
                return false;
            const std::shared_ptr<const RecordAdapter> adapter = reader.registry().adapterFor(tag - ValueTag::firstRecord);
            const RecordAdapter* registered = adapter.get();
            if (!registered || typeid(*registered) != typeid(RecordAdapterFor<T>))
                return false;
            return checkBody<T>(reader);
        } else {
            return false;
        }
    }
}

template<TableRecord R, std::size_t I>
bool checkStoredField(ValueReader& reader, quint8 tag)
{
    constexpr const auto& field = fieldAt<R, I>();
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    if constexpr (field.hasStoreReader()) {
        return false;
    } else {
        if (tag == ValueTag::null && (field.requiredInStore || !isNullable<M>))
            return false;
        return checkStoredAs<M>(reader, tag);
    }
}

/// Whether field I may be missing from a body: read as empty without a failure.
template<TableRecord R, std::size_t I>
constexpr bool mayBeMissing()
{
    constexpr const auto& field = fieldAt<R, I>();
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    return !field.hasStoreReader() && !field.requiredInStore && isNullable<M>;
}

template<TableRecord R>
struct StoredFieldChecks {
    using Check = bool (*)(ValueReader&, quint8);

    template<std::size_t... I>
    static constexpr auto make(std::index_sequence<I...>)
    {
        struct Checks {
            std::array<Check, sizeof...(I)> check;
            std::array<bool, sizeof...(I)> mayBeMissing;
        };
        return Checks{{&checkStoredField<R, I>...}, {mayBeMissing<R, I>()...}};
    }
    static constexpr auto checks = make(std::make_index_sequence<fieldCount<R>>{});
};

/// Checks one stored body of R (see readBody) without making the record: true when it reads,
/// false when it does not or the check cannot tell. Never throws past a CodecFailure.
template<TableRecord R>
bool checkBody(ValueReader& reader)
{
    static constexpr auto positions = positionsByStoreIndex<R>();
    static constexpr auto indices = storeIndices<R>();
    constexpr auto& checks = StoredFieldChecks<R>::checks;
    std::array<bool, fieldCount<R>> seen{};
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int position = positions[reader.readByte()];
        const quint8 tag = reader.readByte();
        if (position < 0) {
            reader.checkPayload(tag);
            continue;
        }
        if (!checks.check[std::size_t(position)](reader, tag))
            return false;
        seen[std::size_t(position)] = true;
    }
    for (std::size_t position = 0; position < seen.size(); ++position) {
        if (!seen[position] && indices[position] != notStored && !checks.mayBeMissing[position])
            return false;
    }
    return true;
}

} // namespace records

/// True when `bytes` certainly read as an R with R's own adapter of `registry` (as
/// decodeStoredRecord reads them), found without making the record; false when they may not
/// (only decoding then tells). Never throws.
template<StoredRecord R>
bool certainlyReadable(QByteArrayView bytes, const AdapterRegistry& registry)
{
    if constexpr (requires(ValueReader& reader) { R::readStoredBody(reader); }) {
        return false;
    } else {
        const std::shared_ptr<const RecordAdapter> adapter = registry.adapterFor(R::storeTypeId);
        const RecordAdapter* registered = adapter.get();
        if (bytes.isEmpty() || quint8(bytes.front()) != ValueTag::firstRecord + R::storeTypeId || !registered
            || typeid(*registered) != typeid(RecordAdapterFor<R>))
            return false;
        try {
            ValueReader reader(bytes.sliced(1), registry);
            return records::checkBody<R>(reader);
        } catch (...) {
            return false;
        }
    }
}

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

/// Reads only the fields in `wanted` of bytes that encodeRecord wrote (see
/// records::readBodyFields): for readers that look at a few fields of many records whose
/// bytes were read whole before, such as a box's entries. Fails when the bytes hold anything
/// but an R. Never throws.
template<StoredRecord R>
Result<R, CodecError> decodeRecordFields(QByteArrayView bytes, const records::StoredFieldSet& wanted,
                                        const AdapterRegistry& registry = AdapterRegistry::global())
{
    if (bytes.isEmpty() || quint8(bytes.front()) != ValueTag::firstRecord + R::storeTypeId)
        return decodeRecord<R>(bytes, registry);
    try {
        ValueReader reader(bytes.sliced(1), registry);
        return records::readBodyFields<R>(reader, wanted);
    } catch (const CodecFailure& failed) {
        return failure(CodecError{failed.message()});
    } catch (const std::exception& failed) {
        return failure(CodecError{QString::fromUtf8(failed.what())});
    }
}

/// Hands `visit(storeIndex, reader)` each value of the R in `bytes` (as encodeRecord wrote
/// it) whose store index is in `wanted`, in stored order, without making the record: `visit`
/// consumes that one value and may fail with ValueReader::fail; a later pair with the same
/// index comes again. Every other value is stepped over. For scans that compare a few fields
/// of many records whose bytes were read whole before. False when the bytes hold no plain
/// body of an R or `visit` or a step fails: decodeRecordFields then gives the record or its
/// error. Never throws.
template<TableRecord R, typename Visit>
bool visitStoredFields(QByteArrayView bytes, const records::StoredFieldSet& wanted, Visit&& visit,
                       const AdapterRegistry& registry = AdapterRegistry::global())
{
    if (bytes.isEmpty() || quint8(bytes.front()) != ValueTag::firstRecord + R::storeTypeId)
        return false;
    try {
        ValueReader reader(bytes.sliced(1), registry);
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const quint8 index = reader.readByte();
            if (wanted.test(index))
                visit(index, reader);
            else
                reader.skipValue();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zarv
