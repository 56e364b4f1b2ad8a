#include "features/sale/domain/sale_services_registration.h"

#include "core/services/service_locator.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/sale/domain/core_service.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/product_cart_item_edit_view.h"

#include <memory>

namespace zarv {

void registerSaleServices(ProviderScope& session)
{
    std::shared_ptr<SaleService> sale = getIt.find<SaleService>();
    if (!sale) {
        sale = std::make_shared<SaleService>(session);
        getIt.registerSingleton<SaleService>(sale);
    }
    std::shared_ptr<CoreService> core = getIt.find<CoreService>();
    if (!core) {
        core = std::make_shared<CoreService>();
        getIt.registerSingleton<CoreService>(core);
    }
    core->init();
    sale->screens().editLine = [&session](const CartItemModel& line, const QString& title, SaleDialogKind kind) {
        ProductCartItemEditView::open(line, title, session, kind == SaleDialogKind::custom);
    };

    const std::weak_ptr<SaleService> weak = sale;
    const auto with = [weak](auto action) {
        return [weak, action] {
            if (const auto service = weak.lock())
                action(*service);
        };
    };
    HomeHooks& home = homeHooks();
    home.initSale = [weak](QWidget* shell) {
        if (const auto service = weak.lock())
            service->initSale(shell);
    };
    home.removeLastItem = with([](SaleService& s) { s.removeLastItem(); });
    home.editLastItem = with([](SaleService& s) { s.editLastItem(); });
    home.addCart = with([](SaleService& s) { s.addCart(); });
    home.receiptReverse = with([](SaleService& s) { s.receiptReverse(); });
    home.requestFocusSearchItem = with([](SaleService& s) { s.requestFocusSearchItem(); });

    SignInHooks& signIn = signInHooks();
    signIn.invalidateSaleItemCache = with([](SaleService& s) { s.invalidateItemCache(); });
    signIn.syncSaleItems = with([](SaleService& s) { s.syncFirstPage(); });
}

} // namespace zarv
