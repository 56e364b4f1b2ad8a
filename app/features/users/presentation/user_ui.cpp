/*
 * Passes the user screens' toasts to the ToastService found through getIt and the manager check to
 * PermissionWidget, keeping no state of its own.
 */
#include "features/users/presentation/user_ui.h"

#include "foundation/runtime/service_locator.h"
#include "kit/controls/permission_widget.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

void userErrorToast(const QString& text)
{
    if (text.isEmpty())
        return;
    // With no ToastService registered, the message is dropped silently.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(text);
}

void userSuccessToast(const QString& text)
{
    if (text.isEmpty())
        return;
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(text);
}

bool managerOrRefuse(ProviderScope& scope)
{
    return PermissionWidget::managerOrRefuse(scope);
}

} // namespace zarv
