#include "features/sign_up/sign_up_feature.h"

#include "features/sign_up/domain/sign_up_service.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerSignUp(ProviderScope& /*session*/)
{
    if (!getIt.isRegistered<SignUpService>())
        getIt.registerSingleton<SignUpService>(std::make_shared<SignUpService>());
    SignUpDesktopScreen::registerScreens(); // the pairing screen's sign-up button
}

ZARV_FEATURE(sign_up, registerSignUp)

} // namespace zarv
