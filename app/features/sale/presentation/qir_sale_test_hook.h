#pragma once

#include "features/cart/cart_feature.h"

#include <QWidget>

namespace zarv {

/// The automation hook of the sale home: a standard button hidden beneath the home's main
/// area (automation id "qir_sale_home_button_test_sale_grid_item"). Invoked, it adds the
/// item of the first line with a quantity above 0 of the cart that was selected when the
/// home was last built once more; without such a cart or line nothing happens.
///
/// It exists only in builds made with the automation hooks (the test builds): elsewhere
/// create() gives null and nothing can invoke it.
class QirSaleTestHook : public QWidget {
    Q_OBJECT
public:
    /// Whether this build has the automation hooks.
    static bool isAvailable();
    /// The hook as a child of `parent`, or null in a build without automation hooks.
    static QirSaleTestHook* create(CartBHService& cart, QWidget* parent);

    /// Keeps the cart selected now, as the home does at each build.
    void rememberSelectedCart();
    /// What the button does.
    void invoke();

private:
    QirSaleTestHook(CartBHService& cart, QWidget* parent);

    CartBHService& m_cart;
    std::weak_ptr<CartState> m_builtWith;
};

} // namespace zarv
