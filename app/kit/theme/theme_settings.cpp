/*
 * Reads, writes, compares and hashes a theme preset from a single table, kFields, that pairs each
 * JSON key with a pointer to its member and flags the operations it takes part in. fromJson,
 * toJson, operator== and hash each walk the table, skip rows without their flag, and let
 * std::visit pick the code for the member's type. A member added to ThemeSettings without a row is
 * ignored by all four. Because the flags differ, writing a preset and reading it back does not
 * restore every field.
 */
#include "kit/theme/theme_settings.h"

#include <QHashFunctions>

#include <array>
#include <variant>

namespace zarv {

namespace {

using FlagField = bool ThemeSettings::*;
using ColourField = QRgb ThemeSettings::*;
using SizeField = double ThemeSettings::*;
using WeightField = FontWeight ThemeSettings::*;
using TextField = std::optional<QString> ThemeSettings::*;
using Member = std::variant<FlagField, ColourField, SizeField, WeightField, TextField>;

// Bit flags, tested with & in the loops below. A row marked read | compared, such as
// disabledColor, is loaded and affects equality but is missing from the output of toJson.
enum Use : unsigned { read = 1, written = 2, compared = 4, all = read | written | compared };

// One table row. The key serves both reading and writing, so renaming it makes files that use the
// old name fall back to the default without an error.
struct Field {
    const char* key;
    Member member;
    unsigned use;
};

// Every field once, in declaration order; the JSON key is the field name.
const std::array<Field, 48> kFields = {{
    {"isDarkMode", &ThemeSettings::isDarkMode, all},
    {"primaryColor", &ThemeSettings::primaryColor, all},
    {"secondaryColor", &ThemeSettings::secondaryColor, all},
    {"backgroundColor", &ThemeSettings::backgroundColor, all},
    {"secondaryBackgroundColor", &ThemeSettings::secondaryBackgroundColor, read},
    {"zarvMainColor", &ThemeSettings::zarvMainColor, read},
    {"textBlueColor", &ThemeSettings::textBlueColor, read},
    {"textColor", &ThemeSettings::textColor, all},
    {"appBarColor", &ThemeSettings::appBarColor, all},
    {"borderRadius", &ThemeSettings::borderRadius, all},
    {"spacing", &ThemeSettings::spacing, all},
    {"buttonBorderRadius", &ThemeSettings::buttonBorderRadius, all},
    {"primaryButtonTextColor", &ThemeSettings::primaryButtonTextColor, all},
    {"primaryButtonBackgroundColor", &ThemeSettings::primaryButtonBackgroundColor, all},
    {"secondaryButtonTextColor", &ThemeSettings::secondaryButtonTextColor, all},
    {"secondaryButtonBackgroundColor", &ThemeSettings::secondaryButtonBackgroundColor, all},
    {"presetName", &ThemeSettings::presetName, written},
    {"fontSize", &ThemeSettings::fontSize, all},
    {"headerTextColor", &ThemeSettings::headerTextColor, all},
    {"alertColor", &ThemeSettings::alertColor, all},
    {"shadowColor", &ThemeSettings::shadowColor, all},
    {"leftTextSize", &ThemeSettings::leftTextSize, all},
    {"rightTextSize", &ThemeSettings::rightTextSize, all},
    {"leftTextWeight", &ThemeSettings::leftTextWeight, all},
    {"rightTextWeight", &ThemeSettings::rightTextWeight, all},
    {"warningColor", &ThemeSettings::warningColor, all},
    {"warningButtonTextColor", &ThemeSettings::warningButtonTextColor, all},
    {"warningButtonBackgroundColor", &ThemeSettings::warningButtonBackgroundColor, all},
    {"successColor", &ThemeSettings::successColor, all},
    {"successButtonTextColor", &ThemeSettings::successButtonTextColor, all},
    {"successButtonBackgroundColor", &ThemeSettings::successButtonBackgroundColor, all},
    {"errorColor", &ThemeSettings::errorColor, all},
    {"errorButtonTextColor", &ThemeSettings::errorButtonTextColor, all},
    {"errorButtonBackgroundColor", &ThemeSettings::errorButtonBackgroundColor, written},
    {"infoColor", &ThemeSettings::infoColor, all},
    {"infoButtonTextColor", &ThemeSettings::infoButtonTextColor, all},
    {"infoButtonBackgroundColor", &ThemeSettings::infoButtonBackgroundColor, written},
    {"disabledColor", &ThemeSettings::disabledColor, read | compared},
    {"dividerColor", &ThemeSettings::dividerColor, read | compared},
    {"dialogBackgroundColor", &ThemeSettings::dialogBackgroundColor, all},
    {"dialogTitleColor", &ThemeSettings::dialogTitleColor, all},
    {"dialogContentColor", &ThemeSettings::dialogContentColor, all},
    {"dialogButtonTextColor", &ThemeSettings::dialogButtonTextColor, all},
    {"dialogCancelButtonTextColor", &ThemeSettings::dialogCancelButtonTextColor, written},
    {"dialogButtonBackgroundColor", &ThemeSettings::dialogButtonBackgroundColor, written},
    {"dialogCancelButtonBackgroundColor", &ThemeSettings::dialogCancelButtonBackgroundColor, written},
    {"dialogHeaderTextColor", &ThemeSettings::dialogHeaderTextColor, written},
    {"dialogContentTextColor", &ThemeSettings::dialogContentTextColor, written},
}};

/// The values fromJson gives keys that are missing or null.
ThemeSettings jsonDefaults()
{
    // Starts from the member defaults, so only the differences are listed: a file without
    // borderRadius gets 8 as in code, but one without spacing gets 16 instead of 8.
    ThemeSettings s;
    s.secondaryColor = MaterialColors::blueAccent;
    s.secondaryBackgroundColor = 0xFF7A7A7A;
    s.zarvMainColor = 0xFF0B86F9;
    s.textBlueColor = 0xFF005AD9;
    s.spacing = 16;
    s.secondaryButtonTextColor = MaterialColors::white;
    s.secondaryButtonBackgroundColor = MaterialColors::blue;
    return s;
}

/// The colour rule; false (with `error`) for a text that is not hexadecimal.
bool readColour(const nlohmann::ordered_json& value, QRgb& out, QString& error, const char* key)
{
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and those above the signed 64-bit range must not pass through int64_t.
    if (value.is_number_unsigned()) {
        out = QRgb(value.get<std::uint64_t>() & 0xFFFFFFFFu);
    } else if (value.is_number_integer()) {
        // A negative number is taken by its two's complement bits: -16777216 becomes 0xFF000000,
        // opaque black.
        out = QRgb(std::uint64_t(value.get<std::int64_t>()) & 0xFFFFFFFFu);
    } else if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>()).remove(QLatin1Char('#'));
        // "#2196F3" becomes "FF2196F3", fully opaque. Other lengths are left as they stand, so
        // eight digits bring their own alpha.
        if (text.size() == 6)
            text.prepend(QStringLiteral("FF"));
        bool ok = false;
        // Sixteen hexadecimal digits are the most that fit in 64 bits. A longer text leaves ok
        // false and is rejected, as is an empty one; of nine to sixteen digits only the low 32
        // bits are kept.
        const qulonglong parsed = text.size() <= 16 ? text.toULongLong(&ok, 16) : 0;
        // toULongLong would also take a sign, white space or a "0x" prefix.
        for (QChar c : text)
            ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')));
        if (!ok) {
            error = QStringLiteral("%1: not a hexadecimal colour: %2").arg(QLatin1String(key), QString::fromStdString(value.get<std::string>()));
            return false;
        }
        out = QRgb(parsed & 0xFFFFFFFFu);
    } else {
        // Reached by fractions, booleans, arrays and objects; fromJson skips null before it gets
        // here.
        out = MaterialColors::blue;
    }
    return true;
}

// Visitor that stores one JSON value in the member the row points to. On a mismatch it sets error,
// leaves the member alone and returns false, which makes fromJson stop.
struct Reader {
    const nlohmann::ordered_json& value;
    const char* key;
    ThemeSettings& target;
    QString& error;

    bool operator()(FlagField f) const
    {
        if (!value.is_boolean()) {
            error = QStringLiteral("%1 is not a boolean").arg(QLatin1String(key));
            return false;
        }
        target.*f = value.get<bool>();
        return true;
    }
    bool operator()(ColourField f) const { return readColour(value, target.*f, error, key); }
    bool operator()(SizeField f) const
    {
        if (!value.is_number()) {
            error = QStringLiteral("%1 is not a number").arg(QLatin1String(key));
            return false;
        }
        target.*f = value.get<double>();
        return true;
    }
    bool operator()(WeightField f) const
    {
        // Anything but an integer becomes -1 and so fails the same range check as a bad index. The
        // number 3.0 is parsed as a real and is rejected, while 3 gives w400.
        const bool integer = value.is_number_integer();
        const std::int64_t index = integer ? value.get<std::int64_t>() : -1;
        if (index < 0 || index > 8) {
            error = QStringLiteral("%1 is not a weight index 0 to 8").arg(QLatin1String(key));
            return false;
        }
        target.*f = FontWeight(index);
        return true;
    }
    // std::visit needs an overload for each variant type. The only text row, presetName, has no
    // read flag, so fromJson does not call this one.
    bool operator()(TextField) const { return true; }
};

// Visitor that turns one member into a JSON value. Colours go out as unsigned numbers, so
// 0xFF2196F3 is written as 4280391411 and comes back through the unsigned branch of readColour.
struct Writer {
    const ThemeSettings& source;

    nlohmann::ordered_json operator()(FlagField f) const { return source.*f; }
    nlohmann::ordered_json operator()(ColourField f) const { return std::uint32_t(source.*f); }
    nlohmann::ordered_json operator()(SizeField f) const { return source.*f; }
    nlohmann::ordered_json operator()(WeightField f) const { return int(source.*f); }
    nlohmann::ordered_json operator()(TextField f) const
    {
        const std::optional<QString>& text = source.*f;
        if (!text)
            return nullptr;
        return text->toStdString();
    }
};

} // namespace

// Adding 50 before the integer division rounds to the nearest hundred, halves upwards: 449 gives
// index 3 (w400), 450 gives index 4 (w500). Values below 100 end at w100 and those above 900 at
// w900.
FontWeight fontWeightFromValue(int value)
{
    const int index = (value + 50) / 100 - 1;
    return FontWeight(index < 0 ? 0 : (index > 8 ? 8 : index));
}

ThemeSettings ThemeSettings::builtInLight()
{
    return ThemeSettings();
}

ThemeSettings ThemeSettings::builtInDark()
{
    // Fields not set here keep the same values as in the light preset, dialog and header colours
    // included.
    ThemeSettings s;
    s.isDarkMode = true;
    s.backgroundColor = MaterialColors::black;
    s.textColor = MaterialColors::white;
    s.secondaryButtonTextColor = MaterialColors::white;
    return s;
}

ThemeSettingsResult ThemeSettings::fromJson(const nlohmann::ordered_json& json)
{
    // find on an array or a plain value returns end(), so without this check such input would pass
    // as a preset made up of defaults.
    if (!json.is_object())
        return {std::nullopt, QStringLiteral("a theme preset must be a JSON object")};
    ThemeSettings settings = jsonDefaults();
    QString error;
    for (const Field& field : kFields) {
        if (!(field.use & read))
            continue;
        const auto it = json.find(field.key);
        if (it == json.end() || it->is_null())
            continue;
        // The first bad key in table order ends the read, and the partly filled settings are
        // dropped.
        if (!std::visit(Reader{*it, field.key, settings, error}, field.member))
            return {std::nullopt, error};
    }
    return {settings, QString()};
}

nlohmann::ordered_json ThemeSettings::toJson() const
{
    // ordered_json keeps insertion order, so the keys come out in table order.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const Field& field : kFields) {
        if (field.use & written)
            json[field.key] = std::visit(Writer{*this}, field.member);
    }
    return json;
}

bool ThemeSettings::operator==(const ThemeSettings& other) const
{
    if (this == &other)
        return true;
    for (const Field& field : kFields) {
        if (!(field.use & compared))
            continue;
        // The generic lambda compares with each member's own ==, so sizes must match exactly,
        // without a tolerance.
        const bool equal = std::visit([&](auto member) { return this->*member == other.*member; }, field.member);
        if (!equal)
            return false;
    }
    return true;
}

std::size_t ThemeSettings::hash() const
{
    std::size_t seed = 0;
    for (const Field& field : kFields) {
        if (!(field.use & compared))
            continue;
        // Each result seeds the next step, so the value depends on table order. Filtering on the
        // same flag as operator== is what keeps equal presets on equal hashes; a field hashed but
        // not compared would break that.
        std::visit([&](auto member) {
            using Value = std::decay_t<decltype(this->*member)>;
            if constexpr (std::is_same_v<Value, double>)
                seed = qHashMulti(seed, this->*member == 0.0 ? 0.0 : this->*member); // 0.0 and -0.0 are equal
            else if constexpr (std::is_same_v<Value, FontWeight>)
                seed = qHashMulti(seed, int(this->*member));
            else if constexpr (std::is_same_v<Value, std::optional<QString>>)
                seed = qHashMulti(seed, (this->*member).value_or(QString()));
            else
                seed = qHashMulti(seed, this->*member);
        }, field.member);
    }
    return seed;
}

} // namespace zarv
