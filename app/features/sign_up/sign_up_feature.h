#pragma once

namespace zarv {

class ProviderScope;

/// Registers the sign-up service and installs the wizard behind the pairing screen's sign-up
/// button. Runs once the service locator holds the services it uses.
void registerSignUp(ProviderScope& session);

} // namespace zarv
