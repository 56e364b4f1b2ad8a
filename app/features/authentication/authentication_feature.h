#pragma once

// The authentication feature: pairing, sign-in, the session's exits (logout, terminal reset,
// forced sign-out) and the environment switch. Other features reach it only through this
// header: the session exits, the sign-in hooks and organisation panel, the card terminal's
// health check that the sign-in runs (eposSdkNotifierProvider), and the pairing screen's
// version line, key field and sign-up opener, and the developer-mode switch of a version line.
#include "features/authentication/domain/card_terminal_health_check.h"
#include "features/authentication/domain/session_exit.h"
#include "features/authentication/domain/sign_in_state.h"
#include "features/authentication/presentation/dev_mode_switcher.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/authentication/presentation/sign_in_screen.h"

namespace zarv {

class ProviderScope;

/// Installs the pairing and sign-in screens, the forced sign-out of the HTTP pipeline and the
/// sign-in organisation panel's disconnect and log-sharing actions, for the session `session`.
void registerAuthentication(ProviderScope& session);

} // namespace zarv
