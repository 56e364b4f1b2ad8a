#include "core/entry/screen_registrations.h"

#include "core/services/log_service.h"
#include "features/authentication/domain/session_exit.h"
#include "features/authentication/domain/sign_in_state.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "features/home/presentation/home_initiator.h"
#include "features/others/presentation/feedback_send_screen.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "features/privacy/presentation/zarv_privacy_screen.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"
#include "shared/ui/manager_auth_dialog.h"
#include "shared/ui/org_info_view.h"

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

void registerScreens(ProviderScope& scope)
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
    HomeInitiator::registerScreens(); // root state authenticated
    SignInScreen::registerScreens(); // root state initialized, route "sign_in"
    ZarvPrivacyScreen::registerScreens(); // route "privacy"
    signInHooks().openDueDocuments = [] { openDueDocuments(); };
    SignUpDesktopScreen::registerScreens(); // the pairing screen's sign-up button
    OthersDesktopScreen::registerScreens(); // the home's Others tab
    OthersDesktopScreen::setManagerApproval([] { return showManagerAuthDialog(); });
    installForcedLogout(scope); // the HTTP pipeline's "pos_terminal_not_resolved"

    // The organisation panel of the sign-in screen: disconnect the POS, feedback.
    ProviderScope* session = &scope;
    OrgInfoActions orgInfo;
    orgInfo.disconnectPos = [session](QWidget* context) { return runReset(QPointer<QWidget>(context), *session); };
    orgInfo.feedbackScreen = [] { return new FeedBackSendScreen(); };
    setSignInOrgInfoActions(std::move(orgInfo));
}

} // namespace zarv
