#include "core/entry/screen_registrations.h"

#include "core/services/log_service.h"
#include "features/authentication/domain/sign_in_state.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "features/home/presentation/home_initiator.h"
#include "features/privacy/presentation/zarv_privacy_screen.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"

namespace zarv {

namespace {

/// The sign-in's contract and terms step: the due documents' dialogs, not waited for.
QCoro::Task<> openDueDocuments()
{
    auto showing = ZarvPrivacyScreen::showDueDocuments();
    const bool accepted = co_await showing;
    if (!accepted)
        logInfo(QStringLiteral("[SignIn] a due legal document was not accepted"));
}

} // namespace

void registerScreens()
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
    HomeInitiator::registerScreens(); // root state authenticated
    SignInScreen::registerScreens(); // root state initialized, route "sign_in"
    ZarvPrivacyScreen::registerScreens(); // route "privacy"
    signInHooks().openDueDocuments = [] { openDueDocuments(); };
    SignUpDesktopScreen::registerScreens(); // the pairing screen's sign-up button
}

} // namespace zarv
