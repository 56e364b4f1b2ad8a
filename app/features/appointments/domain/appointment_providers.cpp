/*
 * Wires the appointment list into a provider scope. The repository handle feeds the list notifier,
 * and derived notifiers each select one value from that notifier's state. The grouped items and
 * the ids are providers of the scope, while the two lookups by order id are plain functions that
 * build a new notifier per call.
 */
#include "features/appointments/domain/appointment_providers.h"

namespace zarv {

const NotifierProvider<AppointmentRepositoryHandle> appointmentRepositoryProvider([](ProviderScope&) {
    return std::make_shared<AppointmentRepositoryHandle>(AppointmentRepositoryHandle{std::make_shared<AppointmentRepositoryImpl>()});
});

const NotifierProvider<AppointmentListNotifier> appointmentListProvider([](ProviderScope& scope) {
    auto notifier = std::make_shared<AppointmentListNotifier>(scope.read(appointmentRepositoryProvider).repository);
    // Called before the notifier is handed out, so the first reader gets one that has already been
    // started.
    notifier->start();
    return notifier;
});

const NotifierProvider<DerivedNotifier<QList<AppointmentListItem>>> appointmentGroupedItemsProvider([](ProviderScope& scope) {
    // Wrapping the lambda in std::function spells out its signature, from which the state and
    // result types can be deduced.
    return std::make_shared<DerivedNotifier<QList<AppointmentListItem>>>(
        scope.read(appointmentListProvider), std::function([](const AppointmentListState& state) { return groupAppointments(state.filteredAppointments); }));
});

const NotifierProvider<DerivedNotifier<QStringList>> filteredAppointmentIdsProvider([](ProviderScope& scope) {
    return std::make_shared<DerivedNotifier<QStringList>>(
        scope.read(appointmentListProvider), std::function([](const AppointmentListState& state) { return appointmentIds(state.filteredAppointments); }));
});

std::shared_ptr<DerivedNotifier<std::optional<AppointmentRecord>>> appointmentByIdProvider(ProviderScope& scope, const QString& orderId)
{
    // The selector runs after this call has returned, so it captures orderId by value; a captured
    // reference could dangle.
    return std::make_shared<DerivedNotifier<std::optional<AppointmentRecord>>>(
        scope.read(appointmentListProvider),
        std::function([orderId](const AppointmentListState& state) { return findAppointment(state, orderId); }));
}

std::shared_ptr<DerivedNotifier<bool>> appointmentProcessingProvider(ProviderScope& scope, const QString& orderId)
{
    return std::make_shared<DerivedNotifier<bool>>(
        scope.read(appointmentListProvider),
        std::function([orderId](const AppointmentListState& state) { return state.processingOrderIds.contains(orderId); }));
}

} // namespace zarv
