#include "features/cart/cart_feature.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(CartUserLevel, PriceFieldAndSwipeDeleteByLevel)
{
    struct Case {
        const char* name;
        std::optional<std::optional<QString>> level; // outer none: nobody signed in
        bool rights;
    };
    const Case cases[] = {
        {"cashier", QStringLiteral("cashier"), false},
        {"manager", QStringLiteral("manager"), true},
        {"server", QStringLiteral("server"), true},
        {"no level", std::optional<QString>(), false},
        {"empty level", QString(), false},
        {"unknown level", QStringLiteral("admin"), false},
        {"levels are exact", QStringLiteral("Manager"), false},
        {"nobody signed in", std::nullopt, false},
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
        EXPECT_EQ(cartUserLevel(user) == CartUserLevel::cashier, !c.rights);
    }
}
