#pragma once

#include "foundation/store/text_map.h"
#include "utilities/date_time.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <iosfwd>
#include <memory>
#include <optional>
#include <typeindex>
#include <variant>

namespace zarv {

/// 2^63: the first double above the range of a 64-bit integer.
inline constexpr double kTwoTo63 = 9223372036854775808.0;

class Value;
using ValueList = QList<Value>;
/// A map with text keys and values of any kind, in insertion order.
using ValueMap = TextMap<Value>;

// ---- Numbers ---------------------------------------------------------------------------

/// Hashes that agree with number equality: an integer and a real of the same value hash
/// alike, 0.0 and -0.0 hash alike, a not-a-number hashes by its bits.
size_t hashInteger(qint64 value, size_t seed = 0) noexcept;
size_t hashReal(double value, size_t seed = 0) noexcept;
/// Folds `hash` into `seed`; the order of the calls matters.
inline size_t hashCombine(size_t seed, size_t hash) noexcept
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

/// Reals compare by value, 0.0 equals -0.0, and two not-a-number values with the same bits
/// count as the same value (so a record holding one equals itself).
bool realsEqual(double a, double b) noexcept;
/// Exact comparison of an integer with a real: 5 equals 5.0, 2^53 + 1 does not equal 2^53.
bool integerEqualsReal(qint64 integer, double real) noexcept;

/// The shortest text that reads back to the same real, with ".0" when it would have neither
/// a point nor an exponent ("12.0", "0.25", "-0.0"); magnitudes of 10^21 and more or below
/// 10^-6 in exponent form ("1e+21", "1.5e-7"); "NaN", "Infinity", "-Infinity".
QString realToText(double value);

/// A number that keeps whether it is an integer or a real: the "either" kind of record
/// fields, which read and write the kind they were given. 5 equals 5.0.
class Number {
public:
    Number() : m_value(qint64(0)) {}
    template<std::integral I>
        requires(!std::same_as<I, bool>)
    Number(I value) : m_value(qint64(value))
    {}
    template<std::floating_point F>
    Number(F value) : m_value(double(value))
    {}

    bool isInteger() const { return m_value.index() == 0; }
    bool isReal() const { return m_value.index() == 1; }
    /// The integer, or a real cut toward zero.
    qint64 toInteger() const;
    double toReal() const { return isInteger() ? double(std::get<0>(m_value)) : std::get<1>(m_value); }

    friend bool operator==(const Number& a, const Number& b);
    friend size_t qHash(const Number& n, size_t seed = 0) noexcept
    {
        return n.isInteger() ? hashInteger(std::get<0>(n.m_value), seed) : hashReal(std::get<1>(n.m_value), seed);
    }
    /// "5" for an integer, "5.0" for a real (realToText).
    QString toString() const;

private:
    std::variant<qint64, double> m_value;
};

// ---- Records inside values -------------------------------------------------------------

/// A record held inside a Value, type-erased. Made by Value::fromRecord; the store's readers
/// produce them for nested records.
class RecordValue {
public:
    virtual ~RecordValue() = default;
    virtual std::type_index recordType() const = 0;
    /// The record's class name ("KeyValuePair"), as error texts name it.
    virtual QString typeName() const = 0;
    /// The type id the record carries itself, for records that are not typed by their C++
    /// class (RawRecord); typed records take theirs from their adapter.
    virtual std::optional<int> ownTypeId() const { return std::nullopt; }
    virtual const void* data() const = 0;
    virtual bool equals(const RecordValue& other) const = 0;
    virtual size_t hash(size_t seed) const = 0;
    virtual QString toString() const = 0;
    virtual nlohmann::ordered_json toJson() const = 0;
};

/// What a record type offers so that a Value can hold it: a class name, equality, a hash
/// and a text form (the record kernel of app/qir_zarv_models provides all of these).
template<typename R>
concept ValueRecord = requires(const R& r, size_t seed) {
    { R::recordName } -> std::convertible_to<const char*>;
    { r == r } -> std::convertible_to<bool>;
    { qHash(r, seed) } -> std::convertible_to<size_t>;
    { r.toString() } -> std::convertible_to<QString>;
};

template<ValueRecord R>
class RecordValueOf final : public RecordValue {
public:
    explicit RecordValueOf(R record) : m_record(std::move(record)) {}
    const R& record() const { return m_record; }

    std::type_index recordType() const override { return typeid(R); }
    QString typeName() const override { return QString::fromLatin1(R::recordName); }
    std::optional<int> ownTypeId() const override
    {
        if constexpr (requires { m_record.ownTypeId(); })
            return m_record.ownTypeId();
        else
            return std::nullopt;
    }
    const void* data() const override { return &m_record; }
    bool equals(const RecordValue& other) const override
    {
        return other.recordType() == recordType() && m_record == *static_cast<const R*>(other.data());
    }
    size_t hash(size_t seed) const override { return qHash(m_record, seed); }
    QString toString() const override { return m_record.toString(); }
    nlohmann::ordered_json toJson() const override
    {
        if constexpr (requires { m_record.toJson(); })
            return m_record.toJson();
        else
            return m_record.toString().toStdString();
    }

private:
    R m_record;
};

// ---- Value -----------------------------------------------------------------------------

/// The kind of a Value; the store's encoding keeps it through a write and a read.
enum class ValueKind { null, boolean, integer, real, text, bytes, list, map, dateTime, record };

/// The declared element kind of a list: a list of integers, reals, flags or texts without an
/// absent element is stored in a compact typed form; every other list element by element.
enum class ListKind { any, integer, real, boolean, text };

/// A value of open kind: what a record field of open type holds, what a JSON value of any
/// kind reads into, and what the store's value encoding reads and writes. Copies share
/// their lists, maps and records, which are never changed after the value is made.
///
/// Equality is deep: numbers by value (5 equals 5.0), lists element by element in order,
/// maps entry by entry in any order, records by their own equality. The hash agrees.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    template<std::same_as<bool> B>
    Value(B flag) : m_data(flag)
    {}
    template<std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I integer) : m_data(qint64(integer))
    {}
    template<std::floating_point F>
    Value(F real) : m_data(double(real))
    {}
    Value(const Number& number);
    Value(QString text) : m_data(std::move(text)) {}
    /// UTF-8 text.
    Value(const char* text) : m_data(QString::fromUtf8(text)) {}
    /// A raw byte buffer (stored with the byte-list tag).
    explicit Value(QByteArray bytes) : m_data(std::move(bytes)) {}
    Value(const DateTime& dateTime) : m_data(dateTime) {}
    Value(ValueList list, ListKind kind = ListKind::any);
    Value(ValueMap map);

    /// A list of texts (stored with the text-list tag unless an element is absent).
    static Value textList(const QList<QString>& texts);
    /// Holds `record`; its kind is record.
    template<ValueRecord R>
    static Value fromRecord(R record)
    {
        Value v;
        v.m_data = std::shared_ptr<const RecordValue>(std::make_shared<const RecordValueOf<R>>(std::move(record)));
        return v;
    }

    ValueKind kind() const { return ValueKind(m_data.index()); }
    bool isNull() const { return kind() == ValueKind::null; }
    bool isNumber() const { return kind() == ValueKind::integer || kind() == ValueKind::real; }

    // Accessors answer a neutral value (false, 0, empty) when the kind is another one.
    bool toBool() const;
    /// An integer, or a real cut toward zero.
    qint64 toInteger() const;
    /// A real, or an integer as a real.
    double toReal() const;
    std::optional<Number> toNumber() const;
    QString toText() const;
    QByteArray toBytes() const;
    DateTime toDateTime() const;
    /// The elements of a list; empty for every other kind.
    const ValueList& toList() const;
    ListKind listKind() const;
    const ValueMap& toMap() const;
    /// The record, or null when the value holds none.
    const RecordValue* recordValue() const;
    /// The record when it is an `R`, else null.
    template<typename R>
    const R* recordIf() const
    {
        const RecordValue* r = recordValue();
        return r && r->recordType() == typeid(R) ? static_cast<const R*>(r->data()) : nullptr;
    }

    friend bool operator==(const Value& a, const Value& b);

    /// The text form of records' debug texts: null, true, 12, 12.0, text unquoted,
    /// "2024-05-01 14:03:07.000", [a, b], {k: v}, a record's own text form.
    QString toString() const;
    /// "a text", "an integer", "a KeyValuePair record": for error messages.
    QString kindName() const;

    /// The JSON form: texts, numbers (integer or real as held), flags, null, arrays, objects;
    /// date-times as ISO 8601 text; byte buffers as arrays of numbers; records as their JSON.
    nlohmann::ordered_json toJson() const;
    /// Any JSON value, unconverted: integers stay integers, reals reals, arrays become lists
    /// and objects maps (in their key order).
    static Value fromJson(const nlohmann::ordered_json& json);

private:
    struct ListData;
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, std::shared_ptr<const ListData>,
                 std::shared_ptr<const ValueMap>, DateTime, std::shared_ptr<const RecordValue>>
        m_data;
};

struct Value::ListData {
    ListKind kind;
    ValueList items;
};

/// Agrees with operator==.
size_t qHash(const Value& value, size_t seed = 0) noexcept;

/// The text form, for test output.
std::ostream& operator<<(std::ostream& out, const Value& value);

} // namespace zarv
