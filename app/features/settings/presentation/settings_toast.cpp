/*
 * Looks up the toast service at each call and passes the message to its success or error method;
 * without a registered service the message is dropped silently.
 */
#include "features/settings/presentation/settings_toast.h"

#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

void showSettingsToast(ToastKind kind, const QString& message)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    if (kind == ToastKind::success)
        toasts->showSuccessToastMessage(message);
    else
        toasts->showErrorToastMessage(message);
}

} // namespace zarv
