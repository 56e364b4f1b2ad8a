/*
 * Goes from the registered PosService to its stored information to the company id, giving 1 as
 * soon as one link is missing.
 */
#include "backend/domain/appointment_company.h"

#include "backend/domain/pos_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

qint64 resolveAppointmentCompanyId()
{
    constexpr qint64 kNoCompany = 1;
    const auto pos = getIt.find<PosService>();
    if (!pos) return kNoCompany;
    const std::optional<InfoModel> info = pos->posInfo();
    if (!info || !info->companyId) return kNoCompany;
    return *info->companyId;
}

} // namespace zarv
