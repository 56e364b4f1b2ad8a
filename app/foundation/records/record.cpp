/*
 * Supplies the non-template half of reading and hashing records: strict conversions from JSON
 * values to texts and integers, the wording of kind mismatches, and a recursive JSON hash. The
 * conversions test the kind first and hand any mismatch to one failure helper, so messages read
 * alike. The bodies of KeyValuePair's declared operations are also generated here.
 */
#include "foundation/records/record.h"
#include "foundation/records/key_value_pair.h"

#include <cmath>

namespace zarv::records {

QString jsonKindName(const nlohmann::ordered_json& json)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::null: return QStringLiteral("null");
    case Type::object: return QStringLiteral("an object");
    case Type::array: return QStringLiteral("an array");
    case Type::string: return QStringLiteral("a text");
    case Type::boolean: return QStringLiteral("a flag");
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float: return QStringLiteral("a number");
    case Type::binary: return QStringLiteral("binary data");
    case Type::discarded: return QStringLiteral("a discarded value");
    }
    return QStringLiteral("an unknown value");
}

// Must not return: jsonInteger ends with this call and has no value to give back after it.
void failJsonKind(const char* expected, const nlohmann::ordered_json& found)
{
    failJsonRead(QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), jsonKindName(found)));
}

qint64 jsonInteger(const nlohmann::ordered_json& json, qint64 min, qint64 max)
{
    // is_number_integer is also true for unsigned values, so these are excluded here and get their
    // own branch.
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        const auto value = json.get<qint64>();
        if (value < min || value > max)
            failJsonRead(QStringLiteral("the integer %1 is out of range").arg(value));
        return value;
    }
    if (json.is_number_unsigned()) {
        const auto value = json.get<quint64>();
        // A negative max is tested first, because cast to quint64 it would become huge and let
        // every value pass.
        if (max < 0 || value > quint64(max))
            failJsonRead(QStringLiteral("the integer %1 is out of range").arg(value));
        return qint64(value);
    }
    if (json.is_number_float()) {
        // Cut toward zero: 12.9 gives 12, -2.7 gives -2.
        const double value = std::trunc(json.get<double>());
        // Written as a negated range test so that a not-a-number, for which both comparisons are
        // false, fails too. The largest qint64 rounds up to 2^63 as a double, so 2^63 itself would
        // pass the range test; it is refused separately because the cast below would overflow.
        if (!(value >= double(min) && value <= double(max)) || value == 9223372036854775808.0)
            failJsonRead(QStringLiteral("the number %1 is out of range for an integer").arg(realToText(value)));
        return qint64(value);
    }
    failJsonKind("a number", json);
}

size_t hashJson(const nlohmann::ordered_json& json, size_t seed)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::object: {
        size_t h = hashCombine(seed, 0x6d6170);
        // Each key's hash goes into the seed for its value, so swapping the values of two keys
        // changes the result.
        for (const auto& [key, element] : json.items())
            h = hashJson(element, hashCombine(h, ::qHash(QString::fromStdString(key))));
        return h;
    }
    case Type::array: {
        size_t h = hashCombine(seed, 0x6c697374);
        for (const auto& element : json)
            h = hashJson(element, h);
        return h;
    }
    case Type::string: return ::qHash(QString::fromStdString(json.get_ref<const std::string&>()), seed);
    case Type::boolean: return ::qHash(json.get<bool>(), seed);
    case Type::number_integer:
    case Type::number_unsigned:
    // Integers above 2^53 may round to the same double and collide, which a hash allows; equal
    // numbers still hash alike.
    case Type::number_float: return hashReal(json.get<double>(), seed);
    default: return hashCombine(seed, 0x6e756c6c);
    }
}

QString jsonText(const nlohmann::ordered_json& json)
{
    if (!json.is_string())
        failJsonKind("a text", json);
    return QString::fromStdString(json.get_ref<const std::string&>());
}

void failStoredKind(const char* expected, const Value& found)
{
    ValueReader::fail(QStringLiteral("expected %1, found %2").arg(QString::fromUtf8(expected), found.kindName()));
}

} // namespace zarv::records

namespace zarv {

// Expanding this for the same record in a second source file would define its members twice and
// break the link.
ZARV_RECORD_DEFINITIONS(KeyValuePair)

} // namespace zarv
