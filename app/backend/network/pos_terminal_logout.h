#pragma once

namespace zarv {

/// Signs the cashier out when the back-office no longer resolves this terminal
/// ("pos_terminal_not_resolved"). The session layer implements it and registers the
/// implementation in the service locator under this type:
///
///     getIt.registerSingleton<PosTerminalLogout>(std::make_shared<SignInLogout>(...));
///
/// The HTTP pipeline calls it from the event loop after the reply that reported the
/// terminal, without waiting for it; the implementation starts its own work and returns.
class PosTerminalLogout {
public:
    virtual ~PosTerminalLogout() = default;
    virtual void forcePosTerminalLogout() = 0;
};

} // namespace zarv
