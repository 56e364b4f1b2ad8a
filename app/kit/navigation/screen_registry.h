#pragma once

#include "backend/state/base_root_notifier.h"
#include "kit/basics/kit_enums.h"
#include "kit/navigation/zarv_router.h"

#include <QVariant>

#include <functional>

class QWidget;

namespace zarv {

class ProviderScope;

/// Where each feature installs its screens, without knowing the shell that shows them: a
/// factory per root state (the root shell builds the screen of the state it shows) and per
/// named route (the root navigator builds the page of a route). Until a factory is installed,
/// the shell shows a plain "not part of this build" screen in its place. UI thread only.
namespace ScreenRegistry {

/// Builds the screen of a root state inside the session's provider scope.
using RootScreenFactory = std::function<QWidget*(ProviderScope& scope, QWidget* parent)>;
/// Builds the page of a named route from the route's arguments.
using RouteScreenFactory = std::function<QWidget*(ProviderScope& scope, const QVariant& arguments, QWidget* parent)>;

void registerRootScreen(BaseRootStateEnums state, RootScreenFactory factory);
/// The installed factory of `state`, or null.
const RootScreenFactory* rootScreen(BaseRootStateEnums state);

/// The base route ("/") is the shell's own; every other route is a feature's.
void registerRouteScreen(ZarvRoutes route, RouteScreenFactory factory);
/// The installed factory of `route`, or null.
const RouteScreenFactory* routeScreen(ZarvRoutes route);

/// Builds a screen that a shell shows inside itself; `back` brings the shell's own view back.
using SubScreenFactory = std::function<QWidget*(ProviderScope& scope, std::function<void()> back, QWidget* parent)>;
/// The screens that more than one shell shows inside itself (the settings shell in the
/// Others tab and in the restaurant main menu), by the Others menu's page.
void registerSubScreen(Screen screen, SubScreenFactory factory);
/// The installed factory of `screen`, or null.
const SubScreenFactory* subScreen(Screen screen);

/// Forgets every installed factory but the base route's (tests).
void resetForTests();

} // namespace ScreenRegistry

} // namespace zarv
