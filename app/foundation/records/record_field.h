#pragma once

#include "foundation/store/text_map.h"
#include "foundation/store/value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zarv {

class ValueWriter;

/// The store index of a field that is not part of the stored form.
inline constexpr int notStored = -1;
/// The JSON key of a field that is not part of the JSON form.
inline constexpr const char* notInJson = nullptr;

/// How a record compares: by its fields (a value record), or only with itself, hashing by
/// its address (an identity record).
enum class Equality { byFields, identity };

namespace records {

template<std::size_t I, typename F>
struct FieldSlot {
    F field;
};

template<typename Indices, typename... Fs>
struct FieldSlots;

template<std::size_t... Is, typename... Fs>
struct FieldSlots<std::index_sequence<Is...>, Fs...> : FieldSlot<Is, Fs>... {
    constexpr explicit FieldSlots(const Fs&... fields) : FieldSlot<Is, Fs>{fields}... {}
};

template<std::size_t I, typename F>
constexpr const F& slotField(const FieldSlot<I, F>& slot)
{
    return slot.field;
}

} // namespace records

/// A record's field table: the rows in declaration order, `return FieldList{ZARV_FIELD(...), ...};`.
/// A plain holder rather than std::tuple: a tuple of fifty rows costs every file that sees the
/// table seconds of constructor overload checks, this one a single constructor.
template<typename... Fs>
struct FieldList : records::FieldSlots<std::index_sequence_for<Fs...>, Fs...> {
    using records::FieldSlots<std::index_sequence_for<Fs...>, Fs...>::FieldSlots;
    static constexpr std::size_t size = sizeof...(Fs);
};
template<typename... Fs>
FieldList(Fs...) -> FieldList<Fs...>;

namespace records {

template<typename L>
struct FieldListSize;
template<typename... Fs>
struct FieldListSize<FieldList<Fs...>> : std::integral_constant<std::size_t, sizeof...(Fs)> {};

/// Row I of a table.
template<std::size_t I, typename... Fs>
constexpr const auto& fieldOf(const FieldList<Fs...>& list)
{
    return slotField<I>(list);
}

/// `fn(row0, row1, ...)` over a table.
template<typename Fn, typename L>
constexpr decltype(auto) applyFields(Fn&& fn, const L& list)
{
    return [&]<std::size_t... Is>(std::index_sequence<Is...>) -> decltype(auto) {
        return fn(fieldOf<Is>(list)...);
    }(std::make_index_sequence<FieldListSize<L>::value>{});
}

} // namespace records


/// One row of a record's field table: everything the generic record operations need to know
/// about one member. Made with ZARV_FIELD; the options are chained:
///
///     ZARV_FIELD(pin, 6, "pin").masked()
///
/// `jsonReader`, `jsonWriter`, `storeReader` and `storeWriter` replace the standard
/// conversion of this one field. A JSON reader receives the non-null JSON value of the key
/// (a missing key and null keep the default) and fails with failJsonRead(); a store reader
/// receives the stored value (null included) and fails with ValueReader::fail().
template<typename R, typename M>
struct Field {
    using Record = R;
    using Member = M;
    using JsonReader = M (*)(const nlohmann::ordered_json&);
    using JsonWriter = nlohmann::ordered_json (*)(const M&);
    using StoreReader = M (*)(const Value&);
    using StoreWriter = void (*)(ValueWriter&, const M&);

    constexpr Field(const char* fieldName, M R::*fieldMember, int fieldStoreIndex, const char* fieldJsonKey)
        : name(fieldName), member(fieldMember), storeIndex(fieldStoreIndex), jsonKey(fieldJsonKey)
    {}

    /// The member's name, as the debug text shows it.
    const char* name;
    M R::*member;
    /// 0 to 255, or notStored.
    int storeIndex;
    /// The JSON key, or notInJson.
    const char* jsonKey;

    /// toJson leaves the key out while the field is empty (absent).
    bool omittedWhenEmpty = false;
    /// The stored form must hold a value here; implied for members that are not optional.
    bool requiredInStore = false;
    /// The debug text shows "***" instead of the value, whatever it holds.
    bool maskedInText = false;
    /// Whether fromJson reads the key and toJson writes it.
    bool readFromJson = true;
    bool writtenToJson = true;
    JsonReader jsonReader = nullptr;
    JsonWriter jsonWriter = nullptr;
    StoreReader storeReader = nullptr;
    StoreWriter storeWriter = nullptr;

    constexpr Field omitWhenEmpty() const { return with([](Field& f) { f.omittedWhenEmpty = true; }); }
    constexpr Field required() const { return with([](Field& f) { f.requiredInStore = true; }); }
    constexpr Field masked() const { return with([](Field& f) { f.maskedInText = true; }); }
    /// Read from JSON but never written to it.
    constexpr Field jsonReadOnly() const { return with([](Field& f) { f.writtenToJson = false; }); }
    /// Written to JSON but never read from it.
    constexpr Field jsonWriteOnly() const { return with([](Field& f) { f.readFromJson = false; }); }
    constexpr Field readJsonWith(JsonReader reader) const { return with([&](Field& f) { f.jsonReader = reader; }); }
    constexpr Field writeJsonWith(JsonWriter writer) const { return with([&](Field& f) { f.jsonWriter = writer; }); }
    constexpr Field readStoredWith(StoreReader reader) const { return with([&](Field& f) { f.storeReader = reader; }); }
    constexpr Field writeStoredWith(StoreWriter writer) const { return with([&](Field& f) { f.storeWriter = writer; }); }

    constexpr bool isStored() const { return storeIndex != notStored; }
    constexpr bool isInJson() const { return jsonKey != notInJson; }
    constexpr bool hasJsonReader() const { return jsonReader != nullptr; }
    constexpr bool hasJsonWriter() const { return jsonWriter != nullptr; }
    constexpr bool hasStoreReader() const { return storeReader != nullptr; }
    constexpr bool hasStoreWriter() const { return storeWriter != nullptr; }

private:
    template<typename Change>
    constexpr Field with(Change change) const
    {
        Field f = *this;
        change(f);
        return f;
    }
};

// ---- Member kinds ----------------------------------------------------------------------

namespace records {

template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template<typename T>
struct IsList : std::false_type {};
template<typename T>
struct IsList<QList<T>> : std::true_type {};
template<typename T>
struct IsTextMap : std::false_type {};
template<typename T>
struct IsTextMap<TextMap<T>> : std::true_type {};
template<typename T>
struct IsShared : std::false_type {};
template<typename T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

template<typename T>
inline constexpr bool isOptional = IsOptional<T>::value;
template<typename T>
inline constexpr bool isList = IsList<T>::value;
template<typename T>
inline constexpr bool isTextMap = IsTextMap<T>::value;
template<typename T>
inline constexpr bool isShared = IsShared<T>::value;
template<typename T>
inline constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

/// A member that may be empty: an optional, a value of open kind, a shared record.
template<typename T>
inline constexpr bool isNullable = isOptional<T> || isShared<T> || std::is_same_v<T, Value>;

template<typename T>
bool isEmpty(const T& value)
{
    if constexpr (isOptional<T> || isShared<T>)
        return !value;
    else if constexpr (std::is_same_v<T, Value>)
        return value.isNull();
    else
        return false;
}

} // namespace records

/// A record declared with a field table (ZARV_RECORD or ZARV_RECORD_BASE and fields()).
template<typename R>
concept TableRecord = requires {
    { R::recordName } -> std::convertible_to<const char*>;
    R::fields();
};

/// A table record with a stored form under a type id.
template<typename R>
concept StoredRecord = TableRecord<R> && requires {
    { R::storeTypeId } -> std::convertible_to<int>;
};

namespace records {

template<TableRecord R>
inline constexpr auto fieldTable = R::fields();
template<TableRecord R>
inline constexpr std::size_t fieldCount = FieldListSize<std::remove_cvref_t<decltype(R::fields())>>::value;

/// Row I of R's table.
template<TableRecord R, std::size_t I>
constexpr const auto& fieldAt()
{
    return fieldOf<I>(fieldTable<R>);
}

/// Calls `visit(field)` for every row of R's table, in declaration order.
template<TableRecord R, typename Visit>
void forEachField(Visit&& visit)
{
    applyFields([&](const auto&... field) { (visit(field), ...); }, fieldTable<R>);
}

template<TableRecord R>
consteval std::array<int, fieldCount<R>> storeIndices()
{
    std::array<int, fieldCount<R>> indices{};
    std::size_t i = 0;
    applyFields([&](const auto&... field) { ((indices[i++] = field.storeIndex), ...); }, fieldTable<R>);
    return indices;
}

template<TableRecord R>
consteval std::size_t storedFieldCount()
{
    std::size_t count = 0;
    for (int index : storeIndices<R>())
        count += index == notStored ? 0 : 1;
    return count;
}

/// The table position of each store index (-1 where none), checked: indices 0 to 255, each
/// used once.
template<TableRecord R>
consteval std::array<int, 256> positionsByStoreIndex()
{
    std::array<int, 256> positions{};
    positions.fill(-1);
    const auto indices = storeIndices<R>();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] == notStored)
            continue;
        if (indices[i] < 0 || indices[i] > 255)
            throw "a store index is outside 0 to 255";
        if (positions[std::size_t(indices[i])] != -1)
            throw "two fields share a store index";
        positions[std::size_t(indices[i])] = int(i);
    }
    return positions;
}

/// The table positions of the stored fields in the order they are written: R::storeWriteOrder
/// (a list of store indices) when the record has one, else ascending store index.
template<TableRecord R>
consteval std::array<std::size_t, storedFieldCount<R>()> storeWriteOrder()
{
    constexpr auto positions = positionsByStoreIndex<R>();
    std::array<std::size_t, storedFieldCount<R>()> order{};
    std::size_t n = 0;
    if constexpr (requires { R::storeWriteOrder; }) {
        if (R::storeWriteOrder.size() != order.size())
            throw "storeWriteOrder must list every stored field once";
        std::array<bool, 256> seen{};
        for (int index : R::storeWriteOrder) {
            if (index < 0 || index > 255 || positions[std::size_t(index)] == -1 || seen[std::size_t(index)])
                throw "storeWriteOrder must list every stored field once";
            seen[std::size_t(index)] = true;
            order[n++] = std::size_t(positions[std::size_t(index)]);
        }
    } else {
        for (int index = 0; index < 256; ++index)
            if (positions[std::size_t(index)] != -1)
                order[n++] = std::size_t(positions[std::size_t(index)]);
    }
    return order;
}

/// Checked: every JSON key is used by one field only.
template<TableRecord R>
consteval bool jsonKeysUnique()
{
    std::array<const char*, fieldCount<R>> keys{};
    std::size_t n = 0;
    applyFields([&](const auto&... field) { ((keys[n++] = field.jsonKey), ...); }, fieldTable<R>);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (keys[i] && keys[j] && std::string_view(keys[i]) == std::string_view(keys[j]))
                throw "two fields share a JSON key";
    return true;
}

template<TableRecord R>
consteval Equality equalityOf()
{
    if constexpr (requires { R::equality; })
        return R::equality;
    else
        return Equality::byFields;
}

} // namespace records

} // namespace zarv

/// One row of a record's field table: `ZARV_FIELD(member, storeIndex, "json_key")`, inside
/// the record's `static constexpr auto fields()`. Use notStored / notInJson for a field that
/// has no stored or no JSON form.
#define ZARV_FIELD(member, storeIndex, jsonKey)                                                           \
    ::zarv::Field<Self, decltype(Self::member)>(#member, &Self::member, storeIndex, jsonKey)
