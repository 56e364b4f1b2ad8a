/*
 * Asks for a manager's code and password and turns the way the dialog closes into a bool.
 * showManagerAuthDialog() takes the user list, opens the frame as a blocking dialog and returns a
 * task on the route's result. Inside the frame, submit() checks the typed texts and cancel() gives
 * up; both end in closeWith(), which sets m_closing and closes the route with true or false.
 * Refusals leave the dialog open, and a missing result counts as not approved.
 */
#include "kit/dialogs/manager_auth_dialog.h"

#include "backend/domain/auth_service.h"
#include "backend/domain/domain_toasts.h"
#include "backend/domain/user_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Pixels. The side margin is also the bottom margin, and the wide gap is also the top margin.
constexpr int kSideMargin = 20;
constexpr int kWideGap = 28;
constexpr int kFieldGap = 12;
constexpr int kButtonHeight = 50;
constexpr int kEyeSize = 20;

QString automationId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, QStringLiteral("manager_auth"));
}

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    setTextLook(caption, 14, FontWeight::w500, MaterialColors::grey);
    return caption;
}

// Only a closing value that converts to true approves. A route that went away without a value
// gives false, the same as a cancel.
QCoro::Task<bool> approvedOf(QCoro::Task<std::optional<QVariant>> closing)
{
    const std::optional<QVariant> result = co_await closing;
    co_return result && result->toBool();
}

QCoro::Task<bool> refused()
{
    co_return false;
}

} // namespace

QString ManagerAuthDialog::defaultTitle()
{
    return QStringLiteral("Менежер баталгаажуулалт");
}

QString ManagerAuthDialog::emptyFieldsMessage()
{
    return QStringLiteral("Код болон нууц үгээ оруулна уу.");
}

QString ManagerAuthDialog::mismatchMessage()
{
    return QStringLiteral("Код эсвэл нууц үг буруу байна.");
}

QString ManagerAuthDialog::notManagerMessage()
{
    return QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө.");
}

bool ManagerAuthDialog::isManager(const UserModel& user)
{
    // The whole level must match after lower-casing: "Manager" and "MANAGER" pass, "manager2" and
    // a user without a level do not.
    return user.userLevel.value_or(QString()).toLower() == QLatin1String("manager");
}

ManagerAuthDialog::ManagerAuthDialog(QList<UserModel> users, const QString& title, QWidget* parent)
    : DialogFrame(parent), m_users(std::move(users))
{
    setObjectName(QStringLiteral("managerAuthDialog"));
    setProperty("qirRole", QStringLiteral("dialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#managerAuthDialog { border-radius: 0px; background: white; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSideMargin, kWideGap, kSideMargin, kSideMargin);
    column->setSpacing(0);

    auto* heading = new QLabel(title.isEmpty() ? defaultTitle() : title, this);
    heading->setObjectName(QStringLiteral("managerAuthTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    setTextLook(heading, 18, FontWeight::w700, MaterialColors::black);
    column->addWidget(heading);
    column->addSpacing(kWideGap);

    QirInputFieldSettings code;
    code.hint = QString(); // the caption above names the field
    code.prefixIcon = iconView(KitIcon::person, MaterialColors::grey);
    code.borderType = BorderType::full;
    code.keyboardType = KeyboardType::number;
    code.onSubmitted = [this](const QString&) {
        // The code field is built before the password field, so m_password is still null when this
        // handler is made; it is read only when Enter is pressed.
        if (m_password)
            m_password->lineEdit()->setFocus(Qt::TabFocusReason);
    };
    column->addWidget(fieldCaption(QStringLiteral("Хэрэглэгчийн код"), this));
    column->addSpacing(4);
    m_code = new QirInputField(std::move(code), this);
    AutomationHelper::withAutomationId(m_code, automationId(QStringLiteral("code"), QStringLiteral("input")));
    column->addWidget(m_code);
    column->addSpacing(kFieldGap);

    QirInputFieldSettings password;
    password.hint = QString();
    password.prefixIcon = iconView(KitIcon::lock, MaterialColors::grey);
    password.borderType = BorderType::full;
    password.obscureText = true;
    // The field calls this to build its suffix and supplies the parent. m_eye is therefore set
    // from inside the field's code, and setObscured() tests it before use.
    password.suffixIcon = [this](QWidget* slotParent) -> QWidget* {
        m_eye = new QToolButton(slotParent);
        m_eye->setAutoRaise(true);
        m_eye->setCursor(Qt::PointingHandCursor);
        m_eye->setIconSize(QSize(kEyeSize, kEyeSize));
        // Without this a click on the eye would take the focus out of the password field in the
        // middle of typing.
        m_eye->setFocusPolicy(Qt::NoFocus);
        AutomationHelper::withAutomationId(m_eye, automationId(QStringLiteral("password_visibility"), QStringLiteral("button")));
        connect(m_eye, &QToolButton::clicked, this, [this] { setObscured(!m_obscured); });
        return m_eye;
    };
    password.onSubmitted = [this](const QString&) { submit(); };
    column->addWidget(fieldCaption(QStringLiteral("Нууц үг"), this));
    column->addSpacing(4);
    m_password = new QirInputField(std::move(password), this);
    AutomationHelper::withAutomationId(m_password, automationId(QStringLiteral("password"), QStringLiteral("input")));
    // Visible-password keyboards: no prediction or learning of what is typed.
    m_password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    column->addWidget(m_password);
    column->addSpacing(kWideGap);

    m_confirm = dialogButton(QStringLiteral("Батлах"), QirButtonStyle::main, kButtonHeight, this);
    AutomationHelper::withAutomationId(m_confirm, automationId(QStringLiteral("confirm"), QStringLiteral("button")));
    m_cancel = dialogButton(QStringLiteral("Болих"), QirButtonStyle::transparent, kButtonHeight, this);
    AutomationHelper::withAutomationId(m_cancel, automationId(QStringLiteral("cancel"), QStringLiteral("button")));
    column->addWidget(m_confirm);
    column->addSpacing(8);
    column->addWidget(m_cancel);
    connect(m_confirm, &QPushButton::clicked, this, &ManagerAuthDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &ManagerAuthDialog::cancel);

    // Comes last because it needs the password field and sets the eye's icon and tooltip to match
    // the echo mode.
    setObscured(true);
}

QRect ManagerAuthDialog::placement(const QSize& window) const
{
    const double width = DialogGeometry::confirmationWidth(window);
    // The height is asked for the final width, as the title wraps: a narrower card can need more
    // lines. The width is cut to whole pixels for this, so 341.3 is measured as 341.
    return DialogGeometry::centred(window, width, wantedHeight(int(width)), window.height());
}

bool ManagerAuthDialog::closeByKey()
{
    // Takes the same path as the cancel button, so the key does nothing further once the dialog is
    // closing.
    cancel();
    return true;
}

void ManagerAuthDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    // Only the first show moves the focus; a later one leaves it where the user put it.
    if (m_focused)
        return;
    m_focused = true;
    // After the dialog service has focused the new route.
    QTimer::singleShot(0, m_code->lineEdit(), [edit = m_code->lineEdit()] {
        edit->setFocus(Qt::OtherFocusReason);
        logInfo(QStringLiteral("[ManagerAuthDialog] the code field takes input"));
    });
}

// Keeps the flag, the echo mode and the eye in step. The icon and tooltip show what a click will
// do, not the present state: an obscured password shows the "visibility" icon.
void ManagerAuthDialog::setObscured(bool obscured)
{
    m_obscured = obscured;
    m_password->lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye) {
        m_eye->setIcon(kitIcon(obscured ? KitIcon::visibility : KitIcon::visibilityOff, MaterialColors::grey));
        m_eye->setToolTip(obscured ? QStringLiteral("Нууц үг харах") : QStringLiteral("Нууц үг нуух"));
    }
}

// The checks run from cheap to specific: both texts present, then a matching user, then that
// user's level. Each failure shows its own toast and returns with the typed texts untouched, so
// the user can correct them and try again.
void ManagerAuthDialog::submit()
{
    if (m_closing)
        return;
    // Both texts lose outer spaces, so " 12 " is checked as "12" and a text of spaces alone counts
    // as empty.
    const QString code = m_code->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (code.isEmpty() || password.isEmpty()) {
        DomainToasts::error(emptyFieldsMessage());
        return;
    }
    const std::optional<UserModel> user = AuthService::authenticateUser(m_users, code, password);
    if (!user) {
        DomainToasts::error(mismatchMessage());
        return;
    }
    if (!isManager(*user)) {
        DomainToasts::error(notManagerMessage());
        return;
    }
    closeWith(true);
}

void ManagerAuthDialog::cancel()
{
    if (m_closing)
        return;
    closeWith(false);
}

// The flag is set before the route closes because the widgets live on until the event loop deletes
// them; a second click or Enter in that time finds it set and returns. It is never reset, so a
// frame serves for one answer.
void ManagerAuthDialog::closeWith(bool approved)
{
    m_closing = true;
    closeDialog(this, QVariant(approved));
}

QCoro::Task<bool> showManagerAuthDialog(QString title)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logError(QStringLiteral("[ManagerAuth] no dialog service: the action is not approved"));
        return refused();
    }
    // Stays empty when no user service is registered; the dialog still opens. The list is a
    // snapshot, so users changed while the dialog is open are not seen.
    QList<UserModel> users;
    if (const auto userService = getIt.find<UserService>())
        users = userService->getUsers();
    // Blocking, so that a stray tap outside cannot end the question; the ways out are the buttons,
    // Enter and the close key.
    DialogRoute* route = dialogs->showModal(new ManagerAuthDialog(std::move(users), title), Barrier::blocking,
                                            DialogTransition::quick());
    if (!route)
        return refused();
    return approvedOf(route->result());
}

} // namespace zarv
