/*
 * Forwards the services' messages to toasts and their questions to a confirmation dialog, looking
 * up the kit service on each call.
 */
#include "kit/dialogs/kit_user_prompts.h"

#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

void KitUserPrompts::showError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

void KitUserPrompts::showSuccess(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(message);
}

void KitUserPrompts::askConfirmation(const QString& message, std::function<void()> onConfirm)
{
    // Without a dialog service the question is dropped and onConfirm never runs. An empty
    // onConfirm is refused by the dialog service, which logs it.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    ConfirmationDialogConfig question;
    question.message = message;
    question.onConfirm = std::move(onConfirm);
    // The answer is not awaited: whoever asked goes on while the question is shown.
    dialogs->showConfirmationDialogBox(std::move(question));
}

} // namespace zarv
