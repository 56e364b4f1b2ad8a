#include "features/sign_up/sign_up_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/sign_up/domain/sign_up_service.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerSignUp(ProviderScope& /*session*/)
{
    if (!getIt.isRegistered<SignUpService>())
        getIt.registerSingleton<SignUpService>(std::make_shared<SignUpService>());
    SignUpDesktopScreen::registerScreens(); // the pairing screen's sign-up button
    // A terminal reset also forgets the key that the wizard keeps.
    sessionExitHooks().resetSeqToken = [] {
        if (const auto signUp = getIt.find<SignUpService>())
            startDetached(signUp->resetSeqTokenController(), QStringLiteral("[SignUp] forget the pairing key"));
    };
}

ZARV_FEATURE(sign_up, registerSignUp)

} // namespace zarv
