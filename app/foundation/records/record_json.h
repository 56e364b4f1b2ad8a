#pragma once

#include "foundation/records/record_field.h"
#include "foundation/store/value_codec.h"
#include "utilities/result.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>

namespace zarv {

/// Why a record could not be read from JSON: the first value of a kind that its field does
/// not accept, with the path to it, for example
/// `ItemModel.taxProductCode ("tax_product_code"): KeyValuePair.key ("key"): expected a text, found a number`.
struct JsonReadError {
    QString message;
};

/// The error channel inside a running fromJson (field readers, nested records): thrown by
/// failJsonRead and caught by the record's fromJson, which hands it out as a JsonReadError.
class JsonReadFailure : public MessageException {
public:
    using MessageException::MessageException;
};

/// Fails the reading of the record being read from JSON.
[[noreturn]] inline void failJsonRead(QString message)
{
    throw JsonReadFailure(std::move(message));
}

namespace records {

/// "a text", "a number", "an object", ... for error messages.
QString jsonKindName(const nlohmann::ordered_json& json);
[[noreturn]] void failJsonKind(const char* expected, const nlohmann::ordered_json& found);
/// The integer of a JSON number: integers as they are, reals cut toward zero; fails on any
/// other kind and outside [min, max].
qint64 jsonInteger(const nlohmann::ordered_json& json, qint64 min, qint64 max);
/// The text of a JSON string (UTF-8).
QString jsonText(const nlohmann::ordered_json& json);

/// Reads a `T` from a JSON value by the reading table of the records:
///   text <- string; integer <- any number, a real cut toward zero; real <- any number;
///   Number <- any number, keeping its kind; flag <- true/false; DateTime <- ISO 8601 text;
///   Value <- anything, unconverted; QList<E> <- array, each element read as E;
///   TextMap<E> <- object, each value read as E; a record <- object, by its fromJson;
///   std::optional<E> and std::shared_ptr<E> <- null as empty, else as E.
/// Anything else fails. Custom field readers may call it for the parts they read normally.
template<typename T>
T readJsonAs(const nlohmann::ordered_json& json)
{
    if constexpr (isOptional<T>) {
        if (json.is_null())
            return std::nullopt;
        return readJsonAs<typename T::value_type>(json);
    } else if constexpr (isShared<T>) {
        if (json.is_null())
            return nullptr;
        return std::make_shared<typename T::element_type>(readJsonAs<typename T::element_type>(json));
    } else if constexpr (std::is_same_v<T, Value>) {
        return Value::fromJson(json);
    } else if constexpr (std::is_same_v<T, QString>) {
        return jsonText(json);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean())
            failJsonKind("a flag", json);
        return json.get<bool>();
    } else if constexpr (isInteger<T>) {
        return T(jsonInteger(json, qint64(std::numeric_limits<T>::min()), qint64(std::numeric_limits<T>::max())));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.is_number())
            failJsonKind("a number", json);
        return T(json.get<double>());
    } else if constexpr (std::is_same_v<T, Number>) {
        if (json.is_number_float())
            return Number(json.get<double>());
        return Number(jsonInteger(json, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        if (!json.is_string())
            failJsonKind("an ISO 8601 date-time", json);
        const QString text = jsonText(json);
        const std::optional<DateTime> parsed = DateTime::parse(text);
        if (!parsed)
            failJsonRead(QStringLiteral("\"%1\" is not an ISO 8601 date-time").arg(text));
        return *parsed;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (!json.is_array())
            failJsonKind("an array of bytes", json);
        QByteArray bytes;
        for (const auto& element : json)
            bytes.append(char(jsonInteger(element, 0, 255)));
        return bytes;
    } else if constexpr (isList<T>) {
        if (!json.is_array())
            failJsonKind("an array", json);
        T list;
        list.reserve(qsizetype(json.size()));
        int position = 0;
        for (const auto& element : json) {
            try {
                list.append(readJsonAs<typename T::value_type>(element));
            } catch (const JsonReadFailure& failed) {
                failJsonRead(QStringLiteral("element %1: %2").arg(position).arg(failed.message()));
            }
            ++position;
        }
        return list;
    } else if constexpr (isTextMap<T>) {
        if (!json.is_object())
            failJsonKind("an object", json);
        T map;
        map.reserve(qsizetype(json.size()));
        for (const auto& [key, element] : json.items()) {
            const QString name = QString::fromStdString(key);
            try {
                map.insert(name, readJsonAs<typename T::mapped_type>(element));
            } catch (const JsonReadFailure& failed) {
                failJsonRead(QStringLiteral("\"%1\": %2").arg(name, failed.message()));
            }
        }
        return map;
    } else {
        static_assert(TableRecord<T>, "no JSON reading for this member type");
        if (!json.is_object())
            failJsonKind("an object", json);
        auto nested = T::fromJson(json);
        if (!nested)
            failJsonRead(nested.error().message);
        return std::move(nested).value();
    }
}

/// The JSON form of a `T`: texts as strings, integers as integers, reals as reals (written
/// with a fraction, 10.0), a Number in the kind it holds, DateTime as ISO 8601 text,
/// lists as arrays, TextMaps as objects in their order, records by their toJson, empty
/// optionals and null shared records as null.
template<typename T>
nlohmann::ordered_json writeJsonAs(const T& value)
{
    if constexpr (isOptional<T> || isShared<T>) {
        if (!value)
            return nullptr;
        return writeJsonAs(*value);
    } else if constexpr (std::is_same_v<T, Value>) {
        return value.toJson();
    } else if constexpr (std::is_same_v<T, QString>) {
        return value.toStdString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (isInteger<T>) {
        return qint64(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return double(value);
    } else if constexpr (std::is_same_v<T, Number>) {
        if (value.isInteger())
            return value.toInteger();
        return value.toReal();
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return value.toIso8601().toStdString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return Value(value).toJson();
    } else if constexpr (isList<T>) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : value)
            array.push_back(writeJsonAs(element));
        return array;
    } else if constexpr (isTextMap<T>) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, element] : value)
            object[key.toStdString()] = writeJsonAs(element);
        return object;
    } else {
        static_assert(TableRecord<T>, "no JSON form for this member type");
        return value.toJson();
    }
}

template<TableRecord R, std::size_t I>
void readJsonField(R& record, const nlohmann::ordered_json& json)
{
    constexpr const auto& field = fieldAt<R, I>();
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    try {
        if constexpr (field.hasJsonReader())
            record.*field.member = field.jsonReader(json);
        else
            record.*field.member = readJsonAs<M>(json);
    } catch (const JsonReadFailure& failed) {
        failJsonRead(QStringLiteral("%1.%2 (\"%3\"): %4")
                         .arg(QLatin1String(R::recordName), QLatin1String(field.name), QLatin1String(field.jsonKey),
                              failed.message()));
    }
}

/// For each JSON key of R, the reader of its field.
template<TableRecord R>
const std::unordered_map<std::string_view, void (*)(R&, const nlohmann::ordered_json&)>& jsonReaders()
{
    static_assert(jsonKeysUnique<R>());
    using Reader = void (*)(R&, const nlohmann::ordered_json&);
    static const auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        std::unordered_map<std::string_view, Reader> map;
        (
            [&] {
                constexpr const auto& field = fieldAt<R, I>();
                if constexpr (field.isInJson() && field.readFromJson)
                    map.emplace(field.jsonKey, &readJsonField<R, I>);
            }(),
            ...);
        return map;
    }(std::make_index_sequence<fieldCount<R>>{});
    return readers;
}

/// Reads R from a JSON object: every key of the table that is present and not null is read
/// by its field's kind (or its own reader); missing keys and nulls keep the record's
/// default (the member initialiser); unknown keys are ignored. The first value of a kind the
/// field does not accept fails the whole reading.
// Unconstrained: the record's own members call it before its field table is complete.
template<typename R>
Result<R, JsonReadError> readJson(const nlohmann::ordered_json& json)
{
    try {
        if (!json.is_object())
            failJsonRead(QStringLiteral("%1: expected an object, found %2")
                             .arg(QLatin1String(R::recordName), jsonKindName(json)));
        const auto& readers = jsonReaders<R>();
        R record{};
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (it->is_null())
                continue;
            auto reader = readers.find(it.key());
            if (reader != readers.end())
                reader->second(record, *it);
        }
        return record;
    } catch (const JsonReadFailure& failed) {
        return failure(JsonReadError{failed.message()});
    } catch (const std::exception& failed) {
        return failure(JsonReadError{QString::fromUtf8(failed.what())});
    }
}

/// Whether R's JSON form leaves out every empty field (`static constexpr bool
/// jsonOmitsEmpty = true;`), as if each field were marked omitWhenEmpty.
template<typename R>
constexpr bool omitsEmptyInJson()
{
    if constexpr (requires { R::jsonOmitsEmpty; })
        return R::jsonOmitsEmpty;
    else
        return false;
}

/// The JSON object of R: every field with a JSON key, in declaration order, an empty one as
/// null unless it is omitted when empty (the field's omitWhenEmpty or the record's
/// jsonOmitsEmpty).
// Unconstrained: the record's own members call it before its field table is complete.
template<typename R>
nlohmann::ordered_json writeJson(const R& record)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr const auto& field = fieldAt<R, I>();
                if constexpr (field.isInJson() && field.writtenToJson) {
                    const auto& value = record.*field.member;
                    if ((field.omittedWhenEmpty || omitsEmptyInJson<R>()) && isEmpty(value))
                        return;
                    if constexpr (field.hasJsonWriter())
                        object[field.jsonKey] = field.jsonWriter(value);
                    else
                        object[field.jsonKey] = writeJsonAs(value);
                }
            }(),
            ...);
    }(std::make_index_sequence<fieldCount<R>>{});
    return object;
}

} // namespace records

} // namespace zarv
