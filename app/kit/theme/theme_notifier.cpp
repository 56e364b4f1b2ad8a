/*
 * Switches between two shared presets by replacing the whole state with a copy whose flag is
 * inverted.
 */
#include "kit/theme/theme_notifier.h"

namespace zarv {

// The parameters come dark first but ThemeState takes light first, so the two moves are crossed.
ThemeNotifier::ThemeNotifier(std::shared_ptr<const ThemeSettings> darkPreset,
                             std::shared_ptr<const ThemeSettings> lightPreset)
    : Notifier(ThemeState{false, std::move(lightPreset), std::move(darkPreset)})
{
}

void ThemeNotifier::toggleTheme()
{
    setState(state().copyWith(!state().isDarkMode));
}

const NotifierProvider<ThemeNotifier> themeNotifierProvider([](ProviderScope&) {
    return std::make_shared<ThemeNotifier>(std::make_shared<const ThemeSettings>(ThemeSettings::builtInDark()),
                                           std::make_shared<const ThemeSettings>(ThemeSettings::builtInLight()));
});

} // namespace zarv
