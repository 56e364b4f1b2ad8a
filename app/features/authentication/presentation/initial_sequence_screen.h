#pragma once

#include "features/authentication/domain/environment_switch.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace zarv {

class DevModeSwitcher;
class ProviderScope;
class QirDynamicButton;
class QirInputField;
class TextController;

/// The text holder of the connection key, kept for the life of the process so that a key
/// that the sign-up wizard obtained is already in the field.
TextController& pairingKeyController();

/// How the pairing screen opens the sign-up wizard (the wizard installs it); `key` is the
/// key field's text holder. Without one the button only logs.
using SignUpOpener = std::function<void(QWidget* screen, TextController& key)>;
void setSignUpOpener(SignUpOpener opener);

/// The pairing screen of a terminal that has never been paired (root state unInitialized):
/// the information half (logo, where to get a key, support line, version line with the
/// developer-mode switcher) on desktop and tablet, and the form half (log upload button, the
/// key field, "Холболт", "БҮРТГҮҮЛЭХ"). Enter or the connect button starts one pairing run
/// (InitialSequenceState); a blank key only outlines the field in red and re-checks it on
/// every change. While master data download, only the download indicator shows. A long
/// press on the logo in developer mode opens the environment chooser.
class InitialSequence : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// The run's steps; InitialSequenceState::stepsOf(scope) when empty.
        std::optional<PairingSteps> steps{};
        /// The environment switch's steps; the root shell's loadState when empty.
        std::optional<EnvironmentSwitchSteps> environmentSteps{};
    };

    explicit InitialSequence(ProviderScope& scope, Options options, QWidget* parent = nullptr);
    explicit InitialSequence(ProviderScope& scope, QWidget* parent = nullptr);
    ~InitialSequence() override;

    /// The registration of the screen with the root shell (unInitialized) and the router
    /// ("initial_sequence").
    static void registerScreens();

    /// Starts a pairing run unless one is under way (what Enter and the button do).
    void runInitialSequence();

    InitialSequenceState& pairing() const { return *m_pairing; }
    QirInputField* keyField() const { return m_keyField; }
    QirDynamicButton* connectButton() const { return m_connect; }
    QirDynamicButton* signUpButton() const { return m_signUp; }
    QToolButton* logButton() const { return m_logButton; }
    QWidget* logo() const { return m_logo; }
    DevModeSwitcher* versionSwitcher() const { return m_versionSwitcher; }
    QWidget* infoHalf() const { return m_infoHalf; }
    /// The page shown: the form, the download indicator or the empty page.
    QWidget* currentPage() const;
    QWidget* formPage() const { return m_formPage; }
    QWidget* syncPage() const { return m_syncPage; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildInfoHalf();
    QWidget* buildFormHalf();
    void render(const InitialSequenceStatus& status);
    void placeHalves();
    void openEnvironmentChooser();
    void uploadLog();
    void openSignUp();

    ProviderScope& m_scope;
    Options m_options;
    std::shared_ptr<InitialSequenceState> m_pairing;
    bool m_validateAlways = false;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_syncPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_infoHalf = nullptr;
    QWidget* m_logo = nullptr;
    QWidget* m_mobileLogo = nullptr;
    DevModeSwitcher* m_versionSwitcher = nullptr;
    QLabel* m_mobileVersion = nullptr;
    QToolButton* m_logButton = nullptr;
    QirInputField* m_keyField = nullptr;
    QirDynamicButton* m_connect = nullptr;
    QirDynamicButton* m_signUp = nullptr;
    Subscription m_subscription; // last: stops listening before the widgets go
};

/// "Хувилбар <version>.<build>" from the application version ("2.3.1+45" → "Хувилбар
/// 2.3.1.45"); empty while the version is unknown.
QString versionLine();

} // namespace zarv
