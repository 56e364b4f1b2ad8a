#pragma once

// The others feature: the home's Others tab and what other shells show of it. The sign-out
// dialog (DefaultSystemLogout) is the one the restaurant menu opens as well; the company
// information screen reaches other shells through ScreenRegistry's Screen::info.
#include "features/others/presentation/default_system_logout.h"

namespace zarv {

class ProviderScope;

/// Installs the home's Others tab page, its manager gate, the pages of the root navigator's
/// routes "settings" and "/menu_change", the company information screen as the shared
/// sub-screen Screen::info, and the sign-in organisation panel's feedback form.
void registerOthers(ProviderScope& session);

} // namespace zarv
