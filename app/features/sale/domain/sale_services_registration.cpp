/*
 * Wires the sale screen's services into the service locator and hands their entry points to the
 * hook tables of the upload, home and sign-in code. Services already registered are reused, while
 * the home and sign-in hooks are written anew on each call. Those hooks hold weak pointers, so one
 * whose service is gone does nothing.
 */
#include "features/sale/domain/sale_services_registration.h"

#include "backend/upload/txn_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/sale/domain/core_service.h"
#include "features/sale/domain/product_refresh.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/domain/template_service.h"
#include "features/sale/presentation/product_cart_item_edit_view.h"
#include "foundation/runtime/service_locator.h"

#include <memory>

namespace zarv {

void registerSaleServices(ProviderScope& session)
{
    const std::shared_ptr<SaleService> sale = SaleService::registered(session);
    std::shared_ptr<CoreService> core = getIt.find<CoreService>();
    if (!core) {
        core = std::make_shared<CoreService>();
        getIt.registerSingleton<CoreService>(core);
    }
    // Runs on each registration and again whenever the dispatcher's init starts the core service,
    // so CoreService::init has to bear repeated calls.
    core->init();
    // The sale screen hears of catalogue changes the sale upload makes (stock after a return).
    if (!txnHooks().coreNotify)
        txnHooks().coreNotify = [weakCore = std::weak_ptr<CoreService>(core)] {
            if (const auto service = weakCore.lock())
                service->notify();
        };
    if (!getIt.find<ProductRefresh>())
        getIt.registerSingleton<ProductRefresh>(std::make_shared<ProductRefresh>());
    std::shared_ptr<TemplateService> dispatcher = getIt.find<TemplateService>();
    if (!dispatcher) {
        dispatcher = std::make_shared<TemplateService>(session);
        getIt.registerSingleton<TemplateService>(dispatcher);
    }
    // The closure keeps a reference to the session scope, so the scope must outlive the use of
    // this screen entry. The last argument is true for the custom dialog and false for the
    // standard one.
    sale->screens().editLine = [&session](const CartItemModel& line, const QString& title, SaleDialogKind kind) {
        ProductCartItemEditView::open(line, title, session, kind == SaleDialogKind::custom);
    };

    const std::weak_ptr<SaleService> weak = sale;
    // Turns an action on the service into a hook without arguments. Locking at call time holds the
    // service for the length of the action without keeping it alive between calls.
    const auto with = [weak](auto action) {
        return [weak, action] {
            if (const auto service = weak.lock())
                action(*service);
        };
    };
    HomeHooks& home = homeHooks();
    // The sale screen's first frame starts the dispatcher, which starts the restaurant,
    // sale and core services in turn.
    const std::weak_ptr<TemplateService> weakDispatcher = dispatcher;
    home.initSale = [weakDispatcher](QWidget* shell) {
        if (const auto service = weakDispatcher.lock())
            service->init(shell);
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
