#include "features/inventory/inventory_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/inventory/presentation/inventory_screens.h"
#include "features/inventory/presentation/upsert_category_desktop_screen.h"
#include "features/inventory/presentation/upsert_product_desktop_screen.h"
#include "features/inventory/presentation/upsert_unit_desktop_screen.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/first_show.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/zarv_router.h"

namespace zarv {

namespace {

/// The product form's title where it opens to create a product.
QString addProductTitle()
{
    return QStringLiteral("Бараа/Үйлчилгээ бүртгэх");
}

} // namespace

void registerInventory(ProviderScope& session)
{
    // An easy-mode terminal marks its first stored item; sign-in ignores a failure.
    signInHooks().setFirstItemAsEasyMode = [&session]() -> QCoro::Task<> {
        const std::shared_ptr<StoredProductsNotifier> stored = storedProductsNotifierProvider.watch(session);
        auto marking = stored->setFirstItemAsEasyMode();
        const Result<void, QString> marked = co_await marking;
        static_cast<void>(marked.ok());
    };
    // "addProduct", "addService" and "editProduct" open the product form in the session's scope.
    templateForms().product = [scope = &session](std::optional<ItemModel> item, bool editable, bool isProduct,
                                                 std::shared_ptr<DialogHandler> handler,
                                                 TemplateOptionsMenu options) -> QWidget* {
        return new UpsertProductDesktopScreen(*scope, std::move(item), editable, isProduct, std::move(handler),
                                              std::move(options));
    };
    // "addCategory" and "editCategory" open the category form, "addUnitOfMeasure" and
    // "editUnitOfMeasure" the unit form, in the session's scope.
    templateForms().category = [scope = &session](std::optional<ItemCategoryModel> category, bool editable,
                                                  std::shared_ptr<DialogHandler> handler,
                                                  TemplateOptionsMenu options) -> QWidget* {
        return new UpsertCategoryDesktopScreen(*scope, std::move(category), editable, std::move(handler), std::move(options));
    };
    templateForms().unit = [scope = &session](std::shared_ptr<DialogHandler> handler, std::optional<UomModel> uom,
                                              bool canEdit, TemplateOptionsMenu options) -> QWidget* {
        return new UpsertUnitDesktopScreen(*scope, std::move(handler), std::move(uom), canEdit, std::move(options));
    };

    // The named route "add_product": the product form in create mode, in a full-screen
    // dialog over an empty page that goes with it when the dialog closes.
    ScreenRegistry::registerRouteScreen(ZarvRoutes::addProduct, [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("add_product_page"));
        afterFirstShow(page, [page, scope = &scope] {
            const auto dialogs = getIt.find<DialogService>();
            if (!dialogs)
                return;
            auto handler = std::make_shared<DialogHandler>();
            auto* form = new UpsertProductDesktopScreen(*scope, std::nullopt, true, true, handler);
            DialogOptions options;
            options.handler = handler;
            DialogRoute* route = dialogs->showFullscreenDialogBox(form, addProductTitle(), options);
            if (!route)
                return;
            QObject::connect(route, &QObject::destroyed, page, [page] {
                RootNavigator* navigator = navigatorKey();
                QWidget* top = navigator ? navigator->top() : nullptr;
                if (top && (top == page || top->isAncestorOf(page)))
                    navigator->pop();
            });
        });
        return page;
    });

    registerInventoryScreens(session);
}

ZARV_FEATURE(inventory, registerInventory)

} // namespace zarv
