#pragma once

#include "foundation/records/system/info_model.h"

#include <QString>

#include <optional>

namespace zarv {

class QirDateField;

/// What the report screens read of the POS and the settings, and their common controls.
namespace ReportSupport {

/// The POS information of PosService (or of the store when no service is registered).
std::optional<InfoModel> posInfo();
/// The POS information's activity is "APPOINTMENT".
bool isAppointment();
/// The POS information has isOdooEnabled true.
bool isOdooEnabled();
/// The POS information's company id, 1 without one.
qint64 companyId();
/// The text under "BRC_CODE" of the config box, nothing when absent or empty.
std::optional<QString> branchCode();
/// An error toast when a toast service is registered.
void errorToast(const QString& message);

} // namespace ReportSupport

} // namespace zarv
