#include "features/restaurant/restaurant_feature.h"

#include "backend/state/sync_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "features/restaurant/domain/kitchen_order_channel.h"
#include "features/restaurant/presentation/menu/restaurant_main_menu.h"
#include "features/restaurant/presentation/ordering/qir_order_request_page.h"
#include "features/restaurant/presentation/ordering/restaurant_bill_confirm.h"
#include "features/restaurant/presentation/orders/qir_order_info.h"
#include "features/restaurant/presentation/restaurant_main_wrapper.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"

#include <memory>

namespace zarv {

void registerRestaurant(ProviderScope& session)
{
    auto service = std::make_shared<RestaurantService>(session);
    getIt.registerSingleton<RestaurantService>(service);
    const std::weak_ptr<RestaurantService> restaurant = service;
    // The sale module's dispatcher hands "restaurant" events and the sale screen's start here.
    templateRestaurantRoute().initRestaurant = [restaurant](QWidget* context) {
        if (const auto service = restaurant.lock())
            service->initRestaurant(context);
    };
    templateRestaurantRoute().onEvent = [restaurant](const QirTemplateEvent& event) {
        if (const auto service = restaurant.lock())
            service->onEvent(event);
    };

    HomePages::registerPage(HomePage::restaurantTables, [](ProviderScope& scope, const HomePageContext& context, QWidget* parent) {
        return new RestaurantMainWrapper(scope, context, parent);
    });
    HomePages::registerPage(HomePage::orderRequest, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) {
        return new restaurant::QirOrderRequestPage(scope, parent);
    });
    service->printDialogOpener = [](const ValueMap& ret) { restaurant::openPrintDialogForCommand(ret); };
    HomePages::registerPage(HomePage::orderInfo, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new restaurant::QirOrderInfo(scope, parent);
    });
    HomePages::registerPage(HomePage::restaurantMenu, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new restaurant::RestaurantMenuWrapper(scope, parent);
    });
    // A master sync hands the halls of its "sector" key to the service, which stores them and
    // reloads its lists.
    masterSyncSteps().syncSectors = [restaurant](QList<PosSectorModel> halls) -> QCoro::Task<> {
        if (const auto service = restaurant.lock()) {
            service->syncSectors(halls);
            co_await service->loadFromDatabase();
        }
    };
    signInHooks().loadRestaurantData = [restaurant]() -> QCoro::Task<> {
        if (const auto service = restaurant.lock())
            co_await service->loadFromDatabase();
        // Order frames an earlier run could not send go out as soon as the channel connects.
        startDetached(restaurant::KitchenOrderChannel::shared()->deliverKept(), QStringLiteral("[Restaurant] the kept kitchen frames"));
    };
    homeHooks().setCurrentRestaurantTable = [restaurant, &session](const QString& tableKey) {
        if (restaurant.lock())
            session.read(restaurant::restaurantUiNotifierProvider).setCurrentTable(tableKey);
    };
    // A paid cart, whatever the activity: the paid order joins the order list and the time
    // charge of its table stops; on the way back to the floor the current table is dropped and
    // the tables tab shows the floor again.
    SaleCompletionHooks& completion = saleCompletionHooks();
    completion.reloadRestaurantOrders = [restaurant, &session] {
        if (restaurant.lock())
            session.read(restaurant::restaurantNotifierProvider).loadOrders();
    };
    completion.stopTableTimerAfterPayment = [restaurant, &session](const QString& tableKey) {
        if (restaurant.lock())
            startDetached(session.read(restaurant::restaurantUiNotifierProvider).stopTableTimerAfterPayment(tableKey),
                          QStringLiteral("[Restaurant] stop the paid table's time charge"));
    };
    completion.popCurrentTable = [restaurant, &session] {
        if (restaurant.lock())
            session.read(restaurant::restaurantUiNotifierProvider).popCurrentTable();
    };
    completion.popRestaurantPages = [] { RestaurantMainWrapper::popToFloorOnTab(); };
}

ZARV_FEATURE(restaurant, registerRestaurant)

} // namespace zarv
