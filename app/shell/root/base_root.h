#pragma once

#include "backend/state/base_root_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zarv {

class ProviderScope;
class QirShortcutManager;

/// The root shell, the first route of the root navigator: shows the root screen of the
/// current root state (pairing, sign-in, home, or the wait screen) and installs the
/// application-wide key map (arrows, Escape → close, Control+C/V/A/S, Tab, F1 … F11,
/// F12 → receipt). After its first frame it starts the template and app services with the
/// update check, and BaseRootNotifier::load.
class BaseRoot : public QWidget {
    Q_OBJECT
public:
    explicit BaseRoot(ProviderScope& scope, QWidget* parent = nullptr);
    ~BaseRoot() override;

    /// Whether the state's screen is installed (ScreenRegistry): a state without one shows a
    /// plain "not part of this build" screen; loading always shows the wait screen.
    static bool hasScreen(BaseRootStateEnums state);
    /// Installs the root shell as the page of the base route ("/").
    static void registerShellRoute();
    /// "InitialSequence", "SignInScreen", "HomeInitiator", "Loading".
    static QString screenNameOf(BaseRootStateEnums state);

    /// Whether the first frame starts initializeAppWithContext and load (on by default;
    /// tests of the view alone switch it off before showing it).
    void setStartsAfterFirstFrame(bool starts) { m_startsAfterFirstFrame = starts; }

    /// The root screen on show and the state it was built for.
    QWidget* currentScreen() const { return m_screen; }
    std::optional<BaseRootStateEnums> shownState() const { return m_shownState; }
    QirShortcutManager* shortcutManager() const { return m_shortcuts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const BaseRootState& state);
    void afterFirstFrame();
    QWidget* buildScreen(BaseRootStateEnums state);

    ProviderScope& m_scope;
    BaseRootNotifier& m_notifier;
    QirShortcutManager* m_shortcuts;
    QVBoxLayout* m_layout;
    QWidget* m_screen = nullptr;
    std::optional<BaseRootStateEnums> m_shownState;
    bool m_startsAfterFirstFrame = true;
    bool m_firstFrameSeen = false;
    Subscription m_subscription;
};

/// The wait screen: a centred QirLoading of 56 × 56 with a margin of 20 and the caption
/// "Түр хүлээнэ үү...".
QWidget* createRootWaitScreen(QWidget* parent = nullptr);

} // namespace zarv
