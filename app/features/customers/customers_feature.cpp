#include "features/customers/customers_feature.h"

#include "features/customers/presentation/customer_list_screen_v2.h"
#include "features/home/home_feature.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerCustomers(ProviderScope&)
{
    HomePages::registerPage(HomePage::customers, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new CustomerListScreenV2(scope, parent);
    });
}

ZARV_FEATURE(customers, registerCustomers)

} // namespace zarv
