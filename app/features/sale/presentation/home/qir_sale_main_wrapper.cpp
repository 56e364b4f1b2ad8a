/*
 * Runs the navigation of the sale's main area. The wrapper gives its navigator a factory that
 * turns a route name into a page, or into null to refuse it. The first page holds the tabs and
 * gets push and pop functions that lead back to the same navigator. Keyboard focus is handled here
 * too: focusNextPrevChild() picks its target from tabStops(), which is worked out afresh at each
 * key press.
 */
#include "features/sale/presentation/home/qir_sale_main_wrapper.h"

#include "features/sale/presentation/catalogue/sale_catalogue_routes.h"
#include "features/sale/presentation/home/dynamic_tab_view.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

// `navigator` is the address of the wrapper's field, not its value, so that field must outlive
// this page.
QirSaleTabbar::QirSaleTabbar(ProviderScope& scope, NestedNavigator* const* navigator, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qirSaleTabbar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QirLibraryNavigation navigation;
    // The navigator is still being made while it builds this page: read it at each use.
    navigation.push = [navigator](const QString& route) {
        if (NestedNavigator* nav = *navigator)
            nav->pushNamed(route);
    };
    navigation.popToRoot = [navigator] {
        if (NestedNavigator* nav = *navigator)
            while (nav->pop()) {
            }
    };
    m_tabView = new DynamicTabView(scope, std::move(navigation), this);
    column->addWidget(m_tabView);
}

QStringList QirSaleMainWrapper::catalogueRoutes()
{
    return {QStringLiteral("/category"), QStringLiteral("/service"), QStringLiteral("/product"),
            QStringLiteral("/discount")};
}

QirSaleMainWrapper::QirSaleMainWrapper(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("qirSaleMainWrapper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QirSaleMainWrapper> self(this);
    m_navigator = new NestedNavigator(
        [self](const RouteSettings& settings) -> QirPageRoute* {
            if (!self)
                return nullptr;
            // While the navigator is being constructed m_navigator is still null, so the first "/"
            // passes this test; a later one finds a depth above 0 and is refused.
            if (settings.name == QLatin1String("/")) {
                // One tab strip only: "/" is the first page and never pushed again.
                if (self->m_navigator && self->m_navigator->depth() > 0)
                    return nullptr;
                QirUtils::PageRoutes routes;
                routes[QStringLiteral("/")] = [self](QWidget* parent) -> QWidget* {
                    // Made inside the home, so the library takes the class of its window.
                    return new QirSaleTabbar(self->m_scope, &self->m_navigator, parent);
                };
                return QirUtils::createPageRoute(settings, routes);
            }
            if (!catalogueRoutes().contains(settings.name))
                return nullptr;
            auto* route = new QirPageRoute(
                settings.name,
                [&settings, self](QWidget* parent) { return createSaleCatalogueRoute(settings.name, self->m_scope, parent); },
                PageRouteOptions{}, settings.host);
            // A route without a screen is deleted here, since the navigator only receives what the
            // factory returns; null makes push() answer false.
            if (!route->screen()) {
                delete route;
                return nullptr;
            }
            return route;
        },
        {}, QStringLiteral("/"), this);
    column->addWidget(m_navigator);
}

// The tab page is the bottom one, so it is found even while catalogue pages cover it.
QirSaleTabbar* QirSaleMainWrapper::tabbar() const
{
    const QList<QirPageRoute*> pages = m_navigator->pages();
    return pages.isEmpty() ? nullptr : qobject_cast<QirSaleTabbar*>(pages.first()->screen());
}

bool QirSaleMainWrapper::push(const QString& route)
{
    return m_navigator->pushNamed(route) != nullptr;
}

void QirSaleMainWrapper::popToRoot()
{
    while (m_navigator->pop()) {
    }
}

QList<QWidget*> QirSaleMainWrapper::tabStops() const
{
    QList<QWidget*> stops;
    QWidget* page = m_navigator->top();
    if (!page)
        return stops;
    // The window's focus chain gives the order; only the top page's reachable controls count.
    QWidget* w = page;
    // The focus chain is a ring, so starting at the page and stopping on return to it visits each
    // widget once. Widgets that only take clicks are left out, as are those with a focus proxy,
    // which would pass the focus on to another widget.
    do {
        w = w->nextInFocusChain();
        if (w != page && page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isVisibleTo(page) && w->isEnabled() && !w->focusProxy())
            stops.append(w);
    } while (w != page);
    return stops;
}

// Qt passes a Tab press from the focused child up through its parents to this override. Returning
// true, even with no stops, ends the search here; false would let the focus move on outside the
// navigator.
bool QirSaleMainWrapper::focusNextPrevChild(bool next)
{
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty())
        return true;
    QWidget* current = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(current);
    const qsizetype count = stops.size();
    // Focus outside the list (-1) enters at the first stop, or at the last when going back.
    // Otherwise it wraps: with 4 stops, forward from 3 gives 4 % 4 = 0 and back from 0 gives 3 % 4
    // = 3. Adding count - 1 instead of subtracting 1 keeps the remainder from turning negative.
    qsizetype target;
    if (at < 0)
        target = next ? 0 : count - 1;
    else
        target = (at + (next ? 1 : count - 1)) % count;
    stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zarv
