#pragma once

#include "backend/customer_display/display_state.h"
#include "features/cart/cart_feature.h"

namespace zarv {

/// Turns an open cart into the cart the customer sees.
namespace CartDataConverter {

/// One item per line, in the cart's order: the catalogue item's name ("Unknown Item" when the
/// line has no item or the item no name), the quantity, the unit price and the line amount;
/// the cart's total and the currency "₮", no discount and no tax. Never fails: anything
/// unexpected gives the empty record (no items, total 0).
CartData fromCartProvider(const CartState& cart);

} // namespace CartDataConverter

} // namespace zarv
