/*
 * Shows error and success messages through the ToastService looked up at each call; when none is
 * found, the message is dropped without a sign to the caller.
 */
#include "core/domain/domain_toasts.h"

#include "core/services/service_locator.h"
#include "shared/data_responses/generic_response.h"
#include "shared/services/toast_service.h"

namespace zarv::DomainToasts {

void error(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

void success(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(message);
}

bool handleApiResponse(const GenericResponse& response, const QString& fallback)
{
    if (response.success)
        return true;
    // Only a failure raises a toast here; a caller wanting one for a success calls success()
    // itself.
    error(response.messageOr(fallback));
    return false;
}

} // namespace zarv::DomainToasts
