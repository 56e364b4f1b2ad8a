#include "features/appointments/appointments_feature.h"

#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerAppointments(ProviderScope&)
{
}

ZARV_FEATURE(appointments, registerAppointments)

} // namespace zarv
