#pragma once

#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"

#include <QString>

#include <optional>

namespace zarv {

/// The two presets the application keeps for its lifetime ("lightTheme" and "darkTheme").
struct ThemePresets {
    ThemeSettings lightTheme;
    ThemeSettings darkTheme;
};

struct ThemePresetsResult {
    std::optional<ThemePresets> presets;
    QString error;
};

/// Loads the theme presets shipped in the asset folder and turns a preset into the
/// application theme. Loading needs nothing but the asset folder, so the start-up order can
/// register the result wherever it likes.
namespace ThemePlugin {

/// "packages/qir_theme/assets/default_light.json" under the asset folder.
QString defaultLightPath();
/// "packages/qir_theme/assets/default_dark.json" under the asset folder.
QString defaultDarkPath();

/// Reads one preset file. Fails (with the reason, path included) when the file is missing,
/// is not a JSON object, or ThemeSettings::fromJson rejects it.
ThemeSettingsResult loadFromFile(const QString& path);
ThemeSettingsResult loadFromDefaultLight();
ThemeSettingsResult loadFromDefaultDark();
/// Both presets, or the first failure.
ThemePresetsResult loadPresets();

/// The application theme of a preset (same as themeDataFrom).
ThemeData getThemeData(const ThemeSettings& settings);

} // namespace ThemePlugin

} // namespace zarv
