#pragma once

namespace zarv {

class ProviderScope;

/// Installs every screen of this build at its registration point (the root shell's
/// states, the router's routes, the home's tab pages) and links the features' steps to
/// each other. Called once by the entry before the root view is built, with the session's
/// scope (it lives as long as the process); each screen's issue adds its own line here.
void registerScreens(ProviderScope& scope);

} // namespace zarv
