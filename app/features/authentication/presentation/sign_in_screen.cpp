/*
 * Hosts the sign-in form in its mobile or desktop layout and lets one sign-in run go at a time.
 * The constructor picks the view, gives it the text controllers and a login callback, and then
 * subscribes it to the sign-in state. A login request arrives in validation(), which checks the
 * form and starts the run in SignInState; the status comes back through the subscription to the
 * view's render(). The info button lies outside the layout and is placed by hand on every resize
 * and show.
 */
#include "features/authentication/presentation/sign_in_screen.h"

#include "backend/settings/storage_settings.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/settings_notifier.h"
#include "features/authentication/presentation/environment_chooser.h"
#include "features/authentication/presentation/sign_in_desktop_view.h"
#include "features/authentication/presentation/sign_in_mobile_view.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/zarv_router.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QApplication>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// The material "info" mark: a filled circle with a white "i".
QIcon infoIcon(QRgb colour, int size)
{
    // The pixmap has twice the asked size, so the icon stays sharp on dense screens. Shapes are
    // given on a grid of 24 units: for size 40 the pixmap is 80 wide, one unit is about 3.3 pixels
    // and the circle about 67.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = pixmap.width() / 24.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour));
    painter.drawEllipse(QRectF(2 * unit, 2 * unit, 20 * unit, 20 * unit));
    painter.setBrush(Qt::white);
    // The stem runs from 11 to 17 units down; the dot drawn next sits above it, from 7 to 9.
    painter.drawRect(QRectF(11 * unit, 11 * unit, 2 * unit, 6 * unit));
    painter.drawRect(QRectF(11 * unit, 7 * unit, 2 * unit, 2 * unit));
    return QIcon(pixmap);
}

} // namespace

// openOrgInfo() asks for this table at each opening, so an action filled in after the screen was
// built still reaches the panel.
ZARV_HOOK_TABLE(OrgInfoActions, signInOrgInfoActions)

SignInScreen::SignInScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_state(std::make_shared<SignInState>(scope))
{
    setObjectName(QStringLiteral("SignInScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read once: a later change of the setting does not swap the view of this screen. The value
    // also picks the icon size and the layout of the organisation panel.
    m_mobileSetting = m_scope.read(settingsNotifierProvider).state().mobile;
    auto login = [this] { validation(); };
    if (m_mobileSetting) {
        m_mobile = new SignInMobileView(m_code, m_password, login, this);
        layout->addWidget(m_mobile);
        connect(m_mobile, &SignInMobileView::logoLongPressed, this, [this] {
            // When the mode cannot be told it counts as off, and the long press does nothing.
            if (inDevMode().valueOr(false)) {
                EnvironmentSwitchSteps steps;
                BaseRootNotifier* root = &m_scope.read(baseRootNotifierProvider);
                // Captures the notifier and not the screen, so this step uses no member of the
                // screen while it runs.
                steps.loadState = [root](bool clearSessionOnStart) { return root->loadState(clearSessionOnStart); };
                switchEnv(this, std::move(steps));
            }
        });
    } else {
        m_desktop = new SignInDesktopView(m_code, m_password, login, this);
        layout->addWidget(m_desktop);
        connect(m_desktop, &SignInDesktopView::logoLongPressed, this, [this] {
            if (inDevMode().valueOr(false)) {
                EnvironmentSwitchSteps steps;
                BaseRootNotifier* root = &m_scope.read(baseRootNotifierProvider);
                steps.loadState = [root](bool clearSessionOnStart) { return root->loadState(clearSessionOnStart); };
                switchEnv(this, std::move(steps));
            }
        });
    }

    // A child of the screen but not part of its layout: placeInfoButton() sets the position, and
    // raise() keeps the button above the view that fills the screen.
    m_infoButton = new QToolButton(this);
    m_infoButton->setAutoRaise(true);
    m_infoButton->setFocusPolicy(Qt::NoFocus);
    m_infoButton->setCursor(Qt::PointingHandCursor);
    const int iconSize = m_mobileSetting ? 20 : 40;
    m_infoButton->setIcon(infoIcon(currentTheme().primaryColor, iconSize));
    m_infoButton->setIconSize(QSize(iconSize, iconSize));
    AutomationHelper::withAutomationId(m_infoButton,
                                       AutomationHelper::generateAutomationId(QStringLiteral("info"), QStringLiteral("button"),
                                                                              QStringLiteral("signin")));
    m_infoButton->setToolTip(AppLocalizations().menuInfo());
    connect(m_infoButton, &QToolButton::clicked, this, &SignInScreen::openOrgInfo);
    m_infoButton->raise();

    // The listener is also called at once with the current status, so the view must exist before
    // this point. One of the two pointers is null, depending on the setting.
    m_subscription = m_state->listen(
        [this](const SignInStatus& status) {
            if (m_desktop)
                m_desktop->render(status);
            if (m_mobile)
                m_mobile->render(status);
        },
        Fire::nowAndOnChange);

    // The loading is detached and can outlast the screen; the QPointer turns null when the widget
    // is destroyed.
    startDetached(m_state->loadPromotionImages(QPointer<QWidget>(this)), QStringLiteral("[SignIn] the promotion images"));
}

SignInScreen::~SignInScreen() = default;

void SignInScreen::registerScreens()
{
    // Both factories build a new screen with empty controllers, so typed text does not pass from
    // one screen to the next.
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::initialized,
                             [](ProviderScope& scope, QWidget* parent) -> QWidget* { return new SignInScreen(scope, parent); });
    ScreenRegistry::registerRouteScreen(ZarvRoutes::signIn, [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
        return new SignInScreen(scope, parent);
    });
}

bool SignInScreen::validateForm()
{
    // The constructor creates exactly one view, so without a desktop view the mobile one exists.
    if (m_desktop)
        return m_desktop->validateForm();
    return m_mobile->validateForm();
}

void SignInScreen::validation()
{
    if (m_state->state().loading)
        return;
    // The widget with the focus gives it up before the check, even if the check then fails.
    // focusWidget() is null when no widget of the application has the focus.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    if (!validateForm()) {
        // Starts no run. The new status reaches the view through the subscription, and from then
        // on edits re-check their field.
        m_state->setValidateAlways();
        return;
    }
    // The run holds its own share of the state: the root shell replaces the screen at the end
    // of a successful run while the run still finishes.
    startDetached(m_state->validation(m_code.text(), m_password.text(), QPointer<QWidget>(this)),
                  QStringLiteral("[SignIn] the sign-in run"));
}

void SignInScreen::placeInfoButton()
{
    // Margins follow the window, the right edge follows this widget. In a window of 1920 by 1080
    // the button sits 54 from the top and 38 from the right; if it is 50 wide on a screen of full
    // width, x is 1832.
    QWidget* window = this->window();
    const QSize area = window ? window->size() : size();
    // The screen class decides here, not m_mobileSetting. The two can differ, so the mobile view
    // in a larger class still shows the button.
    const bool mobileClass = screenStateOf(this) == ScreenState::mobile;
    m_infoButton->setVisible(!mobileClass);
    // No layout sizes the button, so it must take its own size before its width is used below.
    m_infoButton->adjustSize();
    const int top = area.height() / 20;
    const int right = area.width() / 50;
    m_infoButton->move(width() - right - m_infoButton->width(), top);
    m_infoButton->raise();
}

void SignInScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeInfoButton();
}

void SignInScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window may have another size by now than at the last resize of this widget.
    placeInfoButton();
}

void SignInScreen::openOrgInfo()
{
    // Checked before the panel is created, so nothing is left without an owner when there is no
    // dialog service.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    const InfoModel info = m_state->currentInfo();
    const OrgInfoActions& actions = signInOrgInfoActions();
    const OrgInfoLayout layout = m_mobileSetting ? OrgInfoLayout::compact : OrgInfoLayout::regular;
    auto* view = new OrgInfoView(info.companyBrc, info.companyTaxpayerNo, info.companyBrc, layout, *dialogs, actions);
    const QString title = AppLocalizations().organizationInfo();
    dialogs->showDialogBox(view, title);
}

QString signInAutomationId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, QStringLiteral("signin"));
}

} // namespace zarv
