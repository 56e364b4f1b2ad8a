/*
 * Builds the sale screen's sidebar: a nested navigator whose root page is swapped between the
 * checkout and confirmation pages, with the customer page pushed over it. The checkout page holds
 * no copy of the cart: its provider subscriptions lead to refresh(), which works out both buttons
 * afresh from the current state. A tap on the charge button and the bound key both end in
 * triggerCharge(), which checks that state again before handing over to the sale service. A
 * customer request leaves the checkout page through a callback, and the sidebar stores the
 * customer before pushing the route, because the route builder reads it from there.
 */
#include "features/sale/presentation/qir_main_sidebar.h"

#include "backend/domain/pos_service.h"
#include "backend/state/keybind_notifier.h"
#include "backend/state/user_notifier.h"
#include "features/cart/cart_feature.h"
#include "features/sale/domain/checkout_lines.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/qir_customer_page.h"
#include "features/sale/presentation/qir_sale_cashier.h"
#include "features/sale/presentation/qir_temp_carts.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/l10n/app_localizations.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace zarv {

namespace {

constexpr QRgb kChargeGreen = 0xFF4CAF50;
const QString kCheckoutScreen = QStringLiteral("qir_sidebar_type_checkout");

// Looks the service up on every call and gives nullopt when none is registered, so callers hand
// the result on without a check of their own.
std::optional<InfoModel> sidebarPosInfo()
{
    auto pos = getIt.find<PosService>();
    return pos ? pos->posInfo() : std::nullopt;
}

} // namespace

// ---- Checkout page ---------------------------------------------------------------------------

QirSidebarTypeCheckout::QirSidebarTypeCheckout(ProviderScope& scope,
                                               std::function<void(std::optional<PosCustomerModel>)> openCustomerPage,
                                               QWidget* parent)
    : QWidget(parent), m_scope(scope), m_openCustomerPage(std::move(openCustomerPage))
{
    setObjectName(QStringLiteral("qirSidebarTypeCheckout"));
    // A missing user, a missing name and an empty name all become "Unknown". The user listener
    // below copies both lambdas, since it outlives this constructor.
    const auto nameOf = [](const std::optional<UserModel>& user) {
        return user && user->name && !user->name->isEmpty() ? *user->name : QStringLiteral("Unknown");
    };
    const auto levelOf = [](const std::optional<UserModel>& user) { return user ? user->userLevel.value_or(QString()) : QString(); };
    const std::optional<UserModel> user = scope.read(currentUserProvider).state();
    const QString name = nameOf(user);
    const QString level = levelOf(user);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    m_cashier = new QirSaleCashier(name, level, scope, this);
    column->addWidget(m_cashier);
    m_carts = new QirTempCarts(scope, this);
    column->addWidget(m_carts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 0);
    buttons->setSpacing(8);
    // Both buttons start with default settings; labels, colours and tap actions come from
    // refresh(), while the automation ids are set once here.
    m_charge = new QirDynamicButton(QirDynamicButtonSettings{}, this);
    m_customer = new QirDynamicButton(QirDynamicButtonSettings{}, this);
    AutomationHelper::withAutomationId(
        m_charge, AutomationHelper::generateAutomationId(QStringLiteral("pay"), QStringLiteral("button"), kCheckoutScreen));
    AutomationHelper::withAutomationId(
        m_customer,
        AutomationHelper::generateAutomationId(QStringLiteral("select_customer"), QStringLiteral("button"), kCheckoutScreen));
    buttons->addWidget(m_charge, 1);
    buttons->addWidget(m_customer, 1);
    column->addLayout(buttons);

    // A cashier change ("Худалдагч солих") signs the next user in while the page stays.
    m_subscriptions.push_back(scope.read(currentUserProvider).listen([this, nameOf, levelOf](const std::optional<UserModel>& next) {
        m_cashier->setUser(nameOf(next), levelOf(next));
    }));
    // Cart contents, selection, total and the discount flag can each change what the buttons show,
    // so each one triggers the same full refresh().
    m_subscriptions.push_back(scope.read(cartBHProvider).listen([this](const OpenCarts&) { refresh(); }));
    m_subscriptions.push_back(scope.read(cartBhSelectedProvider).listen([this](const std::optional<QString>&) { refresh(); }));
    m_subscriptions.push_back(scope.read(cartBhTotalAmtProvider).listen([this](const double&) { refresh(); }));
    m_subscriptions.push_back(scope.read(isCalculatingDiscountProvider).listen([this](const bool&) { refresh(); }));
    // Sets the buttons for the state at construction; it must come after m_charge and m_customer
    // are created, because refresh() uses both without a null check.
    refresh();
    // Filtering on the application object lets the charge key work whichever widget has the focus,
    // not just inside this page.
    qApp->installEventFilter(this);
}

QirSidebarTypeCheckout::~QirSidebarTypeCheckout()
{
    qApp->removeEventFilter(this);
}

void QirSidebarTypeCheckout::refresh()
{
    const AppLocalizations texts;
    const QList<CartRef>& carts = m_scope.read(cartBHProvider).carts();
    // May be empty when no open cart matches the selection, hence the checks of `selected` before
    // each use below.
    const CartRef selected = CheckoutLines::findSelected(carts, m_scope.read(cartBhSelectedProvider).state());
    const bool blocked =
        CheckoutLines::chargeBlocked(m_scope.read(isCalculatingDiscountProvider).state(), sidebarPosInfo());
    const bool hasLines = selected && selected->isNotEmpty();
    const double total = m_scope.read(cartBhTotalAmtProvider).state();

    // The settings are built from scratch on each pass, so a tap action from an earlier refresh
    // cannot linger: without lines, or while blocked, the button has no onTap.
    QirDynamicButtonSettings charge;
    charge.label = texts.charge().toUpper();
    charge.fullWidth = true;
    charge.color = kChargeGreen;
    charge.borderRadius = 8;
    // The state follows the total while the tap action follows the lines. An unblocked cart whose
    // lines add up to 0 therefore gets the idle state but can still be charged.
    charge.buttonState = total > 0 && !blocked ? QirButtonState::confirm : QirButtonState::idle;
    if (hasLines && !blocked)
        charge.onTap = [this] { triggerCharge(); };
    m_charge->setSettings(charge);

    QirDynamicButtonSettings customer;
    // A copy, which the tap action captures by value: the customer page receives the customer as
    // of this refresh, and no pointer into the cart list is kept.
    const std::optional<PosCustomerModel> chosen = selected ? selected->customer : std::nullopt;
    customer.label = chosen && chosen->name ? *chosen->name : QStringLiteral("Харилцагч сонгох");
    customer.fullWidth = true;
    customer.borderRadius = 8;
    customer.buttonStyle = QirButtonStyle::second;
    if (hasLines)
        customer.onTap = [this, chosen] {
            if (m_openCustomerPage)
                m_openCustomerPage(chosen);
        };
    else
        customer.onTap = [] {
            // A customer belongs to a sale: an empty cart has none to choose yet.
            if (const auto toasts = getIt.find<ToastService>())
                toasts->showWarningToastMessage(QirSidebarTypeCheckout::emptyCartCustomerMessage());
        };
    m_customer->setSettings(customer);
}

// Compares the shorter side, so orientation does not matter: 1024 x 580 gives 580 and is mobile,
// 800 x 600 gives 600 and is not. A page that is not visible counts as not mobile.
bool QirSidebarTypeCheckout::isMobileWindow() const
{
    const QWidget* top = window();
    if (!top || !isVisible())
        return false;
    return std::min(top->width(), top->height()) < 600;
}

// Repeats the checks against the live state instead of relying on the button, because the key path
// never looks at the button and runs a little after the press. When the charge is not allowed it
// returns without a message.
void QirSidebarTypeCheckout::triggerCharge()
{
    const bool calculating = m_scope.read(isCalculatingDiscountProvider).state();
    if (!CheckoutLines::mayCharge(m_scope.read(cartBHProvider).carts(), m_scope.read(cartBhSelectedProvider).state(),
                                  calculating, sidebarPosInfo()))
        return;
    const bool isMobile = isMobileWindow();
    if (auto sale = getIt.find<SaleService>())
        sale->makePayment(isMobile, this);
}

// The return value depends on the key alone: a bound press is consumed even when a charge is
// already queued or the cart turns out not to be chargeable.
bool QirSidebarTypeCheckout::onCheckoutShortcutKey(const QKeyEvent& event)
{
    if (!m_scope.read(keybindNotifierProvider).isBoundKeyPress(KeybindAction::checkoutCharge, event))
        return false;
    // Further presses before the queued charge has run are swallowed, so a burst of key-downs
    // leads to one triggerCharge() call.
    if (!m_chargePending) {
        m_chargePending = true;
        QPointer<QirSidebarTypeCheckout> self(this);
        // The zero timer moves the charge out of the event filter, so payment starts from the
        // event loop after the key press has been dealt with.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Cleared before the charge starts, so the flag covers only the wait in the queue and
            // not the payment itself.
            self->m_chargePending = false;
            self->triggerCharge();
        });
    }
    return true;
}

// Qt delivers a key press to the native window object before the focused widget. The
// isWidgetType() test passes over that first delivery, so the key is judged only where a widget
// receives it.
bool QirSidebarTypeCheckout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return onCheckoutShortcutKey(static_cast<const QKeyEvent&>(*event));
    return QWidget::eventFilter(watched, event);
}

// ---- Confirmation page -----------------------------------------------------------------------

QirSidebarTypeConfirmation::QirSidebarTypeConfirmation(QirSidebarConfirmationConfig config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("qirSidebarTypeConfirmation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    auto* heading = new QLabel(m_config.title, this);
    heading->setObjectName(QStringLiteral("confirmationTitle"));
    heading->setAlignment(Qt::AlignCenter);
    setTextLook(heading, 18, FontWeight::w600, currentTheme().colorScheme.onSurface);
    column->addWidget(heading);
    // The stretch takes the free height and keeps the button at the bottom edge.
    column->addStretch(1);
    QirDynamicButtonSettings settings;
    settings.label = QStringLiteral("Хадгалах");
    settings.height = 50;
    settings.fullWidth = true;
    // Reads the callback from the page's own m_config at tap time; a config without onConfirm
    // leaves the button without effect.
    settings.onTap = [this] {
        if (m_config.onConfirm)
            m_config.onConfirm();
    };
    m_button = new QirDynamicButton(settings, this);
    column->addWidget(m_button);
}

// ---- Sidebar ---------------------------------------------------------------------------------

QirMainSidebar::QirMainSidebar(ProviderScope& scope, std::optional<QirSidebarConfirmationConfig> confirmationConfig,
                               QWidget* parent)
    : QWidget(parent), m_scope(scope), m_config(std::move(confirmationConfig))
{
    setObjectName(QStringLiteral("qirMainSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The navigator's callbacks hold this guarded pointer, which turns null when the sidebar is
    // destroyed; route building then yields no route.
    QPointer<QirMainSidebar> self(this);
    m_navigator = new NestedNavigator(
        [self](const RouteSettings& settings) -> QirPageRoute* {
            if (!self)
                return nullptr;
            QirUtils::PageRoutes routes;
            // The route owns a plain holder and rebuildRoot() fills it. The page inside can then
            // be replaced on a type change without touching the navigator's stack.
            routes[QStringLiteral("/")] = [self](QWidget* parent) -> QWidget* {
                self->m_rootHolder = new QWidget(parent);
                auto* holder = new QVBoxLayout(self->m_rootHolder);
                holder->setContentsMargins(0, 0, 0, 0);
                self->rebuildRoot();
                return self->m_rootHolder;
            };
            routes[QStringLiteral("/customer_page")] = [self](QWidget* parent) -> QWidget* {
                // Takes the customer from m_customerArgument, since the route name carries no
                // customer; openCustomerPage() has to set it beforehand.
                return new QirCustomerPage(
                    self->m_customerArgument,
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

// Any type other than confirmation yields the checkout page. The config is checked before anything
// is created, so the throw leaves no half-built page behind.
QWidget* QirMainSidebar::buildPage(QirMainSideBarType type, ProviderScope& scope,
                                   const std::optional<QirSidebarConfirmationConfig>& config,
                                   std::function<void(std::optional<PosCustomerModel>)> openCustomerPage, QWidget* parent)
{
    if (type == QirMainSideBarType::confirmation) {
        if (!config)
            throw std::invalid_argument(kMissingConfig);
        return new QirSidebarTypeConfirmation(*config, parent);
    }
    return new QirSidebarTypeCheckout(scope, std::move(openCustomerPage), parent);
}

void QirMainSidebar::rebuildRoot()
{
    // Until the "/" route has been built there is nothing to fill; its builder calls this method
    // itself once the holder exists.
    if (!m_rootHolder)
        return;
    // The old page may be the one whose handler caused the change, so its deletion waits for the
    // event loop. Hiding it at once keeps it from showing beside its successor in the meantime.
    if (m_rootPage) {
        m_rootPage->hide();
        m_rootPage->deleteLater();
        m_rootPage = nullptr;
    }
    QPointer<QirMainSidebar> self(this);
    try {
        m_rootPage = buildPage(m_scope.read(qirSidebarProvider).sidebarType(), m_scope, m_config,
                               [self](std::optional<PosCustomerModel> selected) {
                                   if (self)
                                       self->openCustomerPage(std::move(selected));
                               },
                               m_rootHolder);
    } catch (const std::invalid_argument& e) {
        // A missing confirmation config is logged and replaced by a blank widget, so the layout
        // below still gets a valid page and the sidebar stays usable.
        logError(QString::fromUtf8(e.what()));
        m_rootPage = new QWidget(m_rootHolder);
    }
    m_rootHolder->layout()->addWidget(m_rootPage);
}

// Depth 1 is the root page alone. The cast gives null for the confirmation page, the blank
// replacement and a root not yet built, so all of these count as not showing the cart.
bool QirMainSidebar::showsCart() const
{
    return m_navigator->depth() <= 1 && qobject_cast<const QirSidebarTypeCheckout*>(m_rootPage) != nullptr;
}

void QirMainSidebar::openCustomerPage(std::optional<PosCustomerModel> selected)
{
    // Must precede the push, because the "/customer_page" builder reads this field.
    m_customerArgument = std::move(selected);
    m_navigator->pushNamed(QStringLiteral("/customer_page"));
}

} // namespace zarv
