/*
 * Maps the stored level text to a CartUserLevel and derives both line permissions from it, so a
 * level added to the enum gains both rights unless these comparisons change.
 */
#include "features/cart/domain/cart_user_level.h"

namespace zarv {

CartUserLevel cartUserLevel(const std::optional<UserModel>& user)
{
    const QString level = user ? user->userLevel.value_or(QString()) : QString();
    if (level == QLatin1String("manager"))
        return CartUserLevel::manager;
    if (level == QLatin1String("server"))
        return CartUserLevel::server;
    return CartUserLevel::cashier;
}

bool mayChangeLinePrice(const std::optional<UserModel>& user)
{
    return cartUserLevel(user) != CartUserLevel::cashier;
}

bool mayDeleteLine(const std::optional<UserModel>& user)
{
    return cartUserLevel(user) != CartUserLevel::cashier;
}

} // namespace zarv
