#include "features/cart/cart_feature.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(CartUserLevel, PriceFieldAndSwipeDeleteByLevel)
{
    struct Case {
        const char* name;
        std::optional<std::optional<QString>> level; // outer none: nobody signed in
        bool rights;
        bool cashierLevel;
    };
    // Only the levels "manager" and "server" have the price field and the swipe delete: any
    // level the cart does not know counts as the cashier's.
    const Case cases[] = {
        {"cashier", QStringLiteral("cashier"), false, true},
        {"manager", QStringLiteral("manager"), true, false},
        {"server", QStringLiteral("server"), true, false},
        {"no level", std::optional<QString>(), false, true},
        {"empty level", QString(), false, true},
        {"unknown level", QStringLiteral("admin"), false, true},
        {"levels are exact", QStringLiteral("Cashier"), false, true},
        {"nobody signed in", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<UserModel> user;
        if (c.level) {
            user.emplace();
            user->userLevel = *c.level;
        }
        EXPECT_EQ(mayChangeLinePrice(user), c.rights);
        EXPECT_EQ(mayDeleteLine(user), c.rights);
        EXPECT_EQ(cartUserLevel(user) == CartUserLevel::cashier, c.cashierLevel);
    }
}
