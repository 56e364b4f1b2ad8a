/*
 * Gives automated tests a button that repeats an item already in the cart. create() is the way in
 * and yields a hook only where the build flag is set. The hook remembers a cart weakly, and
 * invoke() later picks the item from that cart but adds it through the cart service.
 */
#include "features/sale/presentation/qir_sale_test_hook.h"

#include "kit/controls/qir_dynamic_button.h"
#include "utilities/automation_helper.h"

#include <QVBoxLayout>

namespace zarv {

bool QirSaleTestHook::isAvailable()
{
    return ZARV_AUTOMATION_HOOKS != 0;
}

QirSaleTestHook* QirSaleTestHook::create(CartBHService& cart, QWidget* parent)
{
    if (!isAvailable())
        return nullptr;
    return new QirSaleTestHook(cart, parent);
}

QirSaleTestHook::QirSaleTestHook(CartBHService& cart, QWidget* parent) : QWidget(parent), m_cart(cart)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* button = new QirDynamicButton(QirDynamicButtonSettings{.label = QStringLiteral("test_sale"),
                                                                 .onTap = [this] { invoke(); }},
                                        this);
    AutomationHelper::withAutomationId(
        button, AutomationHelper::generateAutomationId(QStringLiteral("test_sale"), QStringLiteral("button"),
                                                       QStringLiteral("qir_sale_home"), QStringLiteral("grid_item")));
    column->addWidget(button);
    rememberSelectedCart();
}

void QirSaleTestHook::rememberSelectedCart()
{
    // A weak reference: the hook doesn't keep a closed cart alive, and invoke() then does nothing.
    m_builtWith = m_cart.selectedCart();
}

void QirSaleTestHook::invoke()
{
    const CartRef cart = m_builtWith.lock();
    if (!cart)
        return;
    // Stops after one add: with quantities 0, 2 and 5 the second line's item is added once and the
    // third is not reached.
    for (const CartItemModel& line : cart->items) {
        if (line.quantity > 0 && line.item) {
            m_cart.addItem(line.item);
            return;
        }
    }
}

} // namespace zarv
