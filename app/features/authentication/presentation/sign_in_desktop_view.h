#pragma once

#include "features/authentication/domain/sign_in_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace zarv {

class DevModeSwitcher;
class PromotionCarousel;
class QirDynamicButton;
class QirInputField;
class TextController;

/// The desktop sign-in view: on the left (three fifths) the promotion carousel with the
/// version line under it; on the right (two fifths, light grey) the logo and the form: the
/// user-code field, the password field with its eye button, and "НЭВТРЭХ". Both fields take
/// only digits with at most one decimal point (an edit that breaks the rule empties the
/// field) and refuse a blank value with a red outline. Enter or the keypad's Enter in any
/// part of the view starts the sign-in unless a run is under way; the key is taken in both
/// cases. In the mobile screen class only the coming-soon panel shows.
class SignInDesktopView : public QWidget {
    Q_OBJECT
public:
    /// `code` and `password` are the screen's text holders; `onLogin` starts a run.
    SignInDesktopView(TextController& code, TextController& password, std::function<void()> onLogin,
                      QWidget* parent = nullptr);
    ~SignInDesktopView() override;

    /// Rebuilds from the screen state: the login button's loading state, the re-checking
    /// fields, the promotion pane.
    void render(const SignInStatus& status);

    /// Runs the checks of both fields; true when both pass.
    bool validateForm();

    QirInputField* codeField() const { return m_codeField; }
    QirInputField* passwordField() const { return m_passwordField; }
    QirDynamicButton* loginButton() const { return m_login; }
    QToolButton* eyeButton() const { return m_eye; }
    QWidget* logo() const { return m_logo; }
    PromotionCarousel* carousel() const { return m_carousel; }
    /// The promotion pane's loading indicator (shown while the images are pending).
    QWidget* promotionLoading() const { return m_promotionLoading; }
    DevModeSwitcher* versionSwitcher() const { return m_versionSwitcher; }
    /// The page on show: the form or the coming-soon panel.
    QWidget* currentPage() const;
    QWidget* formPage() const { return m_formPage; }
    QWidget* comingSoonPage() const { return m_comingSoonPage; }
    bool passwordObscured() const { return m_obscured; }

Q_SIGNALS:
    /// The logo was held down for a long press.
    void logoLongPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPromotionPane();
    QWidget* buildFormPane();
    QWidget* buildComingSoon();
    void togglePassword();
    void placePages();
    void focusCodeField();
    /// Takes Enter; true when `event` was one.
    bool handleEnter(QKeyEvent* event);

    TextController& m_codeText;
    TextController& m_passwordText;
    std::function<void()> m_onLogin;
    bool m_loading = false;
    bool m_validateAlways = false;
    bool m_obscured = true;
    std::optional<QStringList> m_shownImages;
    bool m_imagesShown = false;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_comingSoonPage = nullptr;
    QWidget* m_formPane = nullptr;
    QWidget* m_formColumn = nullptr;
    QStackedLayout* m_promotionStack = nullptr;
    QWidget* m_promotionLoading = nullptr;
    PromotionCarousel* m_carousel = nullptr;
    DevModeSwitcher* m_versionSwitcher = nullptr;
    QWidget* m_logo = nullptr;
    QirInputField* m_codeField = nullptr;
    QirInputField* m_passwordField = nullptr;
    QToolButton* m_eye = nullptr;
    QirDynamicButton* m_login = nullptr;
};

/// The allow filter of the desktop sign-in fields: `after` when it is digits with at most
/// one decimal point, else the empty text.
QString signInDigitsOnly(const QString& before, const QString& after);

} // namespace zarv
