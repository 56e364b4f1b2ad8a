#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/sale/restaurant_order.h"

#include <QList>

namespace zarv {

/// The paid-order record of a paid cart at `now`: status "paid", type "dine_in", the cart's
/// lines, total, customer and bill number (its id when it has none), under the cart's id or
/// "paid_" and the epoch milliseconds for a cart without one; the stored table whose pk is
/// the cart's table id, none when no such table is among `tables`.
RestaurantOrder paidOrderOf(const CartState& cart, const DateTime& now, const QList<TableHiveModel>& tables);

/// Stores the paid-order record of `cart` now (nothing for a cart without lines) under its id,
/// and has the restaurant reload its order list; a failure is logged only.
void storePaidOrder(const CartState& cart);

} // namespace zarv
