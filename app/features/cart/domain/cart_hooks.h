#pragma once

#include "features/cart/domain/cart_state.h"

#include <QList>

#include <functional>

namespace zarv {

/// What the cart engine calls in subsystems that it does not own. Each owner sets its entry
/// when it registers; an entry that is unset is skipped, and the cart goes on without it.
struct CartHooks {
    /// SaleService::notifyToTemplate: hands `cart` to the customer display; with a null
    /// cart the sale service shows the selected cart, or its promotional images when none is
    /// selected. Called after every recomputation of the selected cart's total and after a
    /// cart was removed. A failure is the display's own: the cart ignores it.
    std::function<void(const CartRef& cart)> notifyToTemplate{};
    /// The server discount and promotion pricing: restarts its 800 ms timer for the
    /// selected cart. Called after adding, taking off or dropping a line, after a customer
    /// change and by checkDiscount. The cart feature sets it to its CartDiscount.
    std::function<void()> triggerDiscountCalculation{};
};

/// The process-wide hooks (UI thread only).
CartHooks& cartHooks();

} // namespace zarv
