/*
 * Registers the start-up and sign-in screens and the forced logout, and fills in the two actions
 * the sign-in screen's organisation info calls.
 */
#include "features/authentication/authentication_feature.h"

#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/upload_file_dialog.h"
#include "kit/navigation/feature_registry.h"

#include <QPointer>

namespace zarv {

void registerAuthentication(ProviderScope& session)
{
    InitialSequence::registerScreens(); // root state unInitialized, route "initial_sequence"
    SignInScreen::registerScreens();    // root state initialized, route "sign_in"
    installForcedLogout(session);       // the HTTP pipeline's "pos_terminal_not_resolved"
    ProviderScope* scope = &session;
    // The callback outlives this function and keeps a plain pointer, so the session scope must
    // still exist whenever it is called.
    signInOrgInfoActions().disconnectPos = [scope](QWidget* context) {
        return runReset(QPointer<QWidget>(context), *scope);
    };
    signInOrgInfoActions().shareLogFile = [](const QString& branchCode) {
        if (const auto log = getIt.find<LogService>())
            shareLogFile(*log, branchCode);
    };
}

ZARV_FEATURE(authentication, registerAuthentication)

} // namespace zarv
