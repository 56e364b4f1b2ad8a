#pragma once

namespace zarv {

class ProviderScope;

/// Installs the inventory's screens: the price-label dialog and the stock QR check as the
/// template service's forms, and the registration screen as the Others tab's inventory page.
void registerInventoryScreens(ProviderScope& session);

} // namespace zarv
