#pragma once

// The sale module: its event bus and controllers, the screen classes of the window, the
// home of the sale template per POS activity, the keyboard-wedge barcode listener, and the
// rows and tiles of the product library that other lists reuse (the restaurant checkout,
// the customer list, the seller and waiter lists), the catalogue pages (categories,
// services, products, discounts, units) that the restaurant's register and the inventory's
// registration screen show too, and the sidebar page
// notifier. Other features reach it only through this header.
#include "features/sale/data/network_image_loader.h"
#include "features/sale/domain/core_service.h"
#include "features/sale/domain/item_display_text.h"
#include "features/sale/domain/method_channel_qir_template.h"
#include "features/sale/domain/qir_sidebar_provider.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/domain/responsive_info.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/domain/template_service.h"
#include "features/sale/presentation/catalogue/qir_category_page.h"
#include "features/sale/presentation/catalogue/qir_discount_page.h"
#include "features/sale/presentation/catalogue/qir_product_page.h"
#include "features/sale/presentation/catalogue/qir_unit_page.h"
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/network_image_view.h"
#include "features/sale/presentation/product_tile.h"
#include "features/sale/presentation/qir_checkout_view.h"
#include "features/sale/presentation/qir_customer_page.h"
#include "features/sale/presentation/qir_hid_barcode_listener.h"
#include "features/sale/presentation/qir_library_dynamic_view.h"
#include "features/sale/presentation/qir_library_rows.h"
#include "features/sale/presentation/qir_library_view.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "features/sale/presentation/qir_sale_test_hook.h"
#include "features/sale/presentation/qir_template_home.h"
#include "features/sale/presentation/qir_template_wrapper.h"
#include "features/sale/presentation/sale_palette.h"

namespace zarv {

class ProviderScope;

/// Creates the bus and the controllers, registers the shared picture loader of the item
/// rows and tiles, and installs QirTemplateHome as the template page of the home.
void registerSale(ProviderScope& session);

} // namespace zarv
