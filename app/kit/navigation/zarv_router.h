#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcorotask.h>

class QWidget;

namespace zarv {

class ProviderScope;

/// The routes of the root navigator, in table order.
enum class ZarvRoutes {
    base, initialSequence, signIn, privacy, otherDesktop, settingsDesktop, addProduct, menuChange,
    secondaryDisplay, multiPlatformTest,
};

/// How a page comes in. A route of the base kind takes the kind given as its arguments.
enum class PageTransitionType {
    fade, rightToLeft, leftToRight, topToBottom, bottomToTop, scale, rotate, size,
    rightToLeftWithFade, leftToRightWithFade,
};

/// A request for a named route: its name and its arguments (a PageTransitionType, a
/// screen's extra record, or nothing).
struct RouteSettings {
    QString name;
    QVariant arguments{};
    /// The widget the route's page goes into, when the one who asks knows it (a nested
    /// navigator names itself): a page built inside it is not moved there afterwards.
    QWidget* host = nullptr;
};

/// Builds a route's screen inside the session's provider scope.
using ScreenBuilder = std::function<QWidget*(ProviderScope& scope, QWidget* parent)>;

/// The page a route name leads to.
struct PageRoute {
    ZarvRoutes route = ZarvRoutes::base;
    /// The transition; nothing means the navigator's default.
    std::optional<PageTransitionType> transition;
    ScreenBuilder build;
};

/// The route generator of the root navigator.
namespace ZarvRouter {

/// The route name of `route`: "/", "initial_sequence", "sign_in", "privacy", "settings",
/// "payment_config", "add_product", "/menu_change", "/secondary-display",
/// "/multi-platform-test".
QString nameOf(ZarvRoutes route);
/// The table from identifier to name, in table order.
const std::vector<std::pair<ZarvRoutes, QString>>& map();
/// The first identifier whose name equals `name`; base for any other name (an empty one
/// included).
ZarvRoutes route(const QString& name);

/// The page of a named route (see the route table): base, initialSequence, signIn,
/// secondaryDisplay and multiPlatformTest take a PageTransitionType given as arguments;
/// the others always come in with the default transition.
PageRoute generateRoute(const RouteSettings& settings);

/// Whether the route's screen is installed (ScreenRegistry); a route without one shows a
/// plain "not part of this build" screen.
bool hasScreen(ZarvRoutes route);

/// The screen's class name as the route table names it ("InitialSequence", "SignInScreen",
/// "OthersDesktopScreen", …).
QString screenNameOf(ZarvRoutes route);

/// Pushes `screen` on the root navigator with the default transition; completes with the
/// result the screen is popped with (nothing when there is no navigator).
QCoro::Task<QVariant> push(QWidget* screen);

} // namespace ZarvRouter

} // namespace zarv

Q_DECLARE_METATYPE(zarv::PageTransitionType)
