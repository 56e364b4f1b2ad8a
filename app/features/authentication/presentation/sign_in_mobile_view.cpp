/*
 * Builds the dark mobile sign-in form and hands a finished entry to the login callback. The
 * constructor lays out logo, title, the two fields and the version line inside a scroll area.
 * Afterwards the view's behaviour hangs on a few flags: render() copies the run's status into
 * them, submit() reads m_loading before it calls m_onLogin, and the edit handlers read
 * m_validateAlways before they re-check a field. The typed text is not kept here: the fields work
 * on the two controllers passed in. Sizes that depend on the window are set in resizeEvent().
 */
#include "features/authentication/presentation/sign_in_mobile_view.h"

#include "features/authentication/presentation/dev_mode_switcher.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/long_press.h"
#include "kit/controls/mobile_default_input_field.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kPage = 0xFF1F2428;
constexpr QRgb kFieldBackground = 0xFF2E353B;
constexpr QRgb kGreen = 0xFF4CAF50;
// The top byte of a QRgb is its alpha: 0xB3 is 179 of 255, so the icons are white at about 70
// percent.
constexpr QRgb kIconColour = 0xB3FFFFFF;

/// The black-and-white logo drawn in one colour.
class TintedLogo : public QWidget {
public:
    TintedLogo(const QString& path, QRgb colour, QWidget* parent) : QWidget(parent), m_renderer(path, this), m_colour(colour)
    {
        setFixedWidth(96);
        const QSizeF size = m_renderer.defaultSize();
        // Keeps the drawing's proportions: a 200 by 100 drawing becomes 96 by 48. An empty default
        // size, as after a failed load, gives a 96 square and avoids the division by zero.
        setFixedHeight(size.isEmpty() ? 96 : int(96.0 * size.height() / size.width()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Tinting happens on a separate image, because SourceIn on the widget itself would also
        // take in what is already painted there. The image is in device pixels: 96 wide at ratio 2
        // makes 192, and the ratio set on it lets the drawing below use widget coordinates.
        QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        // A new QImage holds undefined pixels, and the tint depends on their alpha.
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is drawn on the widget.
            QPainter inner(&image);
            m_renderer.render(&inner, QRectF(QPointF(0, 0), QSizeF(size())));
            // SourceIn keeps the fill only as far as the pixel below is opaque: the logo's pixels
            // take m_colour, soft edges stay soft and empty areas stay empty.
            inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
            inner.fillRect(rect(), QColor::fromRgba(m_colour));
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), image);
    }

private:
    // This member also has the widget as its QObject parent. It is destroyed before the QWidget
    // base deletes its children, so it is not deleted twice.
    QSvgRenderer m_renderer;
    QRgb m_colour;
};

QLabel* whiteLabel(const QString& text, const QString& automation, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, 14, FontWeight::w400, 0xFFFFFFFF);
    AutomationHelper::withAutomationId(label, automation);
    return label;
}

/// A field on its dark rounded background.
QWidget* fieldBox(MobileDefaultInputField* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("signin_mobile_field_box"));
    // The id selector keeps the background off the widgets inside the box. The mask drops the
    // alpha byte and the padding keeps six digits, which gives #2e353b.
    box->setStyleSheet(QStringLiteral("#signin_mobile_field_box { background: #%1; border-radius: 6px; }")
                           .arg(kFieldBackground & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 6, 0);
    // The layout makes the field a child of the box, whatever parent it was created with.
    row->addWidget(field, 1, Qt::AlignVCenter);
    return box;
}

} // namespace

SignInMobileView::SignInMobileView(TextController& code, TextController& password, std::function<void()> onLogin,
                                   QWidget* parent)
    : QWidget(parent), m_onLogin(std::move(onLogin))
{
    setObjectName(QStringLiteral("SignInMobileView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kPage));
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to the height of the viewport, so the stretches at its top and bottom can
    // centre the content; a taller page scrolls instead.
    scroll->setWidgetResizable(true);
    // Without this the scroll area and its page would paint their own background over kPage.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch(1);

    auto* logoRow = new QHBoxLayout();
    logoRow->addStretch(1);
    m_logo = new TintedLogo(AppPaths::assetDir() + QStringLiteral("/images/logo_bw.svg"), kGreen, page);
    AutomationHelper::withAutomationId(m_logo, signInAutomationId(QStringLiteral("logo"), QStringLiteral("image")));
    new LongPressWatcher(m_logo, [this] { Q_EMIT logoLongPressed(); });
    logoRow->addWidget(m_logo, 0, Qt::AlignVCenter);
    logoRow->addSpacing(8);
    m_title = new QLabel(QStringLiteral("POS"), page);
    setTextLook(m_title, 28, FontWeight::w700, 0xFFFFFFFF);
    AutomationHelper::withAutomationId(m_title, signInAutomationId(QStringLiteral("title"), QStringLiteral("text")));
    logoRow->addWidget(m_title, 0, Qt::AlignVCenter);
    logoRow->addStretch(1);
    column->addLayout(logoRow);

    // A widget rather than a fixed spacing, so that resizeEvent() can change the height of the
    // gap.
    m_topGap = new QWidget(page);
    column->addWidget(m_topGap);

    m_block = new QWidget(page);
    auto* form = new QVBoxLayout(m_block);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(whiteLabel(QStringLiteral("Хэрэглэгчийн код"), signInAutomationId(QStringLiteral("user_code_label"),
                                                                                 QStringLiteral("text")), m_block));
    MobileDefaultInputFieldSettings codeSettings;
    codeSettings.controller = &code;
    codeSettings.prefixIcon = iconView(KitIcon::person, kIconColour, 20);
    codeSettings.textInputAction = TextInputAction::next;
    m_codeField = new MobileDefaultInputField(codeSettings, m_block);
    AutomationHelper::withAutomationId(m_codeField, signInAutomationId(QStringLiteral("user_code"), QStringLiteral("input")));
    form->addWidget(fieldBox(m_codeField, m_block));

    form->addSpacing(8);
    form->addWidget(whiteLabel(QStringLiteral("Нууц үг"), signInAutomationId(QStringLiteral("password_label"),
                                                                        QStringLiteral("text")), m_block));
    MobileDefaultInputFieldSettings passwordSettings;
    passwordSettings.controller = &password;
    // Must agree with the initial value of m_obscured: togglePassword() flips that flag and does
    // not ask the field.
    passwordSettings.obscureText = true;
    passwordSettings.prefixIcon = iconView(KitIcon::lock, kIconColour, 20);
    passwordSettings.textInputAction = TextInputAction::done;
    // A factory that receives the parent for the button. m_eye stays null until it has been
    // called.
    passwordSettings.suffixIcon = [this](QWidget* parent) -> QWidget* {
        m_eye = new QToolButton(parent);
        m_eye->setObjectName(QStringLiteral("signin_mobile_password_eye"));
        m_eye->setAutoRaise(true);
        // A tap on the eye leaves the focus, and with it the cursor, in the password field.
        m_eye->setFocusPolicy(Qt::NoFocus);
        m_eye->setIcon(kitIcon(KitIcon::visibility, kIconColour));
        m_eye->setIconSize(QSize(18, 18));
        connect(m_eye, &QToolButton::clicked, this, &SignInMobileView::togglePassword);
        return m_eye;
    };
    // The "done" action signs in: the mobile layout has no login button.
    passwordSettings.onFieldSubmitted = [this](const QString&) { submit(); };
    m_passwordField = new MobileDefaultInputField(passwordSettings, m_block);
    AutomationHelper::withAutomationId(m_passwordField, signInAutomationId(QStringLiteral("password"), QStringLiteral("input")));
    auto* passwordBox = fieldBox(m_passwordField, m_block);
    // The code box may fill the whole block but this one stops at 300: in a block 600 wide they
    // are 600 and 300.
    passwordBox->setMaximumWidth(300);
    form->addWidget(passwordBox);

    auto* blockRow = new QHBoxLayout();
    blockRow->addStretch(1);
    blockRow->addWidget(m_block);
    blockRow->addStretch(1);
    column->addLayout(blockRow);

    column->addSpacing(24);
    auto* version = new QLabel(versionLine(), page);
    version->setObjectName(QStringLiteral("signin_mobile_version"));
    version->setAlignment(Qt::AlignCenter);
    setTextLook(version, 12, FontWeight::w400, 0xFFFFFFFF);
    column->addWidget(new DevModeSwitcher(version, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The scroll area takes ownership of the page here, after its layout is complete.
    scroll->setWidget(page);

    // textEdited reports typing, not text set by the program. The flag is read at each edit, so a
    // later render() takes effect without connecting again.
    for (MobileDefaultInputField* field : {m_codeField, m_passwordField})
        connect(field->lineEdit(), &QLineEdit::textEdited, this, [this, field](const QString&) {
            if (m_validateAlways)
                field->validate();
        });
}

SignInMobileView::~SignInMobileView() = default;

void SignInMobileView::render(const SignInStatus& status)
{
    // Nothing is redrawn here; the flags take effect at the next submit or edit.
    m_loading = status.loading;
    m_validateAlways = status.validateAlways;
}

bool SignInMobileView::validateForm()
{
    // Both results are taken before they are joined. A direct && would skip the password check
    // after a failed code, and that field would not be marked.
    const bool codeOk = m_codeField->validate();
    const bool passwordOk = m_passwordField->validate();
    return codeOk && passwordOk;
}

void SignInMobileView::submit()
{
    // A second "done" during a run is dropped here, and an empty callback is not called, since
    // that would throw.
    if (!m_loading && m_onLogin)
        m_onLogin();
}

void SignInMobileView::togglePassword()
{
    // The flag changes first, and echo mode and icon both follow from it. The first tap makes it
    // false: the text becomes readable and the icon turns to visibilityOff.
    m_obscured = !m_obscured;
    m_passwordField->lineEdit()->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(kitIcon(m_obscured ? KitIcon::visibility : KitIcon::visibilityOff, kIconColour));
}

void SignInMobileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QWidget* window = this->window();
    // Measures the whole window, not this view. A window of 1200 by 800 gives a block of 800 and a
    // gap of 50; at a width of 270 two thirds would be 180, so the minimum of 200 applies.
    const QSize area = window ? window->size() : size();
    m_block->setFixedWidth(std::max(200, area.width() * 2 / 3));
    m_topGap->setFixedHeight(area.height() / 16);
}

void SignInMobileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show puts the cursor in the code field, so a return to the view starts there too.
    m_codeField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

} // namespace zarv
