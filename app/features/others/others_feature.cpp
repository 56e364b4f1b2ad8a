#include "features/others/others_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/others/presentation/feedback_send_screen.h"
#include "features/others/presentation/info_desktop_screen.h"
#include "features/others/presentation/menu_change_screen.h"
#include "features/others/presentation/others_desktop_screen.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

void registerOthers(ProviderScope& /*session*/)
{
    OthersDesktopScreen::registerScreens(); // the home's Others tab and the route "settings"
    MenuChangeScreen::registerScreens();
    // The Others tab opens its own copy behind the manager gate; other shells take this one.
    ScreenRegistry::registerSubScreen(Screen::info, [](ProviderScope&, std::function<void()> back, QWidget* parent) -> QWidget* {
        return new InfoDesktopScreen(std::move(back), parent);
    });
    OthersDesktopScreen::setManagerApproval([] { return showManagerAuthDialog(); });
    signInOrgInfoActions().feedbackScreen = [](bool closeAfterSend) {
        auto* form = new FeedBackSendScreen();
        form->setCloseAfterSend(closeAfterSend);
        return form;
    };
}

ZARV_FEATURE(others, registerOthers)

} // namespace zarv
