#pragma once

// The record kernel: a record is a plain struct whose members are listed once, in a field
// table, and whose JSON form, stored form, equality, hash and debug text all derive from
// that table. See app/foundation/records/README.md for how to declare one.

#include "foundation/records/record_field.h"
#include "foundation/records/record_json.h"
#include "foundation/records/record_store.h"

#include <QHashFunctions>
#include <QStringList>

#include <ostream>

namespace zarv {

namespace records {

/// The debug text of a field value: null, true, 12, 12.0, a text unquoted,
/// "2024-05-01 14:03:07.000", [a, b], {k: v}, a nested record's own text.
template<typename T>
QString textOf(const T& value)
{
    if constexpr (isOptional<T> || isShared<T>) {
        return value ? textOf(*value) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (isInteger<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return realToText(double(value));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return value.toIso8601(DateTime::Separator::Blank);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return Value(value).toString();
    } else if constexpr (isList<T>) {
        QStringList parts;
        for (const auto& element : value)
            parts.append(textOf(element));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else if constexpr (isTextMap<T>) {
        QStringList parts;
        for (const auto& [key, element] : value)
            parts.append(key + QStringLiteral(": ") + textOf(element));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
        return QString::fromStdString(value.dump());
    } else {
        return value.toString();
    }
}

/// How far a comparison looks into nested records: `record` uses each nested record's own
/// equality (an identity record equals only itself); `content` compares nested records,
/// identity ones included, field by field (see equalContent).
enum class Depth { record, content };

template<typename R>
bool equalContent(const R& a, const R& b);
template<typename R>
size_t hashContent(const R& record, size_t seed);

/// Plain equality of field values, with the record rules: reals by value (0.0 equals -0.0,
/// a not-a-number equals itself), 5 equals 5.0 in Number and Value, lists element by element
/// in order, maps entry by entry in any order, nested records by their own equality (an
/// identity record only with itself) or, at Depth::content, by their fields, shared records
/// by their pointee.
template<Depth depth = Depth::record, typename T>
bool equalValues(const T& a, const T& b)
{
    if constexpr (isOptional<T>) {
        return a.has_value() == b.has_value() && (!a || equalValues<depth>(*a, *b));
    } else if constexpr (isShared<T>) {
        return a == b || (a && b && equalValues<depth>(*a, *b));
    } else if constexpr (std::is_floating_point_v<T>) {
        return realsEqual(double(a), double(b));
    } else if constexpr (isList<T>) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!equalValues<depth>(a[i], b[i]))
                return false;
        return true;
    } else if constexpr (isTextMap<T>) {
        return a.equalsUnordered(b, [](const auto& x, const auto& y) { return equalValues<depth>(x, y); });
    } else if constexpr (depth == Depth::content && TableRecord<T>) {
        return equalContent(a, b);
    } else {
        return a == b;
    }
}

/// A hash of a JSON value that agrees with its equality: numbers by value (1 and 1.0 hash
/// alike), arrays and objects in their order.
size_t hashJson(const nlohmann::ordered_json& json, size_t seed = 0);

/// A hash that agrees with equalValues at the same depth. A JSON member (an open map kept as
/// the backend sent it) compares with the JSON library's equality: objects key by key in
/// their order, numbers by value.
template<Depth depth = Depth::record, typename T>
size_t hashValue(const T& value, size_t seed = 0)
{
    if constexpr (isOptional<T> || isShared<T>) {
        return value ? hashValue<depth>(*value, seed) : hashCombine(seed, 0x6e756c6c);
    } else if constexpr (std::is_same_v<T, bool>) {
        return ::qHash(value, seed);
    } else if constexpr (isInteger<T>) {
        return hashInteger(qint64(value), seed);
    } else if constexpr (std::is_floating_point_v<T>) {
        return hashReal(double(value), seed);
    } else if constexpr (isList<T>) {
        size_t h = hashCombine(seed, 0x6c697374);
        for (const auto& element : value)
            h = hashCombine(h, hashValue<depth>(element));
        return h;
    } else if constexpr (isTextMap<T>) {
        size_t sum = 0;
        for (const auto& [key, element] : value)
            sum += hashCombine(::qHash(key), hashValue<depth>(element));
        return hashCombine(hashCombine(seed, 0x6d6170), sum);
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
        return hashJson(value, seed);
    } else if constexpr (depth == Depth::content && TableRecord<T>) {
        return hashContent(value, seed);
    } else {
        return qHash(value, seed);
    }
}

/// "KeyValuePair(key: a, value: null)": the record name, then every field of the table in
/// declaration order as name: value, masked fields as ***.
// Unconstrained: the record's own members call it before its field table is complete.
template<typename R>
QString text(const R& record)
{
    QString out = QLatin1String(R::recordName) + QLatin1Char('(');
    bool first = true;
    forEachField<R>([&](const auto& field) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(field.name) + QStringLiteral(": ");
        out += field.maskedInText ? QStringLiteral("***") : textOf(record.*field.member);
    });
    return out + QLatin1Char(')');
}

/// Field-wise equality over the table, in declaration order; an identity record equals only
/// itself.
// Unconstrained: the record's own members call it before its field table is complete.
template<typename R>
bool equal(const R& a, const R& b)
{
    if (&a == &b)
        return true;
    if constexpr (equalityOf<R>() == Equality::identity) {
        return false;
    } else {
        return applyFields(
            [&](const auto&... field) { return (equalValues(a.*field.member, b.*field.member) && ...); },
            fieldTable<R>);
    }
}

/// The record type and every field in declaration order; an identity record hashes by its
/// address.
// Unconstrained: the record's own members call it before its field table is complete.
template<typename R>
size_t hash(const R& record, size_t seed)
{
    if constexpr (equalityOf<R>() == Equality::identity) {
        return ::qHash(quintptr(&record), seed);
    } else {
        size_t h = hashCombine(seed, ::qHash(QLatin1String(R::recordName)));
        forEachField<R>([&](const auto& field) { h = hashCombine(h, hashValue(record.*field.member)); });
        return h;
    }
}

/// Field-wise equality over the table whatever the record's kind, looking through nested
/// records (identity and shared ones included) by their fields too: "holds the same data".
/// For a record that must read back from the store equal to what was written although it
/// nests identity records.
template<typename R>
bool equalContent(const R& a, const R& b)
{
    return applyFields(
        [&](const auto&... field) { return (equalValues<Depth::content>(a.*field.member, b.*field.member) && ...); },
        fieldTable<R>);
}

/// A hash that agrees with equalContent.
template<typename R>
size_t hashContent(const R& record, size_t seed)
{
    size_t h = hashCombine(seed, ::qHash(QLatin1String(R::recordName)));
    forEachField<R>([&](const auto& field) { h = hashCombine(h, hashValue<Depth::content>(record.*field.member)); });
    return h;
}

} // namespace records

/// One replaced field of copyWith: `with(&KeyValuePair::value, std::nullopt)`.
template<typename R, typename M>
struct FieldAssignment {
    M R::*member;
    M value;
};

template<typename R, typename M>
FieldAssignment<R, M> with(M R::*member, std::type_identity_t<M> value)
{
    return {member, std::move(value)};
}

/// A copy of `record` with the given fields replaced and every other one taken over; a field
/// given as empty (std::nullopt) becomes empty, a field not given keeps its value:
///
///     copyWith(pair, with(&KeyValuePair::value, std::nullopt))
///
/// The copy is a new record: one that is saved back in place (a `storedPlace` member, see
/// stored_place.h) is in no box until it is stored.
template<typename R, typename... M>
R copyWith(const R& record, FieldAssignment<R, M>... assignments)
{
    R copy = record;
    if constexpr (requires { copy.storedPlace.clear(); })
        copy.storedPlace.clear();
    ((copy.*assignments.member = std::move(assignments.value)), ...);
    return copy;
}

/// The debug text, for test output.
template<TableRecord R>
std::ostream& operator<<(std::ostream& out, const R& record)
{
    return out << record.toString().toStdString();
}

} // namespace zarv

/// The record's name, for the field table and the generic operations; a record that writes
/// all of its operations by hand starts with this alone.
#define ZARV_RECORD_BASE(Type)                                                                            \
    using Self = Type;                                                                                    \
    static constexpr const char* recordName = #Type;

/// Declares a record's operations from its field table (`static constexpr auto fields()`):
/// fromJson, toJson, toString, operator== and qHash. Their bodies come from
/// ZARV_RECORD_DEFINITIONS(Type) in one source file, so that a file including the record does
/// not instantiate the generic operations again.
#define ZARV_RECORD(Type)                                                                                 \
    ZARV_RECORD_BASE(Type)                                                                                \
    static ::zarv::Result<Type, ::zarv::JsonReadError> fromJson(const nlohmann::ordered_json& json);      \
    nlohmann::ordered_json toJson() const;                                                                \
    QString toString() const;                                                                             \
    bool operator==(const Type& other) const;                                                             \
    size_t recordHash(size_t seed) const;                                                                 \
    friend size_t qHash(const Type& record, size_t seed = 0) { return record.recordHash(seed); }

/// The bodies of the operations that ZARV_RECORD declares; in the namespace of the record, in
/// exactly one source file (a record of one source file's own may leave some unused).
#define ZARV_RECORD_DEFINITIONS(Type)                                                                     \
    [[maybe_unused]] ::zarv::Result<Type, ::zarv::JsonReadError> Type::fromJson(                          \
        const nlohmann::ordered_json& json)                                                               \
    {                                                                                                     \
        return ::zarv::records::readJson<Type>(json);                                                     \
    }                                                                                                     \
    [[maybe_unused]] nlohmann::ordered_json Type::toJson() const { return ::zarv::records::writeJson(*this); } \
    [[maybe_unused]] QString Type::toString() const { return ::zarv::records::text(*this); }              \
    [[maybe_unused]] bool Type::operator==(const Type& other) const                                       \
    {                                                                                                     \
        return ::zarv::records::equal(*this, other);                                                      \
    }                                                                                                     \
    [[maybe_unused]] size_t Type::recordHash(size_t seed) const { return ::zarv::records::hash(*this, seed); }

/// ZARV_RECORD for a record with a stored form under `typeId` (0 to 223).
#define ZARV_STORED_RECORD(Type, typeId)                                                                  \
    ZARV_RECORD(Type)                                                                                     \
    static constexpr int storeTypeId = typeId;
