#include "features/authentication/authentication_feature.h"

#include "kit/navigation/feature_registry.h"

#include <QPointer>

namespace zarv {

void registerAuthentication(ProviderScope& session)
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
    SignInScreen::registerScreens();    // root state initialized, route "sign_in"
    installForcedLogout(session);       // the HTTP pipeline's "pos_terminal_not_resolved"
    ProviderScope* scope = &session;
    signInOrgInfoActions().disconnectPos = [scope](QWidget* context) {
        return runReset(QPointer<QWidget>(context), *scope);
    };
}

ZARV_FEATURE(authentication, registerAuthentication)

} // namespace zarv
