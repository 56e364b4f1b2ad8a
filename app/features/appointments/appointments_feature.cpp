#include "features/appointments/appointments_feature.h"

#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_list_screen.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerAppointments(ProviderScope& session)
{
    // The appointment tab of the desktop shell and the mobile appointment home.
    HomePages::registerPage(HomePage::appointments, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new AppointmentHomeScreen(scope, parent);
    });
    // The order list of a session that has one starts afresh after a sign-out, a reset or a
    // new pairing: the orders belong to the merchant and cashier that were signed in.
    const auto invalidate = [&session] {
        if (session.contains(appointmentListProvider))
            session.read(appointmentListProvider).invalidate();
    };
    sessionExitHooks().invalidateSessionLists[QStringLiteral("appointments")] = invalidate;
    pairingListInvalidations()[QStringLiteral("appointments")] = invalidate;
}

ZARV_FEATURE(appointments, registerAppointments)

} // namespace zarv
