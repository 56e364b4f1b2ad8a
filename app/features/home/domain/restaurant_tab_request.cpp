/*
 * Defines the provider that creates the tab request notifier, with no request pending.
 */
#include "features/home/domain/restaurant_tab_request.h"

namespace zarv {

const NotifierProvider<RestaurantDesktopTabRequestNotifier> restaurantDesktopTabRequestProvider(
    [](ProviderScope&) { return std::make_shared<RestaurantDesktopTabRequestNotifier>(); });

} // namespace zarv
