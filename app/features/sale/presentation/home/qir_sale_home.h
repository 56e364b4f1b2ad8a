#pragma once

#include "features/sale/domain/qir_sidebar_provider.h"

#include <QPointer>
#include <QWidget>

namespace zarv {

class ProviderScope;
class QirMainSidebar;
class QirResponsiveView;
class QirSaleMainWrapper;
class QirSaleTestHook;

/// The home of the sale activity: the navigator with the library tabs in the left two
/// thirds and, except on mobile screens, the checkout sidebar in the right third behind a
/// hairline. While the favourites are edited the sidebar shows the confirmation page
/// "Бараа тохируулах" with "Хадгалах", which saves them. Beneath the main area, covered by
/// the navigator, lies the automation button of test builds.
class QirSaleHome : public QWidget {
    Q_OBJECT
public:
    explicit QirSaleHome(ProviderScope& scope, QWidget* parent = nullptr);
    ~QirSaleHome() override;

    /// The confirmation page's settings of the sidebar.
    const QirSidebarConfirmationConfig& confirmationConfig() const { return m_config; }
    QirSaleMainWrapper* mainWrapper() const;
    /// Null on mobile screens.
    QirMainSidebar* sidebar() const;
    /// Null in builds without automation hooks.
    QirSaleTestHook* testHook() const;

    /// The cashier header's "Миний бараа": the first favourite page, slid to, in edit mode.
    static void openFavourites();

private:
    QWidget* build(bool mobile, QWidget* parent);

    ProviderScope& m_scope;
    QirSidebarConfirmationConfig m_config;
    QirResponsiveView* m_responsive = nullptr;
    QPointer<QirSaleMainWrapper> m_main;
    QPointer<QirMainSidebar> m_sidebar;
    QPointer<QirSaleTestHook> m_hook;
};

} // namespace zarv
