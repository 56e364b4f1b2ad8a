/*
 * Builds the tables tab as a nested navigator with two named routes, the floor and the ordering
 * page. A tap on the floor goes through the static push, which reaches the navigator by a
 * process-wide weak pointer. The static calls therefore act on the tab built last, while the
 * member calls act on this widget's own navigator.
 */
#include "features/restaurant/presentation/restaurant_main_wrapper.h"

#include "features/restaurant/presentation/table_list_screen.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include <QVBoxLayout>

namespace zarv {

namespace {

const QString kOrderRequestPage = QStringLiteral("/order_request_page");

// The QPointer clears itself when the navigator is destroyed, so the static calls find null
// instead of a dangling pointer.
QPointer<NestedNavigator>& tabNavigator()
{
    static QPointer<NestedNavigator> navigator;
    return navigator;
}

/// Pops `navigator` back to its first page, the floor.
void popToFloor(NestedNavigator& navigator)
{
    // Relies on pop() returning false once the first page is the one left.
    while (navigator.pop()) {
    }
}

} // namespace

RestaurantMainWrapper::RestaurantMainWrapper(ProviderScope& scope, HomePageContext context, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_context(std::move(context))
{
    setObjectName(QStringLiteral("RestaurantMainWrapper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QirUtils::PageRoutes routes;
    routes[QStringLiteral("/")] = [this](QWidget* parent) {
        return new table_list::TableListScreen(m_scope, [] { pushOrderRequestPageOnTab(); }, parent);
    };
    routes[kOrderRequestPage] = [this](QWidget* parent) {
        // The ordering page belongs to the home's page registry; without it, the stand-in.
        return HomePages::create(HomePage::orderRequest, m_scope, m_context, parent);
    };
    // The route table is captured by value because the navigator asks for pages long after this
    // constructor's local has gone.
    m_navigator = new NestedNavigator(
        [routes](const RouteSettings& settings) { return QirUtils::createPageRoute(settings, routes, {.animate = false}); }, {},
        QStringLiteral("/"), this);
    column->addWidget(m_navigator);
    tabNavigator() = m_navigator;
}

RestaurantMainWrapper::~RestaurantMainWrapper() = default;

NestedNavigator* RestaurantMainWrapper::navigatorKey()
{
    return tabNavigator();
}

void RestaurantMainWrapper::pushOrderRequestPageOnTab()
{
    if (NestedNavigator* navigator = navigatorKey())
        navigator->pushNamed(kOrderRequestPage);
}

void RestaurantMainWrapper::popToFloorOnTab()
{
    if (NestedNavigator* navigator = navigatorKey())
        popToFloor(*navigator);
}

void RestaurantMainWrapper::resetToHallView()
{
    popToFloor(*m_navigator);
}

void RestaurantMainWrapper::pushOrderRequestPage()
{
    m_navigator->pushNamed(kOrderRequestPage);
}

table_list::TableListScreen* RestaurantMainWrapper::tableList() const
{
    // The first page is the floor even while an ordering page lies on top of it.
    const QList<QirPageRoute*> pages = m_navigator->pages();
    return pages.isEmpty() ? nullptr : pages.first()->findChild<table_list::TableListScreen*>();
}

} // namespace zarv
