/*
 * Implements a variant-like value with its equality, hashing, text form and conversion to and from
 * JSON. Numbers come first, because values compare and hash their integers and reals through the
 * same helpers, which keeps the hash in step with equality. The accessors read one alternative and
 * answer a neutral value for other kinds, while the larger operations switch on the kind and call
 * themselves for the elements of lists and maps. The kind is the index of the variant's
 * alternative, so the enum and the variant must list their members in the same order.
 */
#include "foundation/store/value.h"

#include <QHashFunctions>
#include <QStringList>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace zarv {

namespace {


// True when the real is a whole number that converts to qint64 without loss. The upper bound is
// exclusive since 2^63 is one past the largest integer, while -2^63 is itself the smallest one.
// Callers rely on this before casting, because a cast out of range is undefined.
bool isIntegral(double value)
{
    return std::isfinite(value) && std::trunc(value) == value && value >= -kTwoTo63 && value < kTwoTo63;
}

// A single shared empty list, so that toList can return a reference even when the value holds no
// list.
const ValueList& emptyList()
{
    static const ValueList empty;
    return empty;
}

const ValueMap& emptyMap()
{
    static const ValueMap empty;
    return empty;
}

QString joined(const QStringList& parts, QChar open, QChar close)
{
    return open + parts.join(QStringLiteral(", ")) + close;
}

} // namespace

size_t hashInteger(qint64 value, size_t seed) noexcept
{
    return ::qHash(value, seed);
}

// A whole real takes the integer's route, so 5.0 hashes as 5, and -0.0 becomes 0 there although
// its bits differ from those of 0.0. The rest, such as 0.5, 1e300 or a not-a-number, hash by their
// bits.
size_t hashReal(double value, size_t seed) noexcept
{
    if (isIntegral(value))
        return hashInteger(qint64(value), seed);
    return ::qHash(std::bit_cast<quint64>(value), seed);
}

bool realsEqual(double a, double b) noexcept
{
    // A not-a-number never equals itself under ==, so its bits are compared instead; two with
    // different bits stay unequal, as their hashes are taken from the bits too.
    return a == b || (std::isnan(a) && std::isnan(b) && std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b));
}

// The real is converted, not the integer: as a double, 2^53 + 1 would round to 2^53 and the two
// would wrongly compare equal.
bool integerEqualsReal(qint64 integer, double real) noexcept
{
    return isIntegral(real) && qint64(real) == integer;
}

// Takes the digits and the exponent from std::to_chars and places the decimal point itself.
QString realToText(double value)
{
    // The special values leave first, since to_chars writes them without the exponent that the
    // parsing below looks for.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Both zeros pass this test; only the sign bit tells them apart.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest round-trip digits, in scientific form: "-1.2345e+02".
    char buffer[64];
    // The longest shortest-form double takes 24 characters, so the buffer always suffices and the
    // error code can be ignored.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    Q_UNUSED(ec);
    const std::string_view sci(buffer, size_t(end - buffer));
    const size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    // Collects the digits without sign and point: "-1.2345e+02" gives "12345", so k is 5, the
    // exponent 2 and n 3.
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    const int exponent = std::stoi(std::string(sci.substr(ePos + 1)));
    const int k = int(digits.size());
    const int n = exponent + 1; // the decimal point sits after n digits

    std::string text;
    // A whole number: zeros fill up to the point. 1200 has digits "12" and n = 4, which gives
    // "1200.0".
    if (k <= n && n <= 21) {
        text = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: "12345" with n = 3 gives "123.45".
        text = digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // A small fraction: 0.00015 has digits "15" and n = -3, so three zeros follow the point.
        text = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // Exponent form, with n - 1 as the exponent: 1e21 has n = 22 and gives "1e+21"; 1.5e-7 has
        // n = -6 and gives "1.5e-7".
        text = digits.substr(0, 1);
        if (k > 1)
            text += '.' + digits.substr(1);
        text += 'e';
        text += n - 1 >= 0 ? '+' : '-';
        text += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1((negative ? "-" : "") + text);
}

// ---- Number ----------------------------------------------------------------------------

qint64 Number::toInteger() const
{
    // Index 0 of the variant is the integer, index 1 the real.
    if (isInteger())
        return std::get<0>(m_value);
    const double real = std::get<1>(m_value);
    if (std::isnan(real))
        return 0;
    // Reals outside the range are clamped, as casting them is undefined: 1e300 gives the largest
    // integer. Here the limit itself must be caught; below, -2^63 still fits and goes on to the
    // cast, which turns -2.7 into -2.
    if (real >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (real < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return qint64(real);
}

bool operator==(const Number& a, const Number& b)
{
    if (a.isInteger() && b.isInteger())
        return std::get<0>(a.m_value) == std::get<0>(b.m_value);
    if (a.isReal() && b.isReal())
        return realsEqual(std::get<1>(a.m_value), std::get<1>(b.m_value));
    // One side is an integer and the other a real from here on, and the exact comparison takes the
    // integer first.
    if (a.isInteger())
        return integerEqualsReal(std::get<0>(a.m_value), std::get<1>(b.m_value));
    return integerEqualsReal(std::get<0>(b.m_value), std::get<1>(a.m_value));
}

QString Number::toString() const
{
    return isInteger() ? QString::number(std::get<0>(m_value)) : realToText(std::get<1>(m_value));
}

// ---- Value -----------------------------------------------------------------------------

Value::Value(const Number& number)
{
    // The value stores the bare integer or real, never a Number, so its kind reports which one it
    // was.
    if (number.isInteger())
        m_data = number.toInteger();
    else
        m_data = number.toReal();
}

// The list moves into a constant block that copies of the value share. The kind is kept as given;
// the elements are not checked against it.
Value::Value(ValueList list, ListKind kind)
    : m_data(std::make_shared<const ListData>(ListData{kind, std::move(list)}))
{}

Value::Value(ValueMap map) : m_data(std::make_shared<const ValueMap>(std::move(map))) {}

Value Value::textList(const QList<QString>& texts)
{
    ValueList items;
    items.reserve(texts.size());
    for (const QString& text : texts)
        items.append(Value(text));
    return Value(std::move(items), ListKind::text);
}

// No conversion takes place: an integer 1 or the text "true" answers false.
bool Value::toBool() const
{
    const bool* flag = std::get_if<bool>(&m_data);
    return flag && *flag;
}

// Goes through toNumber, so a flag counts as no number and gives 0, and a real is cut and clamped
// as in Number::toInteger.
qint64 Value::toInteger() const
{
    const std::optional<Number> number = toNumber();
    return number ? number->toInteger() : 0;
}

// An integer beyond 2^53 may be rounded here, since a double cannot hold each of them.
double Value::toReal() const
{
    const std::optional<Number> number = toNumber();
    return number ? number->toReal() : 0.0;
}

std::optional<Number> Value::toNumber() const
{
    if (const qint64* integer = std::get_if<qint64>(&m_data))
        return Number(*integer);
    if (const double* real = std::get_if<double>(&m_data))
        return Number(*real);
    return std::nullopt;
}

QString Value::toText() const
{
    const QString* text = std::get_if<QString>(&m_data);
    return text ? *text : QString();
}

QByteArray Value::toBytes() const
{
    const QByteArray* bytes = std::get_if<QByteArray>(&m_data);
    return bytes ? *bytes : QByteArray();
}

DateTime Value::toDateTime() const
{
    const DateTime* dateTime = std::get_if<DateTime>(&m_data);
    return dateTime ? *dateTime : DateTime();
}

// The reference points into the shared block, so it must not outlive the last value that holds the
// list.
const ValueList& Value::toList() const
{
    const auto* list = std::get_if<std::shared_ptr<const ListData>>(&m_data);
    return list ? (*list)->items : emptyList();
}

// Answers any for a value that is no list too, so check the kind first where the difference
// matters.
ListKind Value::listKind() const
{
    const auto* list = std::get_if<std::shared_ptr<const ListData>>(&m_data);
    return list ? (*list)->kind : ListKind::any;
}

const ValueMap& Value::toMap() const
{
    const auto* map = std::get_if<std::shared_ptr<const ValueMap>>(&m_data);
    return map ? **map : emptyMap();
}

// The value keeps ownership; the pointer is good only while this value or a copy of it holds the
// record.
const RecordValue* Value::recordValue() const
{
    const auto* record = std::get_if<std::shared_ptr<const RecordValue>>(&m_data);
    return record ? record->get() : nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    // Must come before the comparison of kinds, or an integer 5 and a real 5.0 would be unequal.
    if (a.isNumber() && b.isNumber())
        return *a.toNumber() == *b.toNumber();
    // Different kinds never match otherwise: a null is not an empty text, and true is not 1.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ValueKind::null: return true;
    case ValueKind::boolean: return a.toBool() == b.toBool();
    case ValueKind::integer:
    case ValueKind::real: return true; // handled above
    case ValueKind::text: return std::get<QString>(a.m_data) == std::get<QString>(b.m_data);
    case ValueKind::bytes: return std::get<QByteArray>(a.m_data) == std::get<QByteArray>(b.m_data);
    // Only the elements count; a list declared as text equals one of kind any with the same texts.
    case ValueKind::list: return a.toList() == b.toList();
    case ValueKind::map: return a.toMap() == b.toMap();
    case ValueKind::dateTime: return a.toDateTime() == b.toDateTime();
    case ValueKind::record: return a.recordValue()->equals(*b.recordValue());
    }
    return false;
}

// Whatever equality ignores must stay out of the hash: the declared kind of a list, the order of a
// map's entries and the difference between 5 and 5.0.
size_t qHash(const Value& value, size_t seed) noexcept
{
    switch (value.kind()) {
    case ValueKind::null: return hashCombine(seed, 0x6e756c6c);
    case ValueKind::boolean: return ::qHash(value.toBool(), seed);
    case ValueKind::integer: return hashInteger(value.toInteger(), seed);
    case ValueKind::real: return hashReal(value.toReal(), seed);
    case ValueKind::text: return ::qHash(value.toText(), seed);
    case ValueKind::bytes: return ::qHash(value.toBytes(), seed);
    case ValueKind::list: {
        size_t h = hashCombine(seed, 0x6c697374);
        // Each step folds into the previous result, so [1, 2] and [2, 1] take different paths, as
        // their inequality allows.
        for (const Value& element : value.toList())
            h = hashCombine(h, qHash(element));
        return h;
    }
    case ValueKind::map: {
        // Order-insensitive: a sum of per-entry hashes.
        size_t sum = 0;
        // Key and value are combined before the addition, so {a: 1, b: 2} and {a: 2, b: 1} add up
        // different terms. The sum may wrap around, which does not make it depend on the order.
        for (const auto& [key, entry] : value.toMap())
            sum += hashCombine(::qHash(key), qHash(entry));
        return hashCombine(hashCombine(seed, 0x6d6170), sum);
    }
    case ValueKind::dateTime: return qHash(value.toDateTime(), seed);
    case ValueKind::record: return value.recordValue()->hash(seed);
    }
    return seed;
}

// Meant for reading, not for parsing back: texts are neither quoted nor escaped, so a list of "a,
// b" and a list of "a" and "b" both give "[a, b]".
QString Value::toString() const
{
    switch (kind()) {
    case ValueKind::null: return QStringLiteral("null");
    case ValueKind::boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case ValueKind::integer: return QString::number(std::get<qint64>(m_data));
    case ValueKind::real: return realToText(std::get<double>(m_data));
    case ValueKind::text: return std::get<QString>(m_data);
    case ValueKind::bytes: {
        QStringList parts;
        // The cast keeps a byte of 0xff at 255 where char is signed; it would print as -1
        // otherwise.
        for (char byte : std::get<QByteArray>(m_data))
            parts.append(QString::number(quint8(byte)));
        return joined(parts, QLatin1Char('['), QLatin1Char(']'));
    }
    case ValueKind::list: {
        QStringList parts;
        for (const Value& element : toList())
            parts.append(element.toString());
        return joined(parts, QLatin1Char('['), QLatin1Char(']'));
    }
    case ValueKind::map: {
        QStringList parts;
        for (const auto& [key, entry] : toMap())
            parts.append(key + QStringLiteral(": ") + entry.toString());
        return joined(parts, QLatin1Char('{'), QLatin1Char('}'));
    }
    case ValueKind::dateTime: return toDateTime().toIso8601(DateTime::Separator::Blank);
    case ValueKind::record: return recordValue()->toString();
    }
    return {};
}

// Every phrase but "absent" brings its own article, so that it fits into a sentence as it is.
QString Value::kindName() const
{
    switch (kind()) {
    case ValueKind::null: return QStringLiteral("absent");
    case ValueKind::boolean: return QStringLiteral("a flag");
    case ValueKind::integer: return QStringLiteral("an integer");
    case ValueKind::real: return QStringLiteral("a real");
    case ValueKind::text: return QStringLiteral("a text");
    case ValueKind::bytes: return QStringLiteral("a byte list");
    case ValueKind::list: return QStringLiteral("a list");
    case ValueKind::map: return QStringLiteral("a map");
    case ValueKind::dateTime: return QStringLiteral("a date-time");
    case ValueKind::record: return QStringLiteral("a %1 record").arg(recordValue()->typeName());
    }
    return {};
}

// The kinds without a JSON counterpart do not survive a round trip: fromJson reads a byte buffer
// back as a list of integers and a date-time as a text.
nlohmann::ordered_json Value::toJson() const
{
    switch (kind()) {
    case ValueKind::null: return nullptr;
    case ValueKind::boolean: return toBool();
    case ValueKind::integer: return std::get<qint64>(m_data);
    // A not-a-number or an infinity stays a real in the JSON object, but the library writes it as
    // null when it dumps the text.
    case ValueKind::real: return std::get<double>(m_data);
    case ValueKind::text: return std::get<QString>(m_data).toStdString();
    case ValueKind::bytes: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (char byte : std::get<QByteArray>(m_data))
            array.push_back(int(quint8(byte)));
        return array;
    }
    case ValueKind::list: {
        // Made an array explicitly, since a default JSON value is null and an empty list would
        // come out as null instead of [].
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Value& element : toList())
            array.push_back(element.toJson());
        return array;
    }
    case ValueKind::map: {
        // Explicit for the same reason: an empty map must give {}. The ordered JSON type keeps the
        // entries in the map's order.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, entry] : toMap())
            object[key.toStdString()] = entry.toJson();
        return object;
    }
    case ValueKind::dateTime: return toDateTime().toIso8601().toStdString();
    case ValueKind::record: return recordValue()->toJson();
    }
    return nullptr;
}

Value Value::fromJson(const nlohmann::ordered_json& json)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::null:
    // A discarded value is what the parser returns for bad input when its exceptions are off; it
    // becomes null, so a caller who must notice the failure has to check before converting.
    case Type::discarded: return Value();
    case Type::boolean: return Value(json.get<bool>());
    case Type::number_integer: return Value(json.get<qint64>());
    // The parser reports non-negative integers as unsigned, so 5 arrives here and becomes an
    // integer. From 2^63 on, the number no longer fits and becomes a real, which may round it:
    // 2^64 - 1 turns into 2^64.
    case Type::number_unsigned: {
        const auto n = json.get<quint64>();
        return n <= quint64(std::numeric_limits<qint64>::max()) ? Value(qint64(n)) : Value(double(n));
    }
    case Type::number_float: return Value(json.get<double>());
    case Type::string: return Value(QString::fromStdString(json.get_ref<const std::string&>()));
    // JSON text has no such type; it comes from the library's binary formats or from code. The
    // bytes are copied, so the value does not depend on the JSON object.
    case Type::binary: {
        const auto& binary = json.get_binary();
        return Value(QByteArray(reinterpret_cast<const char*>(binary.data()), qsizetype(binary.size())));
    }
    case Type::array: {
        ValueList items;
        items.reserve(qsizetype(json.size()));
        for (const auto& element : json)
            items.append(fromJson(element));
        // The list kind stays any, even when all elements are texts.
        return Value(std::move(items));
    }
    case Type::object: {
        ValueMap map;
        map.reserve(qsizetype(json.size()));
        for (const auto& [key, element] : json.items())
            map.insert(QString::fromStdString(key), fromJson(element));
        return Value(std::move(map));
    }
    }
    return Value();
}

std::ostream& operator<<(std::ostream& out, const Value& value)
{
    return out << value.toString().toStdString();
}

} // namespace zarv
