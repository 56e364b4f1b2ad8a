#include "features/sale/sale_feature.h"

#include "core/services/service_locator.h"
#include "features/home/home_feature.h"
#include "features/sale/domain/sale_services_registration.h"
#include "shared/services/feature_registry.h"

#include <memory>

namespace zarv {

void registerSale(ProviderScope& session)
{
    QirTemplate().controller();
    registerSaleServices(session);
    if (!getIt.find<NetworkImageLoader>())
        getIt.registerSingleton<NetworkImageLoader>(std::make_shared<NetworkImageLoader>());
    HomePages::registerPage(HomePage::templateHome,
                            [](ProviderScope& scope, const HomePageContext& context, QWidget* parent) -> QWidget* {
                                return new QirTemplateHome(context.posType, scope, parent);
                            });
}

ZARV_FEATURE(sale, registerSale)

} // namespace zarv
