#pragma once

// The POS users' administration: the register of sellers (the Others menu's and the
// restaurant main menu's user page), the register of waiters (the restaurant main menu's
// waiter page), the compact seller list of the sale template's "cashier_list", and the user
// form they open. The manager gate and the swipe row they use live in the kit.

namespace zarv {

class ProviderScope;

/// Installs SellerDesktopScreen as ScreenRegistry::subScreen(Screen::sellers) and
/// WaiterDesktopScreen as ScreenRegistry::subScreen(Screen::waiters), and fills
/// templateForms().sellerList with SellerListScreen in the session's scope.
void registerUsers(ProviderScope& session);

} // namespace zarv
