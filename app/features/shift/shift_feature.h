#pragma once

// The shift feature: closing the cash-register shift (settlement, the back-office close,
// the Z-report print, sign-out) and the local shift report of appointment businesses. The
// shift state itself (ShiftNotifier, shiftNotifierProvider) lives below the features, in
// backend/state/app_providers.h, so that the print layouts read it too.
#include "features/shift/data/appointment_shift_report_builder.h"
#include "features/shift/domain/erp_session_report.h"
#include "features/shift/domain/payment_type_report_rows.h"
#include "features/shift/domain/report_type.h"
#include "features/shift/domain/sales_report_rows.h"
#include "features/shift/domain/shift_close_rules.h"
#include "features/shift/domain/shift_report_rows.h"
#include "features/shift/domain/shift_settlement.h"
#include "features/shift/presentation/reports/report_desktop_detail_screen.h"
#include "features/shift/presentation/reports/report_desktop_screen.h"
#include "features/shift/presentation/reports/report_payment_type_detail_screen.h"
#include "features/shift/presentation/shift_close_desktop_screen.h"
#include "features/shift/presentation/shift_main_desktop_screen.h"
#include "features/shift/presentation/shift_report_detail.h"

namespace zarv {

class ProviderScope;

/// Registers the local shift report builder (ApiService::getPosShiftReport asks it for
/// appointment businesses), the Others sub-screen Screen::shift (ShiftMainDesktopScreen)
/// and the home's reports page HomePage::reports (ReportDesktopScreen).
void registerShift(ProviderScope& session);

} // namespace zarv
