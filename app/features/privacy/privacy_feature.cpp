#include "features/privacy/privacy_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/privacy/presentation/zarv_privacy_screen.h"
#include "foundation/log/log_service.h"
#include "kit/navigation/feature_registry.h"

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

void registerPrivacy(ProviderScope& /*session*/)
{
    ZarvPrivacyScreen::registerScreens(); // route "privacy"
    signInHooks().openDueDocuments = [] { openDueDocuments(); };
}

ZARV_FEATURE(privacy, registerPrivacy)

} // namespace zarv
