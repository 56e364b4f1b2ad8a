/*
 * Turns preset files in the asset folder into settings, and settings into a theme. Each loader
 * ends in loadFromFile, which reports failure through the result's error text and leaves its
 * optional empty, so callers test the optional first.
 */
#include "kit/theme/theme_plugin.h"

#include "utilities/app_paths.h"

#include <QFile>

namespace zarv::ThemePlugin {

namespace {

QString presetPath(const char* fileName)
{
    return AppPaths::assetDir() + QStringLiteral("/packages/qir_theme/assets/") + QLatin1String(fileName);
}

} // namespace

QString defaultLightPath()
{
    return presetPath("default_light.json");
}

QString defaultDarkPath()
{
    return presetPath("default_dark.json");
}

ThemeSettingsResult loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot read the theme preset %1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    // With exceptions off, malformed text yields a discarded value instead of a throw, and the
    // next check catches it together with valid JSON that is not an object.
    const auto json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object())
        return {std::nullopt, QStringLiteral("the theme preset %1 is not a JSON object").arg(path)};
    ThemeSettingsResult result = ThemeSettings::fromJson(json);
    // fromJson knows only the key at fault, so the path is added here.
    if (!result.settings)
        result.error = QStringLiteral("the theme preset %1 is invalid: %2").arg(path, result.error);
    return result;
}

ThemeSettingsResult loadFromDefaultLight()
{
    return loadFromFile(defaultLightPath());
}

ThemeSettingsResult loadFromDefaultDark()
{
    return loadFromFile(defaultDarkPath());
}

ThemePresetsResult loadPresets()
{
    ThemeSettingsResult light = loadFromDefaultLight();
    // A failed light preset ends the load before the dark file is opened.
    if (!light.settings)
        return {std::nullopt, light.error};
    ThemeSettingsResult dark = loadFromDefaultDark();
    if (!dark.settings)
        return {std::nullopt, dark.error};
    return {ThemePresets{*light.settings, *dark.settings}, QString()};
}

ThemeData getThemeData(const ThemeSettings& settings)
{
    return themeDataFrom(settings);
}

} // namespace zarv::ThemePlugin
