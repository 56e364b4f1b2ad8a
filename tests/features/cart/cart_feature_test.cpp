/*
 * Registers the cart feature on a scope and then works it through the hook tables of the home,
 * session-exit and sign-in features, checking that the facade, those hooks and the scope's cart
 * notifier all act on the same carts.
 */
#include "cart_fixture.h"

#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class CartFeatureTest : public CartFixture {
protected:
    // registerCart fills hook tables and a getIt entry that outlive the test, so they are put back
    // here; the base destructor then clears cartHooks and the PosService.
    ~CartFeatureTest() override
    {
        homeHooks() = HomeHooks{};
        sessionExitHooks() = SessionExitHooks{};
        signInHooks() = SignInHooks{};
        getIt.unregister<CartBHService>();
    }
};

} // namespace

TEST_F(CartFeatureTest, RegistrationWiresTheFacadeIntoTheShell)
{
    registerCart(scope);
    const auto facade = getIt.find<CartBHService>();
    ASSERT_TRUE(facade);
    CartBH& carts = scope.read(cartBHProvider);
    EXPECT_EQ(&facade->cartBH(), &carts) << "the facade works on the session's carts";

    EXPECT_EQ(homeHooks().selectedBillNo(), std::nullopt);
    EXPECT_EQ(homeHooks().selectedCartTotal(), std::nullopt);
    homeHooks().addCart(); // F3
    EXPECT_EQ(homeHooks().selectedBillNo(), QStringLiteral("1"));
    facade->addItem(item({.pk = QStringLiteral("p1"), .stock = Number(4), .price = 2500.0}));
    EXPECT_EQ(homeHooks().selectedCartTotal(), 2500.0);

    signInHooks().invalidateAllStockProviders();
    EXPECT_TRUE(carts.carts().isEmpty());
    facade->addCart();
    facade->addCart();
    sessionExitHooks().clearCarts(); // logout, reset, environment switch
    EXPECT_TRUE(carts.carts().isEmpty());
    EXPECT_EQ(homeHooks().selectedBillNo(), std::nullopt);
}
