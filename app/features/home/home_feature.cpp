#include "features/home/home_feature.h"

#include "features/home/presentation/home_initiator.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerHome(ProviderScope& /*session*/)
{
    HomeInitiator::registerScreens(); // root state authenticated
}

ZARV_FEATURE(home, registerHome)

} // namespace zarv
