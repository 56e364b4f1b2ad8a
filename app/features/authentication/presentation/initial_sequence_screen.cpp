/*
 * Shows the pairing screen of a terminal that has no credentials yet and starts the pairing run.
 * Three stacked pages (form, sync progress, empty) follow the status of the shared
 * InitialSequenceState, which render() receives through a subscription. The connect button and the
 * Enter key both go through runInitialSequence, which checks the key field and then hands the run
 * to a coroutine with its own share of the state. The form page has two halves; on a mobile layout
 * the information half is hidden and the form half shows its own logo and version line.
 */
#include "features/authentication/presentation/initial_sequence_screen.h"

#include "backend/settings/deployment_settings.h"
#include "backend/settings/storage_settings.h"
#include "backend/state/base_root_notifier.h"
#include "backend/state/settings_notifier.h"
#include "features/authentication/presentation/dev_mode_switcher.h"
#include "features/authentication/presentation/environment_chooser.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_loading_widget.h"
#include "kit/controls/long_press.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/upload_file_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/zarv_router.h"
#include "kit/theme/theme_notifier.h"
#include "utilities/app_paths.h"
#include "utilities/app_version.h"
#include "utilities/automation_helper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zarv {

namespace {

const QString kScreenWord = QStringLiteral("initial_sequence");

QString automationId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, kScreenWord);
}

SignUpOpener& signUpOpener()
{
    // Empty until setSignUpOpener is called; openSignUp tests for that before calling it.
    static SignUpOpener opener;
    return opener;
}

ZARV_HOOK_SEAM(signUpOpener, signUpOpener)

QLabel* textLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("qirTextRole", role);
    label->setWordWrap(true);
    return label;
}

QWidget* logoPicture(QWidget* parent)
{
    auto* logo = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/zarv_shop_logo.svg"), parent);
    AutomationHelper::withAutomationId(logo, automationId(QStringLiteral("logo"), QStringLiteral("image")));
    return logo;
}

/// Runs the pairing with its own hold on the state: the root shell replaces the screen at
/// the end of a run, while the run still finishes.
QCoro::Task<> runPairing(std::shared_ptr<InitialSequenceState> pairing, QString key, QPointer<InitialSequence> screen)
{
    try {
        // The run can ask through this callback whether the screen still exists, without keeping
        // it alive.
        auto running = pairing->runInitialSequence(key, [screen] { return !screen.isNull(); });
        co_await running;
    } catch (...) {
        showPairingError(shownFailure(QStringLiteral("[InitialSequence] pairing failed"), failedSentence()));
    }
}

} // namespace

TextController& pairingKeyController()
{
    // Created on the first call and never deleted, so the typed key survives a rebuilt screen and
    // no destructor runs at program exit.
    static TextController* controller = new TextController();
    return *controller;
}

void setSignUpOpener(SignUpOpener opener)
{
    signUpOpener() = std::move(opener);
}

QString versionLine()
{
    const QString version = AppVersion::running().numbered();
    // Without a version the line stays empty instead of showing the label alone.
    if (version.isEmpty())
        return QString();
    return AppLocalizations().version() + QLatin1Char(' ') + version;
}

InitialSequence::InitialSequence(ProviderScope& scope, QWidget* parent) : InitialSequence(scope, Options{}, parent) {}

InitialSequence::InitialSequence(ProviderScope& scope, Options options, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_options(std::move(options))
{
    // Steps given in the options replace the ones made from the scope.
    PairingSteps steps = m_options.steps ? *m_options.steps : InitialSequenceState::stepsOf(scope);
    m_pairing = std::make_shared<InitialSequenceState>(std::move(steps));
    setObjectName(QStringLiteral("InitialSequence"));
    // Lets the screen itself take the keyboard focus, which keyPressEvent needs to see Enter.
    setFocusPolicy(Qt::StrongFocus);

    m_pages = new QStackedLayout(this);
    m_formPage = new QWidget(this);
    auto* halves = new QHBoxLayout(m_formPage);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    m_infoHalf = buildInfoHalf();
    halves->addWidget(m_infoHalf, 1);
    halves->addWidget(buildFormHalf(), 1);
    m_syncPage = new SyncLoadingWidget(this);
    m_emptyPage = new QWidget(this);
    m_pages->addWidget(m_formPage);
    m_pages->addWidget(m_syncPage);
    m_pages->addWidget(m_emptyPage);

    // Both logos exist only after the two build functions above have run. Each gets a watcher
    // because just one of them is visible at a time.
    for (QWidget* logo : {m_logo, m_mobileLogo})
        new LongPressWatcher(logo, [this] {
            // Developer mode is read at each long press, so turning it on through the version line
            // works without rebuilding the screen. A setting that cannot be read counts as off.
            if (inDevMode().valueOr(false))
                openEnvironmentChooser();
        });

    // Comes last because the listener is called at once with the current status, and render() uses
    // the pages and the connect button.
    m_subscription = m_pairing->listen([this](const InitialSequenceStatus& status) { render(status); }, Fire::nowAndOnChange);
}

InitialSequence::~InitialSequence() = default;

void InitialSequence::registerScreens()
{
    // The same screen is reachable in two ways: as the root screen of the uninitialized state and
    // as a route. The route's argument is ignored.
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::unInitialized,
                             [](ProviderScope& scope, QWidget* parent) -> QWidget* { return new InitialSequence(scope, parent); });
    ScreenRegistry::registerRouteScreen(ZarvRoutes::initialSequence, [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
        return new InitialSequence(scope, parent);
    });
}

QWidget* InitialSequence::buildInfoHalf()
{
    auto* half = new QWidget(this);
    auto* column = new QVBoxLayout(half);
    column->setContentsMargins(48, 48, 48, 24);
    column->setSpacing(16);

    m_logo = logoPicture(half);
    auto* logoArea = new QWidget(half);
    AutomationHelper::withAutomationId(logoArea, automationId(QStringLiteral("logo"), QStringLiteral("icon")));
    auto* logoRow = new QHBoxLayout(logoArea);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoRow->addWidget(m_logo);
    logoRow->addStretch(1);
    column->addStretch(1);
    column->addWidget(logoArea);

    const DeploymentSettings& deployment = DeploymentSettings::current();
    // The second address fills both the link target and the visible text. Both are escaped because
    // the label is rich text, where a quote or an ampersand in an address would break the markup.
    // Passing them in one arg() call keeps a percent sequence inside the first address from being
    // replaced by the second.
    auto* paragraph = textLabel(
        QStringLiteral("Та <a href=\"%1\">ЗАРВ Санхүү, бүртгэлийн онлайн систем</a> вебсайтад бүртгэлтэй бол холболтын "
                       "түлхүүрээ “<a href=\"%2\">%2</a>” хандаж үүсгэнэ үү.")
            .arg(deployment.productSite.toHtmlEscaped(), deployment.backOfficeWeb.toHtmlEscaped()),
        "bodyLarge", half);
    paragraph->setTextFormat(Qt::RichText);
    paragraph->setObjectName(QStringLiteral("initial_sequence_paragraph"));
    // QLabel opens no links by itself unless told to, so a click arrives here and a refused
    // address gives a toast.
    connect(paragraph, &QLabel::linkActivated, this, [](const QString& link) { launchUrlIfInstalled(QUrl(link)); });
    column->addWidget(paragraph);
    column->addWidget(textLabel(
        QStringLiteral("Та бүртгэлгүй бол БҮРТГҮҮЛЭХ товч дээр дарж холболтын түлхүүр үүсгэнэ үү."), "bodyLarge", half));
    column->addWidget(textLabel(QStringLiteral("Дуудлагын төв: ") + deployment.supportPhone + QStringLiteral(" (08:00-19:00 цаг)"),
                                "bodyLarge", half));
    column->addStretch(1);

    auto* version = textLabel(versionLine(), "bodySmall", half);
    version->setAlignment(Qt::AlignCenter);
    version->setObjectName(QStringLiteral("initial_sequence_version"));
    // Taps are counted on this version line only; the one in the form half is a plain label.
    m_versionSwitcher = new DevModeSwitcher(version, half);
    column->addWidget(m_versionSwitcher);
    return half;
}

QWidget* InitialSequence::buildFormHalf()
{
    auto* half = new QWidget(this);
    half->setObjectName(QStringLiteral("initial_sequence_form"));
    auto* column = new QVBoxLayout(half);
    column->setContentsMargins(48, 16, 48, 24);
    column->setSpacing(16);

    auto* topRow = new QHBoxLayout();
    topRow->addStretch(1);
    m_logButton = new QToolButton(half);
    m_logButton->setIcon(kitIcon(KitIcon::note, 0xFF757575));
    m_logButton->setIconSize(QSize(20, 20));
    m_logButton->setAutoRaise(true);
    AutomationHelper::withAutomationId(m_logButton, automationId(QStringLiteral("bug_report"), QStringLiteral("button")));
    m_logButton->setToolTip(QStringLiteral("Лог илгээх"));
    connect(m_logButton, &QToolButton::clicked, this, [this] { uploadLog(); });
    topRow->addWidget(m_logButton);
    column->addLayout(topRow);
    column->addStretch(1);

    m_mobileLogo = logoPicture(half);
    column->addWidget(m_mobileLogo, 0, Qt::AlignHCenter);

    QirInputFieldSettings field;
    // The field edits the process-wide controller, the same one the sign-up opener receives.
    field.controller = &pairingKeyController();
    field.hint = AppLocalizations().petck().toUpper();
    field.borderType = BorderType::full;
    field.maxLines = 1;
    // Nothing is checked while the key is typed for the first time. After a failed connect the
    // field is checked again on every change, so the error goes away once the text is valid.
    field.onChanged = [this](const QString&) {
        if (m_validateAlways)
            m_keyField->validate();
    };
    m_keyField = new QirInputField(field, half);
    AutomationHelper::withAutomationId(m_keyField, automationId(QStringLiteral("token"), QStringLiteral("input")));
    column->addWidget(m_keyField);

    QirDynamicButtonSettings connectSettings;
    connectSettings.label = AppLocalizations().connect();
    connectSettings.fullWidth = true;
    connectSettings.borderRadius = 10;
    connectSettings.onTap = [this] { runInitialSequence(); };
    m_connect = new QirDynamicButton(connectSettings, half);
    AutomationHelper::withAutomationId(m_connect, automationId(QStringLiteral("connect"), QStringLiteral("button")));
    column->addWidget(m_connect);
    column->addStretch(1);

    QirDynamicButtonSettings signUpSettings;
    signUpSettings.label = AppLocalizations().signUp().toUpper();
    signUpSettings.fullWidth = true;
    signUpSettings.borderRadius = 10;
    signUpSettings.leadingIcon = KitIcon::person;
    signUpSettings.buttonStyle = QirButtonStyle::second;
    signUpSettings.onTap = [this] { openSignUp(); };
    m_signUp = new QirDynamicButton(signUpSettings, half);
    AutomationHelper::withAutomationId(m_signUp, automationId(QStringLiteral("signup"), QStringLiteral("button")));
    column->addWidget(m_signUp);

    m_mobileVersion = textLabel(versionLine(), "bodySmall", half);
    m_mobileVersion->setAlignment(Qt::AlignCenter);
    column->addWidget(m_mobileVersion);
    return half;
}

QWidget* InitialSequence::currentPage() const
{
    return m_pages->currentWidget();
}

void InitialSequence::render(const InitialSequenceStatus& status)
{
    // The two named states have their own page; every other state shows the form, so a run that
    // falls back to one of them returns the user to the key field.
    switch (status.state) {
    case InitialSequenceStateEnums::syncLoading:
        m_pages->setCurrentWidget(m_syncPage);
        break;
    case InitialSequenceStateEnums::finished:
        m_pages->setCurrentWidget(m_emptyPage);
        break;
    default:
        m_pages->setCurrentWidget(m_formPage);
        break;
    }
    // The current settings are copied and written back, so the label, the width and the tap
    // handler stay as built. The busy look depends on the running flag, not on the page shown.
    QirDynamicButtonSettings connectSettings = m_connect->settings();
    connectSettings.busy = status.running;
    if (status.running)
        connectSettings.buttonState = QirButtonState::load;
    else
        connectSettings.buttonState = QirButtonState::idle;
    m_connect->setSettings(connectSettings);
}

void InitialSequence::placeHalves()
{
    // Exactly one logo and one version line are visible in either layout. With the information
    // half hidden, the form half takes the full width.
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    m_infoHalf->setVisible(!mobile);
    m_mobileLogo->setVisible(mobile);
    m_mobileVersion->setVisible(mobile);
}

void InitialSequence::runInitialSequence()
{
    // Enter can arrive while the button is already busy, so a second start is refused here as
    // well.
    if (m_pairing->state().running)
        return;
    // Takes the focus from the key field and gives it to the screen, so that a later Enter reaches
    // keyPressEvent directly.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    setFocus();
    if (!m_keyField->validate()) {
        // From now on the field's change handler checks the text on each edit.
        m_validateAlways = true;
        return;
    }
    // The key is passed as a copy of the text at this moment, so later edits do not affect the
    // run. The call returns at the coroutine's first suspension; progress comes back through
    // render().
    runPairing(m_pairing, m_keyField->text(), QPointer<InitialSequence>(this));
}

void InitialSequence::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter. The event is
    // accepted so that it does not travel on to a parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        runInitialSequence();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InitialSequence::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeHalves();
    QPointer<InitialSequence> self(this);
    // A zero timer runs once control is back in the event loop, so the theme and the focus change
    // after the show event is finished. With the screen as its context, the timer is dropped if
    // the screen is destroyed first.
    QTimer::singleShot(0, this, [this, self] {
        if (!self)
            return;
        if (m_scope.read(settingsNotifierProvider).state().mobile) {
            ThemeNotifier& theme = m_scope.read(themeNotifierProvider);
            // toggleTheme flips the theme, so it is called only from the light one; without the
            // check, showing the screen a second time would switch back to light.
            if (!theme.isDarkMode())
                theme.toggleTheme();
        }
        setFocus();
    });
}

void InitialSequence::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing can cross the limit between the mobile and the wide layout, so the halves are
    // placed again each time.
    placeHalves();
}

void InitialSequence::openEnvironmentChooser()
{
    EnvironmentSwitchSteps steps;
    if (m_options.environmentSteps) {
        steps = *m_options.environmentSteps;
    } else {
        BaseRootNotifier* root = &m_scope.read(baseRootNotifierProvider);
        // Captures the root notifier and not the screen, so this step can still be called after
        // the screen has been replaced.
        steps.loadState = [root](bool clearSessionOnStart) { return root->loadState(clearSessionOnStart); };
    }
    switchEnv(this, std::move(steps));
}

void InitialSequence::uploadLog()
{
    // Without a registered log service the button does nothing.
    if (const auto log = getIt.find<LogService>())
        shareLogFile(*log, QString());
}

void InitialSequence::openSignUp()
{
    if (signUpOpener()) {
        // The opener gets the controller behind the key field, so both work on the same text.
        signUpOpener()(this, pairingKeyController());
        return;
    }
    logWarning(QStringLiteral("[InitialSequence] the sign-up wizard is not part of this build"));
}

} // namespace zarv
