#include "features/inventory/inventory_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/inventory/presentation/inventory_screens.h"
#include "features/inventory/presentation/upsert_category_desktop_screen.h"
#include "features/inventory/presentation/upsert_product_desktop_screen.h"
#include "features/inventory/presentation/upsert_unit_desktop_screen.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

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

    registerInventoryScreens(session);
}

ZARV_FEATURE(inventory, registerInventory)

} // namespace zarv
