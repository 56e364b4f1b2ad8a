#pragma once

#include "features/restaurant/domain/order_entry.h"
#include "foundation/notifiers/provider_scope.h"

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {
class StorageService;
}

namespace zarv::restaurant {

/// Asks whether a manager approves; the order list passes showManagerAuthDialog.
using ManagerApproval = std::function<QCoro::Task<bool>()>;

/// What cancelling a stored order from the order list did.
enum class OrderCancelOutcome { refused, cancelled, failed };

/// Cancels the stored active order of `entry` once a manager approved: the order's record is
/// kept under its id as "cancelled" (ended and updated now), the order list is reloaded, and
/// only the open carts whose id is the order's id are emptied and removed, with their held
/// records. Other carts, the one without table ("default") included, stay as they are.
QCoro::Task<OrderCancelOutcome> cancelStoredOrder(ProviderScope& scope, OrderEntry entry, ManagerApproval approve,
                                                  std::shared_ptr<StorageService> storage = nullptr);

} // namespace zarv::restaurant
