#pragma once

// The home feature: the desktop and mobile shells with the tabs of each POS activity. Other
// features put their tab pages into it through the page registry, and fill the hooks its
// function keys and tabs call (the sale screen, the restaurant tables, …).
#include "features/home/domain/home_hooks.h"
#include "features/home/domain/restaurant_tab_request.h"
#include "features/home/presentation/home_pages.h"

namespace zarv {

class ProviderScope;

/// Installs the home as the screen of the root state authenticated.
void registerHome(ProviderScope& session);

} // namespace zarv
