#include "features/home/home_feature.h"

#include "features/home/presentation/home_initiator.h"

namespace zarv {

void registerHome()
{
    HomeInitiator::registerScreens(); // root state authenticated
}

} // namespace zarv
