/*
 * Defines the provider whose factory makes the save-state notifier, ignoring the scope it gets.
 */
#include "features/inventory/domain/product_widget_state.h"

#include <memory>

namespace zarv {

const NotifierProvider<ProductAddStateNotifier> productAddStateNotifierProvider(
    [](ProviderScope&) { return std::make_shared<ProductAddStateNotifier>(); });

} // namespace zarv
