#pragma once

// The inventory feature: the write path of the catalogue (products, services and categories
// saved on the back-office and mirrored into the local store at once) and the product lists
// of the catalogue screens, and the product, service, category and unit forms. Other features reach it only
// through this header.
#include "features/inventory/domain/category_notifier.h"
#include "features/inventory/domain/paged_products_notifier.h"
#include "features/inventory/domain/product_repository.h"
#include "features/inventory/domain/product_widget_state.h"
#include "features/inventory/domain/products_notifier.h"

namespace zarv {

class ProviderScope;

/// Fills the sign-in's easy-mode step for `session`, templateForms().product, .category and
/// .unit with the product, category and unit forms in the session's scope, and installs the label dialog, the stock QR check and the
/// registration screen (inventory_screens.h).
void registerInventory(ProviderScope& session);

} // namespace zarv
