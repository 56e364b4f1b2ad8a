/*
 * Keeps one root page alive under a holder widget and swaps it whenever the sidebar notifier
 * reports another type, while the navigator lays the customer page over it. The navigator builds
 * "/" through a route builder, which stores the holder and then calls rebuildRoot; later changes
 * reach rebuildRoot through the subscription. The holder stays in place across swaps, so the
 * navigator's own stack is untouched by them.
 */
#include "features/restaurant/presentation/ordering/qir_restaurant_main_sidebar.h"

#include "features/cart/cart_feature.h"
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace zarv::restaurant {

QirRestaurantMainSidebar::QirRestaurantMainSidebar(ProviderScope& scope, std::function<void()> leave, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_leave(std::move(leave))
{
    setObjectName(QStringLiteral("qirRestaurantMainSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The route builders run later, at the navigator's call, so they hold the panel weakly and the
    // route factory returns no page once it is gone.
    QPointer<QirRestaurantMainSidebar> self(this);
    m_navigator = new NestedNavigator(
        [self](const RouteSettings& settings) -> QirPageRoute* {
            if (!self)
                return nullptr;
            QirUtils::PageRoutes routes;
            routes[QStringLiteral("/")] = [self](QWidget* parent) -> QWidget* {
                auto* holder = new QWidget(parent);
                auto* inside = new QVBoxLayout(holder);
                inside->setContentsMargins(0, 0, 0, 0);
                // Must be set before rebuildRoot, which returns at once without a holder and would
                // leave "/" blank.
                self->m_rootHolder = holder;
                self->rebuildRoot();
                return holder;
            };
            routes[QStringLiteral("/customer_page")] = [self](QWidget* parent) -> QWidget* {
                const CartRef cart = self->m_scope.read(cartBHProvider).selectedCart();
                return new QirCustomerPage(
                    cart ? cart->customer : std::nullopt,
                    [self] {
                        if (self)
                            self->m_navigator->pop();
                    },
                    parent);
            };
            return QirUtils::createPageRoute(settings, routes);
        },
        {}, QStringLiteral("/"), this);
    column->addWidget(m_navigator);
    m_typeSubscription = scope.read(qirSidebarProvider).listen([this](const QirMainSideBarType&) { rebuildRoot(); });
}

void QirRestaurantMainSidebar::rebuildRoot()
{
    // A type change can arrive before "/" is built; the builder reads the current type then.
    if (!m_rootHolder)
        return;
    // Hidden at once but deleted from the event loop, since a handler of the old page may have led
    // here.
    if (m_rootPage) {
        m_rootPage->hide();
        m_rootPage->deleteLater();
    }
    m_rootPage = nullptr;
    m_checkout = nullptr;
    QPointer<QirRestaurantMainSidebar> self(this);
    try {
        switch (m_scope.read(qirSidebarProvider).sidebarType()) {
        case QirMainSideBarType::checkout: {
            RestaurantCheckoutActions actions;
            actions.leave = m_leave;
            actions.chooseCustomer = [self] {
                if (self)
                    self->openCustomerPage();
            };
            // The null channel, and the actions left unset, make the panel fill in its own
            // defaults.
            m_checkout = new RestaurantCheckout(m_scope, std::move(actions), nullptr, m_rootHolder);
            m_rootPage = m_checkout.data();
            break;
        }
        case QirMainSideBarType::confirmation:
            throw std::invalid_argument(QirMainSidebar::kMissingConfig);
        }
    } catch (const std::invalid_argument& e) {
        logError(QString::fromUtf8(e.what()));
    }
    // Reached after the refused confirmation type or an unlisted one: the holder still gets a
    // page.
    if (!m_rootPage)
        m_rootPage = new QWidget(m_rootHolder);
    m_rootHolder->layout()->addWidget(m_rootPage);
}

void QirRestaurantMainSidebar::openCustomerPage()
{
    m_navigator->pushNamed(QStringLiteral("/customer_page"));
}

} // namespace zarv::restaurant
