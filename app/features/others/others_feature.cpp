#include "features/others/others_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/others/presentation/feedback_send_screen.h"
#include "features/others/presentation/menu_change_screen.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerOthers(ProviderScope& /*session*/)
{
    OthersDesktopScreen::registerScreens(); // the home's Others tab and the route "settings"
    MenuChangeScreen::registerScreens();
    OthersDesktopScreen::setManagerApproval([] { return showManagerAuthDialog(); });
    signInOrgInfoActions().feedbackScreen = [](bool closeAfterSend) {
        auto* form = new FeedBackSendScreen();
        form->setCloseAfterSend(closeAfterSend);
        return form;
    };
}

ZARV_FEATURE(others, registerOthers)

} // namespace zarv
