/*
 * Turns a route name into a page that the root navigator can push, and pushes ready-made screens.
 * generateRoute looks the name up in the table, decides whether the arguments name a transition,
 * and returns a PageRoute whose build closure runs later, when the navigator hands it a scope and
 * a parent. The closure asks ScreenRegistry for the route's factory and falls back to an
 * UnbuiltScreen.
 */
#include "kit/navigation/zarv_router.h"

#include "kit/navigation/root_navigator.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"

namespace zarv::ZarvRouter {

namespace {

bool takesTransitionArgument(ZarvRoutes route)
{
    switch (route) {
    case ZarvRoutes::base:
    case ZarvRoutes::initialSequence:
    case ZarvRoutes::signIn:
    case ZarvRoutes::secondaryDisplay:
    case ZarvRoutes::multiPlatformTest:
        return true;
    default:
        return false;
    }
}

QWidget* buildScreen(ZarvRoutes route, ProviderScope& scope, const QVariant& arguments, QWidget* parent)
{
    // Answered before the registry is asked, so a factory registered for this route is not used;
    // hasScreen counts the route as present without a factory for the same reason.
    if (route == ZarvRoutes::multiPlatformTest)
        return centredTextScreen(
            QStringLiteral("Multi-platform test deprecated.\nUse zarvpos_secondary_display plugin instead."), parent);
    // Looked up when the page is built, not in generateRoute, so a factory installed in between is
    // still found.
    if (const ScreenRegistry::RouteScreenFactory* factory = ScreenRegistry::routeScreen(route))
        return (*factory)(scope, arguments, parent);
    return new UnbuiltScreen(screenNameOf(route), parent);
}

} // namespace

QString nameOf(ZarvRoutes route)
{
    for (const auto& [id, name] : map()) {
        if (id == route)
            return name;
    }
    return QStringLiteral("/");
}

const std::vector<std::pair<ZarvRoutes, QString>>& map()
{
    static const std::vector<std::pair<ZarvRoutes, QString>> table{
        {ZarvRoutes::base, QStringLiteral("/")},
        {ZarvRoutes::initialSequence, QStringLiteral("initial_sequence")},
        {ZarvRoutes::signIn, QStringLiteral("sign_in")},
        {ZarvRoutes::privacy, QStringLiteral("privacy")},
        {ZarvRoutes::otherDesktop, QStringLiteral("settings")},
        {ZarvRoutes::settingsDesktop, QStringLiteral("payment_config")},
        {ZarvRoutes::addProduct, QStringLiteral("add_product")},
        {ZarvRoutes::menuChange, QStringLiteral("/menu_change")},
        {ZarvRoutes::secondaryDisplay, QStringLiteral("/secondary-display")},
        {ZarvRoutes::multiPlatformTest, QStringLiteral("/multi-platform-test")},
    };
    return table;
}

ZarvRoutes route(const QString& name)
{
    // Names match exactly, slash and case included: "/menu_change" leads to menuChange, while
    // "menu_change" matches nothing and falls through to base.
    for (const auto& [id, routeName] : map()) {
        if (routeName == name)
            return id;
    }
    return ZarvRoutes::base;
}

QString screenNameOf(ZarvRoutes route)
{
    // Without a default case, a compiler that checks enum switches can point out a new route that
    // has no name here.
    switch (route) {
    case ZarvRoutes::base: return QStringLiteral("BaseRoot");
    case ZarvRoutes::initialSequence: return QStringLiteral("InitialSequence");
    case ZarvRoutes::signIn: return QStringLiteral("SignInScreen");
    case ZarvRoutes::privacy: return QStringLiteral("ZarvPrivacyScreen");
    case ZarvRoutes::otherDesktop: return QStringLiteral("OthersDesktopScreen");
    case ZarvRoutes::settingsDesktop: return QStringLiteral("SettingsDesktopScreen");
    case ZarvRoutes::addProduct: return QStringLiteral("UpsertProductDesktopScreen");
    case ZarvRoutes::menuChange: return QStringLiteral("MenuChangeScreen");
    case ZarvRoutes::secondaryDisplay: return QStringLiteral("SecondaryDisplaySplashScreen");
    case ZarvRoutes::multiPlatformTest: return QStringLiteral("MultiPlatformTest");
    }
    return QString();
}

PageRoute generateRoute(const RouteSettings& settings)
{
    PageRoute page;
    page.route = route(settings.name);
    // The exact type is compared as well because Qt can convert a plain integer to an enum: an int
    // 2 given to signIn leaves the transition empty, while PageTransitionType::fade sets it. For
    // privacy even that value sets no transition, though it still reaches the screen's factory as
    // its arguments.
    if (takesTransitionArgument(page.route) && settings.arguments.canConvert<PageTransitionType>()
        && settings.arguments.metaType() == QMetaType::fromType<PageTransitionType>())
        page.transition = settings.arguments.value<PageTransitionType>();
    const ZarvRoutes id = page.route;
    const QVariant arguments = settings.arguments;
    // Captures copies, since `settings` may be gone by the time the navigator calls build.
    page.build = [id, arguments](ProviderScope& scope, QWidget* parent) { return buildScreen(id, scope, arguments, parent); };
    return page;
}

bool hasScreen(ZarvRoutes route)
{
    return route == ZarvRoutes::multiPlatformTest || ScreenRegistry::routeScreen(route) != nullptr;
}

QCoro::Task<QVariant> push(QWidget* screen)
{
    RootNavigator* navigator = navigatorKey();
    if (!navigator) {
        // The screen is taken over even when nothing can show it, so the caller must not use it
        // after this call.
        delete screen;
        co_return QVariant();
    }
    auto pushing = navigator->push(screen, std::nullopt);
    QVariant result = co_await pushing;
    co_return result;
}

} // namespace zarv::ZarvRouter
