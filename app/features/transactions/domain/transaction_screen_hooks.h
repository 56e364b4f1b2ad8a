#pragma once

#include <functional>

namespace zarv {

/// What the sales list reaches outside this feature when it opens.
struct TransactionScreenHooks {
    /// Each time the list of synced sales opens: the payments still open at their providers
    /// (QR orders whose outcome is not known) are looked up and settled. Returns at once.
    std::function<void()> checkOpenPayments{};
};

/// The hooks of the sales list; filled in by the payments at start-up.
TransactionScreenHooks& transactionScreenHooks();

} // namespace zarv
