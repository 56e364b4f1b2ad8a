/*
 * Shows one of two child widgets depending on whether the signed-in user is a manager, and offers
 * the same test to the code behind a control. Each change of the user access state passes through
 * follow, which sets both visibilities. The static checks read the current state afresh and need
 * no widget.
 */
#include "kit/controls/permission_widget.h"

#include "backend/state/user_access_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/overlay/toast_service.h"

#include <QVBoxLayout>

namespace zarv {

PermissionWidget::PermissionWidget(ProviderScope& scope, QWidget* managerChild, QWidget* fallback, QWidget* parent)
    : QWidget(parent), m_managerChild(managerChild), m_fallback(fallback)
{
    setObjectName(QStringLiteral("permission_widget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (managerChild)
        layout->addWidget(managerChild);
    if (fallback)
        layout->addWidget(fallback);
    // This comes last because the listener also fires at once: follow then sets the first
    // visibility, with both children already in the layout.
    m_watch = scope.read(userAccessNotifierProvider)
                  .listen([this](const UserAccessState& access) { follow(access.currentUser); }, Fire::nowAndOnChange);
}

bool PermissionWidget::isManager(const std::optional<UserModel>& user)
{
    return user && user->isManager();
}

bool PermissionWidget::signedInIsManager(ProviderScope& scope)
{
    return isManager(scope.read(userAccessNotifierProvider).state().currentUser);
}

bool PermissionWidget::managerOrRefuse(ProviderScope& scope)
{
    if (signedInIsManager(scope))
        return true;
    logWarning(QStringLiteral("[PermissionWidget] refused: the signed-in user is no manager"));
    // The toast is optional: without a toast service the action is still refused and only the log
    // tells of it.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(ManagerAuthDialog::notManagerMessage());
    return false;
}

void PermissionWidget::follow(const std::optional<UserModel>& user)
{
    m_manager = isManager(user);
    // The guarded pointers turn null if a child is destroyed elsewhere, so each is tested on every
    // change.
    if (m_managerChild)
        m_managerChild->setVisible(m_manager);
    if (m_fallback)
        m_fallback->setVisible(!m_manager);
    // With nothing to show the gate stays, as an empty box of no size.
    updateGeometry();
}

} // namespace zarv
