#pragma once

// The settings feature: the settings shell (the desktop menu of settings pages, the mobile
// profile and settings menu), the printer settings with the printer chooser, the kitchen
// categories, the label templates and the test print, and the terminal-link page. Other
// features reach its screens through the screen registries it fills, never through its
// own headers.

namespace zarv {

class ProviderScope;

/// Installs the settings shell as the Others menu's settings screen and the restaurant main
/// menu's (ScreenRegistry::subScreen(Screen::settings), with a back callback), as the page
/// of the root navigator's route of ZarvRoutes::settingsDesktop (without one: its back
/// button closes the route), and the mobile profile screen as HomePage::mobileProfile.
void registerSettings(ProviderScope& session);

} // namespace zarv
