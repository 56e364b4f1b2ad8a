#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/theme/theme_settings.h"

#include <memory>

namespace zarv {

/// The light/dark choice and the two presets it chooses between. The presets are shared,
/// never copied: a toggled state holds the very same preset objects.
struct ThemeState {
    bool isDarkMode = false;
    std::shared_ptr<const ThemeSettings> lightPreset;
    std::shared_ptr<const ThemeSettings> darkPreset;

    ThemeState copyWith(bool darkMode) const { return ThemeState{darkMode, lightPreset, darkPreset}; }
    /// The preset the flag selects.
    const ThemeSettings& selectedPreset() const { return isDarkMode ? *darkPreset : *lightPreset; }
    bool operator==(const ThemeState&) const = default;
};

/// Holds the ThemeState; starts in light mode.
class ThemeNotifier : public Notifier<ThemeState> {
public:
    ThemeNotifier(std::shared_ptr<const ThemeSettings> darkPreset, std::shared_ptr<const ThemeSettings> lightPreset);

    bool isDarkMode() const { return state().isDarkMode; }
    /// Inverts the dark-mode flag, keeping both presets.
    void toggleTheme();
};

/// The app-wide theme notifier, built on first read over the built-in light and dark presets.
extern const NotifierProvider<ThemeNotifier> themeNotifierProvider;

} // namespace zarv
