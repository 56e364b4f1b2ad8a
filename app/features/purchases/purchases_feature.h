#pragma once

// Purchases from suppliers: the purchase notifier (the purchase being entered, its recording
// with the stock increase, the purchase list by day), the list screen of the Others menu and
// the restaurant main menu, the entry dialog with its item table and the detail view.
#include "features/purchases/domain/purchase_notifier.h"

namespace zarv {

class ProviderScope;

/// Installs PurchaseDesktopScreen as ScreenRegistry::subScreen(Screen::purchase).
void registerPurchases(ProviderScope& session);

} // namespace zarv
