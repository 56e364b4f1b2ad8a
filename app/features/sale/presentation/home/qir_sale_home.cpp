/*
 * Puts the sale home together and connects it to the shared tab state. The constructor registers
 * the home with that state and prepares the sidebar's confirmation settings; the responsive view
 * then calls build() for the screen's layout. Saving and opening the favourites both go through
 * the state's single instance, so neither callback holds a pointer to this widget.
 */
#include "features/sale/presentation/home/qir_sale_home.h"

#include "features/cart/cart_feature.h"
#include "features/sale/presentation/home/qir_sale_main_wrapper.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "features/sale/presentation/qir_sale_cashier.h"
#include "features/sale/presentation/qir_sale_test_hook.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>

namespace zarv {

QirSaleHome::QirSaleHome(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("QirSaleHome"));
    QirSaleTabbarState::instance().attachHome(this, &scope);
    // Has to be filled before the responsive view exists, because build() hands it to the sidebar.
    m_config = QirSidebarConfirmationConfig{
        QStringLiteral("Бараа тохируулах"), QStringLiteral("Хадгалах"),
        [] { startDetached(QirSaleTabbarState::instance().onConfirmSidebar(), QStringLiteral("favourites save")); }};
    // The callback captures nothing, so it can outlive this home; openFavourites() checks for a
    // mounted home itself.
    QirSaleCashier::setOpenFavourites([] { QirSaleHome::openFavourites(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_responsive = new QirResponsiveView(
        [this](const ResponsiveInfo& info, QWidget* holder) { return build(info.isMobile(), holder); }, this);
    column->addWidget(m_responsive);
}

QirSaleHome::~QirSaleHome() = default;

QirSaleMainWrapper* QirSaleHome::mainWrapper() const
{
    return m_main;
}

QirMainSidebar* QirSaleHome::sidebar() const
{
    return m_sidebar;
}

QirSaleTestHook* QirSaleHome::testHook() const
{
    return m_hook;
}

QWidget* QirSaleHome::build(bool mobile, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* mainArea = new QWidget(content);
    auto* stack = new QGridLayout(mainArea);
    stack->setContentsMargins(0, 0, 0, 0);
    if (const auto cart = getIt.find<CartBHService>()) {
        m_hook = QirSaleTestHook::create(*cart, mainArea);
        if (m_hook) {
            m_hook->rememberSelectedCart();
            stack->addWidget(m_hook, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        }
    }
    // Shares grid cell (0, 0) with the automation button; raise() settles that the navigator lies
    // on top.
    m_main = new QirSaleMainWrapper(m_scope, mainArea);
    stack->addWidget(m_main, 0, 0);
    m_main->raise();
    // Stretch 2 against the sidebar's 1: of a width of 901 the hairline takes 1, leaving 600 and
    // 300 if the minimum sizes allow it.
    row->addWidget(mainArea, 2);

    if (!mobile) {
        auto* hairline = new QFrame(content);
        hairline->setObjectName(QStringLiteral("saleHomeHairline"));
        hairline->setFixedWidth(1);
        hairline->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
        row->addWidget(hairline);
        m_sidebar = new QirMainSidebar(m_scope, m_config, content);
        row->addWidget(m_sidebar, 1);
    } else {
        m_sidebar = nullptr;
    }
    return content;
}

// Does nothing without a mounted home. Index 1 is the first page after the library. The state
// takes the index even when there is no controller to slide, and edit mode is switched on last,
// once the favourite page is selected.
void QirSaleHome::openFavourites()
{
    QirSaleTabbarState& state = QirSaleTabbarState::instance();
    if (!state.homeMounted())
        return;
    state.setCurrentIndex(1);
    if (QirTabController* controller = state.tabController())
        controller->animateTo(1);
    state.setEditfavourite(true);
}

} // namespace zarv
