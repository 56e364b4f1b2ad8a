#pragma once

namespace zarv {

/// Installs every screen of this build at its registration point (the root shell's
/// states, the router's routes). Called once by the entry before the root view is built;
/// each screen's issue adds its own line here.
void registerScreens();

} // namespace zarv
