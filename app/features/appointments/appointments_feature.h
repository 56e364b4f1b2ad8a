#pragma once

// The appointments feature: the ERP's sale orders with a booking time. Its list state with
// the order actions, the records, and the sale-order helpers of the dialogs around an order.
// The appointment screens of this feature use these headers:
//   features/appointments/domain/appointment_records.h     the records and their getters
//   features/appointments/domain/appointment_providers.h   the list notifier and its providers
//   features/appointments/domain/sale_order_helpers.h      ids, labels, booking text, pricing
//   features/appointments/data/appointment_repository.h    the repository and the upsert lines
//   features/appointments/presentation/appointment_screen_hooks.h  the detail panel's seam
//   features/appointments/presentation/create_order_dialog.h  showCreateOrderDialog: the booking dialog
//   features/appointments/presentation/partner_select_dialog_content.h  the ERP partner picker

namespace zarv {

class ProviderScope;

/// Installs the appointment home (the list screen) as the home's appointments page and
/// starts the session's order list afresh after a sign-out, a reset or a new pairing.
void registerAppointments(ProviderScope& session);

} // namespace zarv
