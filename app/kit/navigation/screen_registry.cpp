/*
 * Holds three process-wide tables of screen factories, keyed by root state, by route and by
 * sub-screen. Registering a key again replaces its factory, and a lookup returns a pointer into
 * the table or null. The tables are function-local statics, so each exists by the time its first
 * registration arrives, even one made during static initialisation.
 */
#include "kit/navigation/screen_registry.h"

#include <map>

namespace zarv::ScreenRegistry {

namespace {

std::map<BaseRootStateEnums, RootScreenFactory>& rootFactories()
{
    static std::map<BaseRootStateEnums, RootScreenFactory> table;
    return table;
}

std::map<ZarvRoutes, RouteScreenFactory>& routeFactories()
{
    static std::map<ZarvRoutes, RouteScreenFactory> table;
    return table;
}

std::map<Screen, SubScreenFactory>& subScreenFactories()
{
    static std::map<Screen, SubScreenFactory> table;
    return table;
}

template<typename Key, typename Factory>
const Factory* installed(const std::map<Key, Factory>& table, Key key)
{
    const auto it = table.find(key);
    // An entry holding an empty std::function counts as absent, so a non-null result can be
    // called. The pointer stays valid while other keys are added, but not once its entry is
    // erased.
    return it != table.end() && it->second ? &it->second : nullptr;
}

} // namespace

void registerRootScreen(BaseRootStateEnums state, RootScreenFactory factory)
{
    rootFactories()[state] = std::move(factory);
}

const RootScreenFactory* rootScreen(BaseRootStateEnums state)
{
    return installed(rootFactories(), state);
}

void registerRouteScreen(ZarvRoutes route, RouteScreenFactory factory)
{
    routeFactories()[route] = std::move(factory);
}

const RouteScreenFactory* routeScreen(ZarvRoutes route)
{
    return installed(routeFactories(), route);
}

void registerSubScreen(Screen screen, SubScreenFactory factory)
{
    subScreenFactories()[screen] = std::move(factory);
}

const SubScreenFactory* subScreen(Screen screen)
{
    return installed(subScreenFactories(), screen);
}

void resetForTests()
{
    rootFactories().clear();
    subScreenFactories().clear();
    std::erase_if(routeFactories(), [](const auto& entry) { return entry.first != ZarvRoutes::base; });
}

} // namespace zarv::ScreenRegistry
