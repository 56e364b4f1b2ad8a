#include "features/restaurant/restaurant_feature.h"

#include "core/services/service_locator.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/restaurant/presentation/restaurant_main_wrapper.h"
#include "shared/providers/provider_scope.h"
#include "shared/services/feature_registry.h"

#include <memory>

namespace zarv {

void registerRestaurant(ProviderScope& session)
{
    auto service = std::make_shared<RestaurantService>(session);
    getIt.registerSingleton<RestaurantService>(service);
    const std::weak_ptr<RestaurantService> restaurant = service;

    HomePages::registerPage(HomePage::restaurantTables, [](ProviderScope& scope, const HomePageContext& context, QWidget* parent) {
        return new RestaurantMainWrapper(scope, context, parent);
    });
    signInHooks().loadRestaurantData = [restaurant]() -> QCoro::Task<> {
        if (const auto service = restaurant.lock())
            co_await service->loadFromDatabase();
    };
    homeHooks().setCurrentRestaurantTable = [restaurant, &session](const QString& tableKey) {
        if (restaurant.lock())
            session.read(restaurant::restaurantUiNotifierProvider).setCurrentTable(tableKey);
    };
}

ZARV_FEATURE(restaurant, registerRestaurant)

} // namespace zarv
