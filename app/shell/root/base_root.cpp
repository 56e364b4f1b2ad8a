/*
 * Builds the root widget of the window and swaps the screen inside it whenever the root state
 * changes. The constructor subscribes render to the notifier, and render asks buildScreen for the
 * wait screen, a registered screen or a placeholder, then puts it into the one layout in place of
 * the old screen. Separately, the first show event queues the start of the services and of the
 * notifier's load, whose state changes come back through the same subscription. Screens have to be
 * in ScreenRegistry before their state is rendered, or the placeholder is shown.
 */
#include "shell/root/base_root.h"

#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/controls/qir_loading.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "shell/entry/app_initialization.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

BaseRoot::BaseRoot(ProviderScope& scope, QWidget* parent)
    : QWidget(parent),
      m_scope(scope),
      m_notifier(scope.read(baseRootNotifierProvider)),
      m_shortcuts(new QirShortcutManager(defaultShortcutBindings(), this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("base_root"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_shortcuts->install();
    // Subscribing comes last because the first call to render may come from inside listen, and
    // render needs m_layout. m_subscription is also the last field declared, so it is destroyed
    // before the fields that render uses.
    m_subscription = m_notifier.listen([this](const BaseRootState& s) { render(s); }, Fire::nowAndOnChange);
}

BaseRoot::~BaseRoot() = default;

bool BaseRoot::hasScreen(BaseRootStateEnums state)
{
    // The registry is not asked about loading, because buildScreen makes that screen itself.
    if (state == BaseRootStateEnums::loading)
        return true;
    return ScreenRegistry::rootScreen(state) != nullptr;
}

void BaseRoot::registerShellRoute()
{
    ScreenRegistry::registerRouteScreen(ZarvRoutes::base, [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
        return new BaseRoot(scope, parent);
    });
}

QString BaseRoot::screenNameOf(BaseRootStateEnums state)
{
    switch (state) {
    case BaseRootStateEnums::unInitialized: return QStringLiteral("InitialSequence");
    case BaseRootStateEnums::initialized: return QStringLiteral("SignInScreen");
    case BaseRootStateEnums::authenticated: return QStringLiteral("HomeInitiator");
    case BaseRootStateEnums::loading: return QStringLiteral("Loading");
    }
    return QString();
}

QWidget* BaseRoot::buildScreen(BaseRootStateEnums state)
{
    if (state == BaseRootStateEnums::loading)
        return createRootWaitScreen(this);
    // A null pointer means that no factory is registered for the state, which leads to the
    // placeholder below.
    if (const ScreenRegistry::RootScreenFactory* factory = ScreenRegistry::rootScreen(state))
        return (*factory)(m_scope, this);
    return new UnbuiltScreen(screenNameOf(state), this);
}

void BaseRoot::render(const BaseRootState& state)
{
    // A screen is built anew only when the root state changes to its state.
    if (m_shownState == state.state)
        return;
    // Recorded before the screen is built, so a further notification of the same state during the
    // build returns at once instead of building a second screen.
    m_shownState = state.state;
    QWidget* next = buildScreen(state.state);
    // Only a screen without a name gets the general one; the wait screen, for example, keeps
    // "root_wait_screen".
    next->setObjectName(next->objectName().isEmpty() ? QStringLiteral("root_screen") : next->objectName());
    QWidget* previous = m_screen;
    m_screen = next;
    m_layout->addWidget(next);
    next->show();
    if (previous) {
        // The focus the old screen holds goes to the new one; hiding the old screen would
        // hand it to the new screen's first view with a Tab's reason (its keyboard focus ring).
        if (QWidget* focused = QApplication::focusWidget(); focused && (focused == previous || previous->isAncestorOf(focused)))
            (next->focusWidget() ? next->focusWidget() : next)->setFocus(Qt::OtherFocusReason);
        // The old screen is deleted from the event loop rather than here, since the state change
        // may have been set off by its own code, which must be able to return first. Until then it
        // is hidden and out of the layout.
        m_layout->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    const bool unbuilt = qobject_cast<UnbuiltScreen*>(next) != nullptr;
    logInfo(QStringLiteral("[BaseRoot] showing ") + screenNameOf(state.state)
            + (unbuilt ? QStringLiteral(" (not part of this build)") : QString()));
}

void BaseRoot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but the start belongs to the first
    // one only. The flag is set even when the start is switched off, so switching it on after the
    // first show has no effect.
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    if (!m_startsAfterFirstFrame)
        return;
    // After the first frame has been painted.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

// Reached at most once, from the zero timer set in showEvent. This widget is the timer's context,
// so the call is dropped if the shell is destroyed before then.
void BaseRoot::afterFirstFrame()
{
    // Both start at once; neither waits for the other.
    startDetached(appInitialization().initializeAppWithContext(this),
                  QStringLiteral("[BaseRoot] service start after the first frame"));
    startDetached(m_notifier.load(), QStringLiteral("[BaseRoot] load"));
}

QWidget* createRootWaitScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("root_wait_screen"));
    auto* layout = new QVBoxLayout(screen);
    auto* loading = new QirLoading(QirLoadingSettings{.height = 56, .width = 56, .margin = QMargins(20, 20, 20, 20),
                                                      .colour = std::nullopt, .caption = QStringLiteral("Түр хүлээнэ үү...")},
                                   screen);
    // Equal stretches above and below keep the indicator in the middle at any height.
    layout->addStretch();
    layout->addWidget(loading, 0, Qt::AlignCenter);
    layout->addStretch();
    return screen;
}

} // namespace zarv
