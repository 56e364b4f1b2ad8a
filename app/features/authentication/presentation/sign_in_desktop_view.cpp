/*
 * Builds the sign-in form beside a promotion pane, plus a substitute page for the mobile screen
 * class, and passes sign-in requests to a callback. The constructor creates all the widgets; after
 * that, render() takes in each new state, and the flags it stores steer the handlers: one blocks a
 * second run, the other turns on re-checking while typing. Enter reaches the same callback as the
 * button, through an event filter on the two line edits or the view's own key handler. Page choice
 * and logo size are worked out again on every resize and show.
 */
#include "features/authentication/presentation/sign_in_desktop_view.h"

#include "features/authentication/presentation/dev_mode_switcher.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/authentication/presentation/promotion_carousel.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_loading_widget.h"
#include "kit/controls/long_press.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kFormPaneColour = 0xFFF5F5F5;
constexpr QRgb kEyeColour = 0xFF757575;

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// No value means the check passed; a present but empty string is a failure that has no message to
// show.
std::optional<QString> requiredCheck(const QString& value)
{
    if (value.trimmed().isEmpty())
        return QString(); // a red outline without a text
    return std::nullopt;
}

} // namespace

QString signInDigitsOnly(const QString&, const QString& after)
{
    // Every part of the pattern is optional, so the empty text, "12." and ".5" pass while a field
    // is being typed in. "1.2.3" has a second point and yields the empty text.
    static const QRegularExpression allowed(QStringLiteral("^\\d*\\.?\\d*$"));
    return allowed.match(after).hasMatch() ? after : QString();
}

SignInDesktopView::SignInDesktopView(TextController& code, TextController& password, std::function<void()> onLogin,
                                     QWidget* parent)
    : QWidget(parent), m_codeText(code), m_passwordText(password), m_onLogin(std::move(onLogin))
{
    setObjectName(QStringLiteral("SignInDesktopView"));
    setFocusPolicy(Qt::StrongFocus);

    m_pages = new QStackedLayout(this);
    m_formPage = new QWidget(this);
    auto* row = new QHBoxLayout(m_formPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch factors 3 and 2 share the width: 1000 pixels split into about 600 and 400.
    row->addWidget(buildPromotionPane(), 3);
    m_formPane = buildFormPane();
    row->addWidget(m_formPane, 2);
    m_comingSoonPage = buildComingSoon();
    m_pages->addWidget(m_formPage);
    m_pages->addWidget(m_comingSoonPage);
}

SignInDesktopView::~SignInDesktopView() = default;

QWidget* SignInDesktopView::buildPromotionPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("signin_promotion_pane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    auto* holder = new QWidget(pane);
    m_promotionStack = new QStackedLayout(holder);
    auto* loadingBox = new QWidget(holder);
    auto* loadingColumn = new QVBoxLayout(loadingBox);
    m_promotionLoading = new DefaultLoadingWidget(84, 84, 3, loadingBox);
    m_promotionLoading->setObjectName(QStringLiteral("signin_promotion_loading"));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(m_promotionLoading, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // The first widget added to a stacked layout becomes its current one, so the loading box shows
    // until render() adds the carousel.
    m_promotionStack->addWidget(loadingBox);
    column->addWidget(holder, 1);

    auto* version = new QLabel(versionLine(), pane);
    version->setObjectName(QStringLiteral("signin_version"));
    version->setAlignment(Qt::AlignCenter);
    version->setProperty("qirTextRole", "bodySmall");
    m_versionSwitcher = new DevModeSwitcher(version, pane);
    column->addWidget(m_versionSwitcher, 0, Qt::AlignHCenter);
    return pane;
}

QWidget* SignInDesktopView::buildFormPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("signin_form_pane"));
    // A plain widget paints its palette's window colour only with this switched on; without it the
    // pane colour below would not show.
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kFormPaneColour));
    pane->setPalette(palette);

    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);

    m_logo = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/zarv_shop_logo.svg"), pane);
    AutomationHelper::withAutomationId(m_logo, signInAutomationId(QStringLiteral("logo"), QStringLiteral("image")));
    // The view only reports the long press as a signal; what follows is up to whoever is
    // connected.
    new LongPressWatcher(m_logo, [this] { Q_EMIT logoLongPressed(); });
    outer->addWidget(m_logo, 0, Qt::AlignHCenter);
    outer->addSpacing(56);

    m_formColumn = new QWidget(pane);
    auto* form = new QVBoxLayout(m_formColumn);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);

    const AppLocalizations texts;
    QirInputFieldSettings code;
    code.controller = &m_codeText;
    code.hint = texts.userCode();
    code.keyboardType = KeyboardType::number;
    code.maxLines = 1;
    code.borderType = BorderType::full;
    code.radius = 10;
    code.fillColor = 0xFFFFFFFF;
    code.inputFormatters = {&signInDigitsOnly};
    code.validator = &requiredCheck;
    // The field is looked up when the text changes, not when this is set up, so the callback can
    // be written before the field is created below. Until render() turns re-checking on, typing
    // triggers no check.
    code.onChanged = [this](const QString&) {
        if (m_validateAlways)
            m_codeField->validate();
    };
    m_codeField = new QirInputField(code, m_formColumn);
    AutomationHelper::withAutomationId(m_codeField, signInAutomationId(QStringLiteral("user_code"), QStringLiteral("input")));
    form->addWidget(m_codeField);

    // Starts as a copy, so the digit filter, the required check and the look are shared. The text
    // holder and the change callback must be replaced, or this field would edit the code's text
    // and re-check the code field.
    QirInputFieldSettings password = code;
    password.controller = &m_passwordText;
    password.hint = texts.password();
    password.obscureText = true;
    password.onChanged = [this](const QString&) {
        if (m_validateAlways)
            m_passwordField->validate();
    };
    // The eye button is created only when this function is called with the parent to use, and
    // m_eye is set at that moment.
    password.suffixIcon = [this](QWidget* parent) -> QWidget* {
        m_eye = new QToolButton(parent);
        m_eye->setObjectName(QStringLiteral("signin_password_eye"));
        m_eye->setAutoRaise(true);
        // Without focus of its own, the button leaves the cursor in the password field when it is
        // clicked.
        m_eye->setFocusPolicy(Qt::NoFocus);
        m_eye->setIcon(kitIcon(KitIcon::visibility, kEyeColour));
        m_eye->setIconSize(QSize(20, 20));
        connect(m_eye, &QToolButton::clicked, this, &SignInDesktopView::togglePassword);
        return m_eye;
    };
    m_passwordField = new QirInputField(password, m_formColumn);
    AutomationHelper::withAutomationId(m_passwordField, signInAutomationId(QStringLiteral("password"), QStringLiteral("input")));
    form->addWidget(m_passwordField);

    QirDynamicButtonSettings login;
    login.label = texts.buttonLogin().toUpper();
    login.fullWidth = true;
    login.height = 50;
    login.borderRadius = 10;
    login.buttonStyle = QirButtonStyle::main;
    // The loading flag is read at the time of the tap, so a tap during a run does nothing.
    login.onTap = [this] {
        if (!m_loading && m_onLogin)
            m_onLogin();
    };
    m_login = new QirDynamicButton(login, m_formColumn);
    AutomationHelper::withAutomationId(m_login, signInAutomationId(QStringLiteral("login"), QStringLiteral("button")));
    form->addWidget(m_login);

    // Stretches of 1, 6 and 1 give the form three quarters of the pane: about 300 of 400 pixels.
    auto* centred = new QHBoxLayout();
    centred->addStretch(1);
    centred->addWidget(m_formColumn, 6);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    // Lets eventFilter() see key presses before the line edits do. Both fields must exist by now.
    for (QLineEdit* edit : {m_codeField->lineEdit(), m_passwordField->lineEdit()})
        edit->installEventFilter(this);
    return pane;
}

QWidget* SignInDesktopView::buildComingSoon()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("signin_coming_soon"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* logo = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/images/zarv_shop_logo.svg"), page);
    logo->setFixedWidth(128);
    logo->setFixedHeight(64);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(60);
    auto* text = new QLabel(QStringLiteral("Тун удахгүй ..."), page);
    text->setObjectName(QStringLiteral("signin_coming_soon_text"));
    text->setAlignment(Qt::AlignCenter);
    setTextLook(text, 18, FontWeight::w400, 0xDD000000);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

void SignInDesktopView::render(const SignInStatus& status)
{
    // Stored because the tap, Enter and text-change handlers consult these flags later, outside
    // render().
    m_loading = status.loading;
    m_validateAlways = status.validateAlways;
    // Starts from the button's current settings and changes only the loading parts, so the label,
    // size and tap handler stay as built.
    QirDynamicButtonSettings login = m_login->settings();
    login.busy = status.loading;
    login.buttonState = status.loading ? QirButtonState::load : QirButtonState::idle;
    m_login->setSettings(login);

    // The carousel is built once, from the first state that carries images; later states leave it
    // as it is, so its position and loaded pictures survive re-rendering.
    if (status.promotionImages && !m_imagesShown) {
        m_imagesShown = true;
        m_carousel = new PromotionCarousel(*status.promotionImages, this);
        m_promotionStack->addWidget(m_carousel);
        m_promotionStack->setCurrentWidget(m_carousel);
        // Called without an event just to run the page placement again.
        resizeEvent(nullptr);
    }
}

bool SignInDesktopView::validateForm()
{
    // Both checks run before the results are combined. Joining the calls directly with && would
    // skip the password check after a failed code, and only one field would be outlined.
    const bool codeOk = m_codeField->validate();
    const bool passwordOk = m_passwordField->validate();
    return codeOk && passwordOk;
}

QWidget* SignInDesktopView::currentPage() const
{
    return m_pages->currentWidget();
}

// Changes only how the text is displayed, not the text itself. The icon shows what a click will
// do: the open eye stands there while the password is hidden.
void SignInDesktopView::togglePassword()
{
    m_obscured = !m_obscured;
    m_passwordField->lineEdit()->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(kitIcon(m_obscured ? KitIcon::visibility : KitIcon::visibilityOff, kEyeColour));
}

bool SignInDesktopView::handleEnter(QKeyEvent* event)
{
    if (!isEnter(event))
        return false;
    // The run starts only when none is under way, but the key is accepted either way, so Enter
    // never travels on to another handler.
    if (!m_loading && m_onLogin)
        m_onLogin();
    event->accept();
    return true;
}

bool SignInDesktopView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // The type check above makes this cast valid. Returning true keeps Enter from the line
        // edit; other keys go on as usual.
        if (handleEnter(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SignInDesktopView::keyPressEvent(QKeyEvent* event)
{
    // Catches Enter when the view itself has the focus or a child has passed the key up unhandled.
    if (handleEnter(event))
        return;
    QWidget::keyPressEvent(event);
}

void SignInDesktopView::placePages()
{
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    m_pages->setCurrentWidget(mobile ? m_comingSoonPage : m_formPage);
    QWidget* window = this->window();
    const int windowHeight = window ? window->height() : height();
    // The logo is a fifth of the window's height wide and half as high: 1080 gives 216x108. Small
    // windows stop at 80x40.
    const int logoWidth = std::max(80, windowHeight / 5);
    m_logo->setFixedSize(logoWidth, std::max(40, logoWidth / 2));
    if (m_carousel)
        m_carousel->setMinimumHeight(0);
}

void SignInDesktopView::resizeEvent(QResizeEvent* event)
{
    // render() passes null here, which must not reach the base class.
    if (event)
        QWidget::resizeEvent(event);
    placePages();
}

void SignInDesktopView::focusCodeField()
{
    // Does nothing while the coming-soon page is up or the view is hidden, so focus is not sent to
    // a field the user can't see.
    if (m_pages->currentWidget() == m_formPage && isVisible())
        m_codeField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void SignInDesktopView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Comes before the focus call, which depends on the page chosen here.
    placePages();
    focusCodeField();
    QPointer<SignInDesktopView> self(this);
    // Asks for focus a second time once control is back in the event loop, in case something else
    // took it while the view was being shown.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->focusCodeField();
    });
}

} // namespace zarv
