/*
 * Checks that the service locator keeps one shared instance per type, and that a missing type
 * makes `get` throw but `find` return null.
 */
#include "core/services/service_locator.h"

#include <gtest/gtest.h>

using namespace zarv;

namespace {
struct Alpha {
    int value = 1;
};
struct Beta {};
} // namespace

TEST(ServiceLocator, OneInstancePerTypeAndUnknownTypesAreAnError)
{
    ServiceLocator locator;
    EXPECT_THROW(locator.get<Alpha>(), ServiceNotRegistered);
    EXPECT_EQ(locator.find<Alpha>(), nullptr);

    auto alpha = std::make_shared<Alpha>();
    // The returned reference is the registered object itself, so the 7 shows through `alpha`.
    locator.registerSingleton<Alpha>(alpha).value = 7;
    EXPECT_EQ(&locator.get<Alpha>(), alpha.get());
    EXPECT_EQ(alpha->value, 7);
    EXPECT_FALSE(locator.isRegistered<Beta>());

    // Removing and registering the same object again yields the very same instance.
    auto removed = locator.unregister<Alpha>();
    EXPECT_FALSE(locator.isRegistered<Alpha>());
    locator.registerSingleton<Alpha>(removed);
    EXPECT_EQ(&locator.get<Alpha>(), alpha.get());
}
