#pragma once

#include "features/sale/domain/qir_sidebar_provider.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/sale/pos_customer_model.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace zarv {

class NestedNavigator;
class ProviderScope;
class QirDynamicButton;
class QirSaleCashier;
class QirTempCarts;

/// The checkout page: the cashier header, the open-cart tabs with the lines, and the charge
/// and customer buttons. The charge (button or the key bound to "checkout_charge", F12 by
/// default, on key-down only) needs a selected cart with a line and, with the ERP link, no
/// running discount calculation; the sale service then opens the payment dialog.
class QirSidebarTypeCheckout : public QWidget {
    Q_OBJECT
public:
    /// `openCustomerPage` pushes the customer page for the selected cart's customer.
    QirSidebarTypeCheckout(ProviderScope& scope, std::function<void(std::optional<PosCustomerModel>)> openCustomerPage,
                           QWidget* parent = nullptr);
    ~QirSidebarTypeCheckout() override;

    QirDynamicButton* chargeButton() const { return m_charge; }
    QirDynamicButton* customerButton() const { return m_customer; }
    QirSaleCashier* cashier() const { return m_cashier; }
    QirTempCarts* tempCarts() const { return m_carts; }
    bool chargePending() const { return m_chargePending; }

    /// The charge action (see the class).
    void triggerCharge();
    /// Whether the shortest side of the window is below 600.
    bool isMobileWindow() const;
    /// What the customer button says on an empty cart instead of opening the customer page.
    static QString emptyCartCustomerMessage()
    {
        return QStringLiteral("Харилцагч сонгохын өмнө сагсанд бараа нэмнэ үү.");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The hot key: true when it consumed the key-down.
    bool onCheckoutShortcutKey(const QKeyEvent& event);
    void refresh();

    ProviderScope& m_scope;
    std::function<void(std::optional<PosCustomerModel>)> m_openCustomerPage;
    QirSaleCashier* m_cashier = nullptr;
    QirTempCarts* m_carts = nullptr;
    QirDynamicButton* m_charge = nullptr;
    QirDynamicButton* m_customer = nullptr;
    bool m_chargePending = false;
    std::vector<Subscription> m_subscriptions;
};

/// The confirmation page of the favourites editor: the heading and a full-width button.
class QirSidebarTypeConfirmation : public QWidget {
    Q_OBJECT
public:
    explicit QirSidebarTypeConfirmation(QirSidebarConfirmationConfig config, QWidget* parent = nullptr);
    QirDynamicButton* button() const { return m_button; }

private:
    QirSidebarConfirmationConfig m_config;
    QirDynamicButton* m_button = nullptr;
};

/// The right-hand sidebar of the sale screen with its own navigator: "/" shows the page of
/// the sidebar notifier (checkout or confirmation, rebuilt on every change); "/customer_page"
/// slides the customer page in over it.
class QirMainSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMissingConfig = "Sidebar Confirmation type required config .";

    QirMainSidebar(ProviderScope& scope, std::optional<QirSidebarConfirmationConfig> confirmationConfig = std::nullopt,
                   QWidget* parent = nullptr);

    NestedNavigator* navigator() const { return m_navigator; }
    /// The page "/" shows now.
    QWidget* rootPage() const { return m_rootPage; }
    void openCustomerPage(std::optional<PosCustomerModel> selected);
    /// The cart's page is on top: the checkout page at the root, no page pushed over it.
    bool showsCart() const;

    /// The page of `type`; throws std::invalid_argument with kMissingConfig for the
    /// confirmation page without a config.
    static QWidget* buildPage(QirMainSideBarType type, ProviderScope& scope,
                              const std::optional<QirSidebarConfirmationConfig>& config,
                              std::function<void(std::optional<PosCustomerModel>)> openCustomerPage, QWidget* parent);

private:
    void rebuildRoot();

    ProviderScope& m_scope;
    std::optional<QirSidebarConfirmationConfig> m_config;
    NestedNavigator* m_navigator = nullptr;
    QWidget* m_rootHolder = nullptr;
    QWidget* m_rootPage = nullptr;
    std::optional<PosCustomerModel> m_customerArgument;
    Subscription m_typeSubscription;
};

} // namespace zarv
