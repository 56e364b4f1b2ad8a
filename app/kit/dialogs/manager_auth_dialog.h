#pragma once

#include "foundation/records/system/user_model.h"
#include "kit/dialogs/dialog_frame.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;

namespace zarv {

class QirInputField;

/// The one gate of every manager-only action: asks for a user code and a password and
/// completes with true only when they match a stored POS user of the level "manager" (any
/// case). Completes with false when the dialog was cancelled or closed in any other way,
/// and at once when no dialog can open (no dialog service or window). The caller checks
/// that its own screen is still there before it goes on.
///
///     if (!co_await showManagerAuthDialog())
///         co_return;
QCoro::Task<bool> showManagerAuthDialog(QString title = QString());

/// The frame of showManagerAuthDialog: white, square corners, a third of the window wide in
/// landscape (two thirds otherwise); the title, the code field (person icon, focused when
/// shown; Enter moves to the password), the password field (padlock, obscured, an eye
/// button that shows and hides it; Enter submits), "Батлах" and "Болих". A refusal is an
/// error toast and keeps the dialog open with the typed texts; once the dialog has started
/// to close no button acts again. A tap outside never closes it; Escape cancels.
class ManagerAuthDialog : public DialogFrame {
    Q_OBJECT
public:
    static QString defaultTitle();       ///< "Менежер баталгаажуулалт"
    static QString emptyFieldsMessage(); ///< "Код болон нууц үгээ оруулна уу."
    static QString mismatchMessage();    ///< "Код эсвэл нууц үг буруу байна."
    static QString notManagerMessage();  ///< "Зөвхөн менежер энэ үйлдлийг зөвшөөрнө."

    /// `users` is the list the typed code and password are matched against (taken once,
    /// when the dialog opens); an empty `title` is the default one.
    ManagerAuthDialog(QList<UserModel> users, const QString& title = QString(), QWidget* parent = nullptr);

    QRect placement(const QSize& window) const override;
    bool closeByKey() override;

    /// Checks the typed texts (trimmed) and closes the dialog with true for a manager;
    /// otherwise the refusal's toast. Does nothing once closing.
    void submit();
    /// Closes the dialog with false unless it is already closing.
    void cancel();

    bool isClosing() const { return m_closing; }
    bool isPasswordObscured() const { return m_obscured; }
    QirInputField* codeField() const { return m_code; }
    QirInputField* passwordField() const { return m_password; }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    /// Whether `user` may approve: its level, lower-cased, is "manager" (none counts as "").
    static bool isManager(const UserModel& user);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setObscured(bool obscured);
    void closeWith(bool approved);

    QList<UserModel> m_users;
    QirInputField* m_code = nullptr;
    QirInputField* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_obscured = true;
    bool m_closing = false;
    bool m_focused = false;
};

} // namespace zarv
