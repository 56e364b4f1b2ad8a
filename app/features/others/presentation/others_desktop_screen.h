#pragma once

#include "features/home/home_feature.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/user_model.h"
#include "kit/basics/kit_enums.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace zarv {

class DefaultSettingsButton;
class ProviderScope;

/// The Others tab: a menu (the company and the signed-in cashier, a grid of buttons that lead
/// to the back-office screens, the sign-out link, the product name and the version) whose
/// buttons replace it by their screen inside the tab; each screen's back action brings the
/// menu back.
///
/// The button list, and with it the activity, loan and ERP conditions, is fixed when the
/// screen is built; the header and the grid filter (the company information button is left
/// out for an appointment terminal whose cashier is no manager) follow the cashier given to
/// setCurrentUser.
class OthersDesktopScreen : public QWidget, public OthersTabPage {
    Q_OBJECT
public:
    /// Whether the screen is the one the desktop shell and the function keys reach.
    enum class Reach { stateKey, none };

    /// Builds a sub-screen; `back` shows the menu again.
    using SubScreenFactory = std::function<QWidget*(ProviderScope& scope, std::function<void()> back, QWidget* parent)>;

    /// The desktop shell builds it with Reach::stateKey (the only such instance); the route
    /// "settings" shows it as a page of its own with Reach::none and `isActive` false.
    OthersDesktopScreen(ProviderScope& scope, bool isActive, Reach reach = Reach::stateKey, QWidget* parent = nullptr);
    ~OthersDesktopScreen() override;

    /// Registers the screen as the home's Others tab page and as the page of the root
    /// navigator's route "settings".
    static void registerScreens();

    /// The screen built with Reach::stateKey, or null.
    static OthersDesktopScreen* stateKey();

    /// Installs the screen of `screen` (not main and not info, which this feature builds); a
    /// screen without one is taken from ScreenRegistry::subScreen (the settings shell), and
    /// without that either shows a back arrow above the "not part of this build" page.
    static void registerSubScreen(Screen screen, SubScreenFactory factory);
    static void resetSubScreensForTests();

    /// Asks a manager to approve an action that the signed-in cashier may not do alone; true
    /// when one did. Without a gate the action is refused.
    using ManagerApproval = std::function<QCoro::Task<bool>()>;
    static void setManagerApproval(ManagerApproval approval);

    /// Shows `screen` in the tab (main: the menu).
    void updateScreen(Screen screen) override;
    /// Shows the connection settings.
    void showPrintConfigPage() override;
    Screen currentScreen() const { return m_currentScreen; }

    /// The shell's rebuild: turning from inactive to active shows the menu again.
    void setActive(bool active) override;
    bool isActive() const { return m_isActive; }

    /// The signed-in cashier (none: signed out); the header and the grid follow it.
    void setCurrentUser(const std::optional<UserModel>& user);

    /// What the menu shows now.
    QList<DefaultSettingsButton*> shownButtons() const;
    int gridRows() const;
    QString companyLine() const;
    QString cashierLine() const;
    QPushButton* logOutLink() const { return m_logOutLink; }
    QLabel* versionLabel() const { return m_version; }
    QWidget* content() const { return m_content; }

    static QString defaultCashierName() { return QStringLiteral("Хэрэглэгч"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct MenuButton {
        Screen screen;
        DefaultSettingsButton* button;
    };
    void buildMenu();
    void initButtons();
    void layoutGrid();
    void applyMargins();
    bool mayShowCompanyInfo() const;
    QWidget* buildScreen(Screen screen);
    QCoro::Task<> openCompanyInfo();
    void openLogout();

    ProviderScope& m_scope;
    bool m_isActive;
    Reach m_reach;
    Screen m_currentScreen = Screen::main;
    bool m_appointment = false;
    std::optional<UserModel> m_user;
    QList<MenuButton> m_body;
    bool m_mobileGrid = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_menu = nullptr;
    QWidget* m_menuColumn = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_cashier = nullptr;
    QWidget* m_headerGap = nullptr;
    QWidget* m_gridBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_logOutLink = nullptr;
    QLabel* m_version = nullptr;
    Subscription m_cashierWatch;
};

} // namespace zarv
