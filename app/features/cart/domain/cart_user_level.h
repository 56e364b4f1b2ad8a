#pragma once

#include "foundation/records/system/user_model.h"

#include <optional>

namespace zarv {

/// The user levels that the cart's line views know.
enum class CartUserLevel { cashier, manager, server };

/// The level of the signed-in user for the cart's line views: "cashier", "manager" or
/// "server" as stored (exactly); any other level, none, or nobody signed in counts as a
/// cashier, the level with the fewest rights.
CartUserLevel cartUserLevel(const std::optional<UserModel>& user);

/// Whether the line edit dialog offers the unit price field: to a signed-in "manager" or
/// "server"; a cashier, a level that is absent, empty or unknown, and nobody signed in get no
/// price field.
bool mayChangeLinePrice(const std::optional<UserModel>& user);
/// Whether the lines of the checkout list can be swiped away: by a signed-in "manager" or
/// "server" only (the same rule as the price field). A locked line has no delete action for
/// anyone.
bool mayDeleteLine(const std::optional<UserModel>& user);

} // namespace zarv
