/*
 * Connects the sale module to the rest of the program when a session registers it. The controllers
 * and services are set up at once, while the screens are only handed over as factories that run
 * when a home, library or checkout is opened. The reset hook and the factories are plain
 * callbacks, so the session and home code need no knowledge of the sale classes.
 */
#include "features/sale/sale_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/sale/domain/sale_services_registration.h"
#include "features/sale/presentation/home/qir_sale_home.h"
#include "features/sale/presentation/qir_customer_page.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/feature_registry.h"

#include <QPointer>

#include <memory>

namespace zarv {

void registerSale(ProviderScope& session)
{
    QirTemplate().controller();
    registerSaleServices(session);
    // A loader that is already registered is kept, so a second registration does not replace it.
    if (!getIt.find<NetworkImageLoader>())
        getIt.registerSingleton<NetworkImageLoader>(std::make_shared<NetworkImageLoader>());
    // A terminal reset forgets the favourite pages held in memory with the rest.
    sessionExitHooks().clearSaleTabs = [] { QirSaleTabbarState::instance().clearAllItems(); };
    QirTemplateHome::setSaleHomeFactory(
        [](ProviderScope& scope, QWidget* parent) -> QWidget* { return new QirSaleHome(scope, parent); });
    // The mobile library opens the checkout page full screen; its customer button opens the
    // customer page in a dialog of its own over it.
    QirLibraryView::setCheckoutPageFactory([](ProviderScope& scope) -> QWidget* {
        return new QirSidebarTypeCheckout(scope, [](std::optional<PosCustomerModel> selected) {
            // The service is looked up on each press; without it the customer button does nothing.
            const auto dialogs = getIt.find<DialogService>();
            if (!dialogs)
                return;
            // The close callback must be passed to the page's constructor, before the page pointer
            // exists, so both share a holder that is filled afterwards. QPointer becomes null when
            // the page is destroyed, so a late callback closes nothing.
            auto shown = std::make_shared<QPointer<QWidget>>();
            auto* page = new QirCustomerPage(std::move(selected), [shown] {
                if (*shown)
                    closeDialog(*shown);
            });
            *shown = page;
            dialogs->showFullscreenDialogBox(page, QStringLiteral("Харилцагч сонгох"));
        });
    });
    HomePages::registerPage(HomePage::templateHome,
                            [](ProviderScope& scope, const HomePageContext& context, QWidget* parent) -> QWidget* {
                                return new QirTemplateHome(context.posType, scope, parent);
                            });
}

ZARV_FEATURE(sale, registerSale)

} // namespace zarv
