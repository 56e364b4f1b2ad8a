#pragma once

#include <QtGlobal>

/// The ERP company id that every appointment, ERP customer and gift-card call sends as
/// "company_id": the stored POS information's company id, or 1 when there is no POS
/// information or it names none. Read afresh on every call, so a change of company takes
/// effect with the next request; never fails.
namespace zarv {

qint64 resolveAppointmentCompanyId();

} // namespace zarv
