#pragma once

#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>

namespace zarv {

/// The standard Material Design colours the presets fall back to (32-bit ARGB).
namespace MaterialColors {
inline constexpr QRgb blue = 0xFF2196F3;
inline constexpr QRgb blueShade50 = 0xFFE3F2FD;
inline constexpr QRgb blueAccent = 0xFF448AFF; // A200
inline constexpr QRgb grey = 0xFF9E9E9E;
inline constexpr QRgb red = 0xFFF44336;
inline constexpr QRgb green = 0xFF4CAF50;
inline constexpr QRgb yellow = 0xFFFFEB3B;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
// Shades the kit's controls name (Material palette).
inline constexpr QRgb greyShade50 = 0xFFFAFAFA;
inline constexpr QRgb greyShade100 = 0xFFF5F5F5;
inline constexpr QRgb greyShade200 = 0xFFEEEEEE;
inline constexpr QRgb greyShade300 = 0xFFE0E0E0;
inline constexpr QRgb greyShade400 = 0xFFBDBDBD;
inline constexpr QRgb greyShade500 = 0xFF9E9E9E;
inline constexpr QRgb greyShade600 = 0xFF757575;
inline constexpr QRgb greyShade700 = 0xFF616161;
inline constexpr QRgb greyShade800 = 0xFF424242;
inline constexpr QRgb blueShade100 = 0xFFBBDEFB;
inline constexpr QRgb blueShade200 = 0xFF90CAF9;
inline constexpr QRgb blueShade700 = 0xFF1976D2;
inline constexpr QRgb lightBlue = 0xFF03A9F4;
inline constexpr QRgb lightBlueShade100 = 0xFFB3E5FC;
inline constexpr QRgb amber = 0xFFFFC107;
inline constexpr QRgb black87 = 0xDD000000;
} // namespace MaterialColors

/// The nine font weights 100 … 900; a preset stores the index (w400 is 3).
enum class FontWeight { w100, w200, w300, w400, w500, w600, w700, w800, w900 };

/// 100 … 900, which is also the Qt 6 weight (QFont::Weight).
constexpr int fontWeightValue(FontWeight weight) { return (int(weight) + 1) * 100; }
/// The weight nearest to a value in 100 … 900 (clamped).
FontWeight fontWeightFromValue(int value);

struct ThemeSettingsResult;

/// A theme preset: colours (ARGB), sizes and font weights, as stored in the JSON assets of
/// the theme package. The member defaults are those of a preset built in code; fromJson
/// applies its own defaults for missing keys (brand colour 0xFF0B86F9, spacing 16, …).
/// Equality and hash ignore presetName, secondaryBackgroundColor, zarvMainColor and
/// textBlueColor (and the seven colours that hold the same value in every preset).
class ThemeSettings {
public:
    bool isDarkMode = false;
    QRgb primaryColor = MaterialColors::blue;
    QRgb secondaryColor = MaterialColors::grey;
    QRgb backgroundColor = MaterialColors::white;
    QRgb secondaryBackgroundColor = MaterialColors::grey;
    QRgb zarvMainColor = MaterialColors::blue; ///< the brand colour
    QRgb textBlueColor = MaterialColors::blue;
    QRgb textColor = MaterialColors::black;
    QRgb appBarColor = MaterialColors::blue;
    double borderRadius = 8;
    double spacing = 8;
    double buttonBorderRadius = 8;
    QRgb primaryButtonTextColor = MaterialColors::white;
    QRgb primaryButtonBackgroundColor = MaterialColors::blue;
    QRgb secondaryButtonTextColor = MaterialColors::black;
    QRgb secondaryButtonBackgroundColor = MaterialColors::grey;
    std::optional<QString> presetName;
    double fontSize = 14;
    QRgb headerTextColor = MaterialColors::black;
    QRgb alertColor = MaterialColors::red;
    QRgb shadowColor = MaterialColors::black;
    double leftTextSize = 14;
    double rightTextSize = 14;
    FontWeight leftTextWeight = FontWeight::w400;
    FontWeight rightTextWeight = FontWeight::w400;
    QRgb warningColor = MaterialColors::yellow;
    QRgb warningButtonTextColor = MaterialColors::black;
    QRgb warningButtonBackgroundColor = MaterialColors::yellow;
    QRgb successColor = MaterialColors::green;
    QRgb successButtonTextColor = MaterialColors::black;
    QRgb successButtonBackgroundColor = MaterialColors::green;
    QRgb errorColor = MaterialColors::red;
    QRgb errorButtonTextColor = MaterialColors::black;
    QRgb errorButtonBackgroundColor = MaterialColors::red;   ///< the same in every preset
    QRgb infoColor = MaterialColors::blue;
    QRgb infoButtonTextColor = MaterialColors::black;
    QRgb infoButtonBackgroundColor = MaterialColors::blue;   ///< the same in every preset
    QRgb disabledColor = MaterialColors::grey;
    QRgb dividerColor = MaterialColors::grey;
    QRgb dialogBackgroundColor = MaterialColors::white;
    QRgb dialogTitleColor = MaterialColors::black;
    QRgb dialogContentColor = MaterialColors::black;
    QRgb dialogButtonTextColor = MaterialColors::black;
    QRgb dialogCancelButtonTextColor = MaterialColors::black;       ///< the same in every preset
    QRgb dialogButtonBackgroundColor = MaterialColors::blue;        ///< the same in every preset
    QRgb dialogCancelButtonBackgroundColor = MaterialColors::blue;  ///< the same in every preset
    QRgb dialogHeaderTextColor = MaterialColors::black;             ///< the same in every preset
    QRgb dialogContentTextColor = MaterialColors::black;            ///< the same in every preset

    /// The light preset built in code: white background, black text and secondary text.
    static ThemeSettings builtInLight();
    /// The dark preset built in code: black background, white text and secondary text.
    static ThemeSettings builtInDark();

    /// Reads a preset. Missing or null keys take their defaults; a colour is an integer
    /// (0xAARRGGBB, low 32 bits) or a hexadecimal text ("#" removed, six digits get "FF" in
    /// front); a colour of any other type becomes Material blue. Fails (with the reason) on a
    /// non-boolean isDarkMode, a size that is not a number, a weight that is not an integer
    /// in 0 … 8, or a colour text that is not hexadecimal. presetName and the five colours
    /// toJson leaves out are not read.
    static ThemeSettingsResult fromJson(const nlohmann::ordered_json& json);
    /// Writes 43 keys in field order (all but secondaryBackgroundColor, zarvMainColor,
    /// textBlueColor, disabledColor, dividerColor): colours as ARGB integers, sizes as reals,
    /// weights as their index, presetName as text or null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const ThemeSettings& other) const;
    /// Consistent with ==; never stored.
    std::size_t hash() const;
};

/// The outcome of reading a preset: the preset, or why it could not be read.
struct ThemeSettingsResult {
    std::optional<ThemeSettings> settings;
    QString error;
};

/// The two theme presets of the process under their names, "lightTheme" and "darkTheme",
/// registered in getIt by the start-up.
using ThemeMap = std::map<QString, ThemeSettings>;

} // namespace zarv

template<>
struct std::hash<zarv::ThemeSettings> {
    std::size_t operator()(const zarv::ThemeSettings& settings) const { return settings.hash(); }
};
