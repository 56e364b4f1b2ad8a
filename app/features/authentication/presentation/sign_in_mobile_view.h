#pragma once

#include "features/authentication/domain/sign_in_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zarv {

class DevModeSwitcher;
class MobileDefaultInputField;
class TextController;

/// The mobile sign-in view (the "MOBILE" setting), centred and scrollable on a dark page:
/// the green logo with the title "POS", the labelled code field (action "next") and
/// password field (action "done", with its eye button), and the version line. Each field
/// refuses an empty value or a single blank with "Энэ талбарыг бөглөнө үү !". The "done"
/// action of the password field, or Enter in either field, starts the sign-in unless a run
/// is under way.
class SignInMobileView : public QWidget {
    Q_OBJECT
public:
    /// `code` and `password` are the screen's text holders; `onLogin` starts a run.
    SignInMobileView(TextController& code, TextController& password, std::function<void()> onLogin,
                     QWidget* parent = nullptr);
    ~SignInMobileView() override;

    void render(const SignInStatus& status);
    /// Runs both fields' checks; true when both pass.
    bool validateForm();

    MobileDefaultInputField* codeField() const { return m_codeField; }
    MobileDefaultInputField* passwordField() const { return m_passwordField; }
    QToolButton* eyeButton() const { return m_eye; }
    QWidget* logo() const { return m_logo; }
    QLabel* title() const { return m_title; }
    bool passwordObscured() const { return m_obscured; }

Q_SIGNALS:
    /// The logo was held down for a long press.
    void logoLongPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void togglePassword();
    void submit();

    std::function<void()> m_onLogin;
    bool m_loading = false;
    bool m_validateAlways = false;
    bool m_obscured = true;
    QWidget* m_block = nullptr;
    QWidget* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_topGap = nullptr;
    MobileDefaultInputField* m_codeField = nullptr;
    MobileDefaultInputField* m_passwordField = nullptr;
    QToolButton* m_eye = nullptr;
};

} // namespace zarv
