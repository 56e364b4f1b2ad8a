#pragma once

#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

namespace zarv {

class NestedNavigator;
class ProviderScope;

namespace restaurant {

class RestaurantCheckout;

/// The right-hand panel of the ordering page, with a navigator of its own: "/" follows the
/// sidebar page notifier (the checkout page shows the table's cart panel RestaurantCheckout;
/// the confirmation page needs a configuration the restaurant has none of, so it is refused
/// and the area stays empty, as does any other page); "/customer_page" slides the sale
/// screen's customer page in over it when the cart panel asks for a customer, and its close
/// brings the cart panel back. `leave` is the cart panel's way back to the floor.
class QirRestaurantMainSidebar : public QWidget {
    Q_OBJECT
public:
    QirRestaurantMainSidebar(ProviderScope& scope, std::function<void()> leave, QWidget* parent = nullptr);

    NestedNavigator* navigator() const { return m_navigator; }
    /// The cart panel "/" shows now, or null on another page.
    RestaurantCheckout* checkout() const { return m_checkout; }
    /// Pushes "/customer_page" for the selected cart's customer.
    void openCustomerPage();

private:
    void rebuildRoot();

    ProviderScope& m_scope;
    std::function<void()> m_leave;
    NestedNavigator* m_navigator = nullptr;
    QPointer<QWidget> m_rootHolder;
    QPointer<QWidget> m_rootPage;
    QPointer<RestaurantCheckout> m_checkout;
    Subscription m_typeSubscription;
};

} // namespace restaurant
} // namespace zarv
