#pragma once

#include <functional>

namespace zarv {

/// What the application shell calls in the customer display, which it does not own. The
/// customer-display feature sets the entries when it registers; an unset entry does nothing.
struct CustomerDisplayHooks {
    /// SecondaryDisplayService::dispose: the main window is closing; the customer window
    /// closes without being waited for.
    std::function<void()> closeCustomerDisplay{};
};

/// The process-wide hooks (UI thread only).
CustomerDisplayHooks& customerDisplayHooks();

} // namespace zarv
