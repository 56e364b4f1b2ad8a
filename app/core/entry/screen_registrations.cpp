#include "core/entry/screen_registrations.h"

#include "features/authentication/presentation/initial_sequence_screen.h"

namespace zarv {

void registerScreens()
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
}

} // namespace zarv
