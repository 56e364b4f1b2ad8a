/*
 * Connects the customers feature to the app: it puts the ERP partner directory into the service
 * locator for the appointment code and registers the factory that builds the home's customers
 * page, with the scope handed to it at each call.
 */
#include "features/customers/customers_feature.h"

#include "backend/domain/appointment_customer_repository.h"

#include "features/customers/presentation/customer_list_screen_v2.h"
#include "features/home/home_feature.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerCustomers(ProviderScope&)
{
    // The appointment code reads ERP partners (the default payment customer) through this.
    getIt.registerSingleton<ErpPartnerDirectory>(std::make_shared<CustomerPartnerDirectory>());
    HomePages::registerPage(HomePage::customers, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new CustomerListScreenV2(scope, parent);
    });
}

ZARV_FEATURE(customers, registerCustomers)

} // namespace zarv
