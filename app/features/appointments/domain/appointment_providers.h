#pragma once

#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <memory>

namespace zarv {

/// The scope's repository, shared by whoever holds the handle.
struct AppointmentRepositoryHandle {
    std::shared_ptr<AppointmentRepository> repository;
};

/// The repository of the scope, over the REST facade of the service locator.
extern const NotifierProvider<AppointmentRepositoryHandle> appointmentRepositoryProvider;
/// The list notifier over the scope's repository; it starts its first load when built.
extern const NotifierProvider<AppointmentListNotifier> appointmentListProvider;
/// The table's items, recomputed when the shown orders change.
extern const NotifierProvider<DerivedNotifier<QList<AppointmentListItem>>> appointmentGroupedItemsProvider;
/// The ids of the shown orders, in order.
extern const NotifierProvider<DerivedNotifier<QStringList>> filteredAppointmentIdsProvider;

/// One order of the loaded page by id, following the list: its listeners hear only when that
/// order changes (or leaves the page). A new notifier on each call; the caller keeps it
/// while it listens, within the scope's life.
std::shared_ptr<DerivedNotifier<std::optional<AppointmentRecord>>> appointmentByIdProvider(ProviderScope& scope, const QString& orderId);
/// Whether the order has an action in progress, following the list as above.
std::shared_ptr<DerivedNotifier<bool>> appointmentProcessingProvider(ProviderScope& scope, const QString& orderId);

} // namespace zarv
