/*
 * Supplies three factories, two for the template service's forms and one for the inventory page,
 * each of which builds its widget only when called.
 */
#include "features/inventory/presentation/inventory_screens.h"

#include "features/inventory/presentation/inventory_main_desktop_screen.h"
#include "features/inventory/presentation/product_label_dialog.h"
#include "features/inventory/presentation/stock_qr_check.h"
#include "features/sale/sale_feature.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

void registerInventoryScreens(ProviderScope& session)
{
    // Both form factories keep the address of session, so that scope has to outlive their last
    // call; the page registered below is handed its scope instead.
    templateForms().productLabel = [scope = &session](std::shared_ptr<DialogHandler> handler) -> QWidget* {
        return new ProductLabelDialog(*scope, std::move(handler));
    };
    templateForms().stockQrCheck = [scope = &session]() -> QWidget* { return new StockQrCheck(*scope); };
    ScreenRegistry::registerSubScreen(Screen::inventory,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new InventoryMainDesktopScreen(scope, std::move(back), parent);
                                      });
}

} // namespace zarv
