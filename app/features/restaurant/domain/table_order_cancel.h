#pragma once

#include "features/cart/cart_feature.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class ProviderScope;
class StorageService;

namespace restaurant {

// Dropping the whole order of a table after a manager approved it: the cancelled order
// record, then every open and held cart of the table.

/// Whether the cart belongs to the table: its table id, current table or id is `tableKey`.
bool cartMatchesSession(const CartState& cart, const QString& tableKey);

/// Stores the cancelled order of `cart` in "restaurant_order" (under the cart's id, else
/// "cancelled_<ms>") with the stored table of that pk, and reloads the order list. Nothing for
/// a missing cart or one without lines; a failure is logged and swallowed.
QCoro::Task<> persistCancelledOrderRecord(ProviderScope& scope, CartRef cart, QString tableKey,
                                          std::shared_ptr<StorageService> storage = nullptr);

/// Stops the table's clock, empties and removes every open cart of the table (and
/// `extraCart` when no listed cart has its id), and deletes the held carts under the table
/// key and under each cart's id, table id, current table and bill number.
QCoro::Task<> clearRestaurantOrderSession(ProviderScope& scope, QString tableKey, CartRef extraCart = nullptr,
                                          std::shared_ptr<StorageService> storage = nullptr);

/// The cancel itself: the record of the table's first open cart (else of `cart`), then the
/// session cleared; when `stillShown` answers true, `cleared` runs and the table stops being
/// current.
QCoro::Task<> cancelOrder(ProviderScope& scope, CartRef cart, QString tableKey, std::function<bool()> stillShown,
                          std::function<void()> cleared, std::shared_ptr<StorageService> storage = nullptr);

} // namespace restaurant
} // namespace zarv
