#pragma once

// The restaurant feature: halls and tables with the back-office, bookings, waiters, moving and
// merging table orders, the restaurant orders, and the tables tab of the home. Other features
// reach it only through this header: RestaurantService (in the service locator) and the
// providers of the floor state, the orders and the catalogue lists.
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/restaurant/domain/restaurant_order_list.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"

namespace zarv {

class ProviderScope;

/// Registers RestaurantService, installs the tables tab (RestaurantMainWrapper), the order list
/// (QirOrderInfo) and the restaurant menu (RestaurantMenuWrapper) in the home, hands the halls
/// of a master sync to the service, and fills the sign-in's restaurant load and the home's
/// current-table hook, for `session`.
void registerRestaurant(ProviderScope& session);

} // namespace zarv
