#pragma once

#include "features/authentication/domain/sign_in_state.h"
#include "foundation/notifiers/subscription.h"
#include "kit/controls/org_info_view.h"
#include "kit/controls/text_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;
class QToolButton;

namespace zarv {

class ProviderScope;
class SignInDesktopView;
class SignInMobileView;

/// What the organisation panel of the sign-in screen does beyond the log upload (the
/// terminal reset and the feedback form): each owner fills its own action.
OrgInfoActions& signInOrgInfoActions();

/// The sign-in screen of a paired terminal without a cashier (root state initialized,
/// route "sign_in"): the desktop view (promotion carousel beside the form) or, with the
/// "MOBILE" setting on, the mobile view; and, except in the mobile screen class, the
/// organisation-information button in the top right corner. The typed code and password
/// live here, so that a change of layout keeps them. Enter (in the desktop view) or the
/// login button starts one sign-in run (SignInState); blank fields only mark themselves
/// and re-check on every change from then on.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignInScreen(ProviderScope& scope, QWidget* parent = nullptr);
    ~SignInScreen() override;

    /// The registration of the screen with the root shell (initialized) and the router
    /// ("sign_in").
    static void registerScreens();

    /// Starts a sign-in run unless one is under way: the form is checked first.
    void validation();

    SignInState& signIn() const { return *m_state; }
    TextController& codeController() { return m_code; }
    TextController& passwordController() { return m_password; }
    /// The view in use (null for the other).
    SignInDesktopView* desktopView() const { return m_desktop; }
    SignInMobileView* mobileView() const { return m_mobile; }
    QToolButton* infoButton() const { return m_infoButton; }
    /// Whether the "MOBILE" setting chose the mobile view.
    bool isMobileSetting() const { return m_mobileSetting; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeInfoButton();
    void openOrgInfo();
    bool validateForm();

    ProviderScope& m_scope;
    std::shared_ptr<SignInState> m_state;
    TextController m_code;
    TextController m_password;
    bool m_mobileSetting = false;
    SignInDesktopView* m_desktop = nullptr;
    SignInMobileView* m_mobile = nullptr;
    QToolButton* m_infoButton = nullptr;
    Subscription m_subscription; // last: stops listening before the views go
};

/// The automation id of a control of the sign-in views ("signin" screen word).
QString signInAutomationId(const QString& element, const QString& kind);

} // namespace zarv
