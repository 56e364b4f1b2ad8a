#pragma once

namespace zarv {

/// Registers the sign-up service and installs the wizard behind the pairing screen's sign-up
/// button. Runs once the service locator holds the services it uses.
void registerSignUp();

} // namespace zarv
