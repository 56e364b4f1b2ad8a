#include "core/entry/screen_registrations.h"

#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/home/presentation/home_initiator.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "features/privacy/presentation/zarv_privacy_screen.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"

namespace zarv {

void registerScreens()
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
    HomeInitiator::registerScreens(); // root state authenticated
    SignInScreen::registerScreens(); // root state initialized, route "sign_in"
    ZarvPrivacyScreen::registerScreens(); // route "privacy"
    SignUpDesktopScreen::registerScreens(); // the pairing screen's sign-up button
}

} // namespace zarv
