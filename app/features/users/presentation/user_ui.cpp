#include "features/users/presentation/user_ui.h"

#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/permission_widget.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

void userErrorToast(const QString& text)
{
    if (text.isEmpty())
        return;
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
    if (PermissionWidget::signedInIsManager(scope))
        return true;
    logWarning(QStringLiteral("[Users] refused: the signed-in user is no manager"));
    userErrorToast(QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө."));
    return false;
}

} // namespace zarv
