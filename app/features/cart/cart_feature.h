#pragma once

// The cart feature: the open carts of the sale screen and of the tables, their lines with
// stock check, wholesale and tax rules, the per-item stock figures, sale completion, and the
// table carts held in the store across restarts (CartPersistence), the server discount and
// promotion pricing (CartDiscount), the payment amounts and metadata of a cart and its sale
// lines for the upload record.
// Other features reach it only through this header: the facade CartBHService (in the service
// locator), the cart record and notifiers behind it, the hooks the cart calls in other
// subsystems, and the line rights of the user levels.
#include "features/cart/domain/cart_bh.h"
#include "features/cart/domain/cart_bh_service.h"
#include "features/cart/domain/cart_discount.h"
#include "features/cart/domain/cart_hooks.h"
#include "features/cart/domain/cart_persistence.h"
#include "features/cart/domain/cart_state.h"
#include "features/cart/domain/cart_user_level.h"

namespace zarv {

class ProviderScope;

/// Registers CartBHService over the session's cart notifiers and fills the hooks of the
/// home (new cart, selected cart's total and bill number), of the session exits (clear the
/// carts) and of the sign-in (invalidate the stock figures).
void registerCart(ProviderScope& session);

} // namespace zarv
