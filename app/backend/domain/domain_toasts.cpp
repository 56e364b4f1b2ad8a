/*
 * Passes messages on to the registered UserPrompts, looked up anew for each toast, so prompts
 * registered later take effect from then on and a message without them is dropped.
 */
#include "backend/domain/domain_toasts.h"

#include "backend/services/user_prompts.h"
#include "foundation/responses/generic_response.h"
#include "foundation/runtime/service_locator.h"

namespace zarv::DomainToasts {

void error(const QString& message)
{
    if (const auto prompts = getIt.find<UserPrompts>())
        prompts->showError(message);
}

void success(const QString& message)
{
    if (const auto prompts = getIt.find<UserPrompts>())
        prompts->showSuccess(message);
}

bool handleApiResponse(const GenericResponse& response, const QString& fallback)
{
    if (response.success)
        return true;
    error(response.messageOr(fallback));
    return false;
}

} // namespace zarv::DomainToasts
