/*
 * Chooses and holds the shell of the signed-in home. The constructor reads the POS information
 * before it calls rebuild(), which turns that and the mobile setting into one shell in the layout;
 * the first show event then queues the opening steps.
 */
#include "features/home/presentation/home_initiator.h"

#include "backend/domain/pos_service.h"
#include "backend/state/settings_notifier.h"
#include "features/home/domain/home_opening.h"
#include "features/home/presentation/desktop_screen_handler.h"
#include "features/home/presentation/mobile_screen_handler.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/screen_registry.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

HomeInitiator::HomeInitiator(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("home_initiator"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Without a PosService m_info stays empty and the shell gets no activity.
    if (const auto pos = getIt.find<PosService>())
        m_info = pos->posInfo();
    rebuild();
}

void HomeInitiator::registerScreens()
{
    ScreenRegistry::registerRootScreen(BaseRootStateEnums::authenticated,
                             [](ProviderScope& scope, QWidget* parent) -> QWidget* { return new HomeInitiator(scope, parent); });
}

void HomeInitiator::rebuild()
{
    std::optional<QString> activity;
    // An empty activity text is handed on as absent, so the shells need not tell the two apart.
    if (m_info && !m_info->posActivity.isEmpty())
        activity = m_info->posActivity;
    const bool useMobile = m_scope.read(settingsNotifierProvider).state().mobile;
    if (m_shell) {
        const bool shownIsMobile = qobject_cast<MobileScreenHandler*>(m_shell) != nullptr;
        // A shell of the right kind is kept with its pages and inputs; only a change between
        // mobile and desktop replaces it.
        if (shownIsMobile == useMobile)
            return;
        delete m_shell;
    }
    if (useMobile)
        m_shell = new MobileScreenHandler(m_scope, activity, this);
    else
        m_shell = new DesktopScreenHandler(m_scope, activity, this);
    m_layout->addWidget(m_shell);
}

void HomeInitiator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before queuing, so later show events do not run the opening again.
    m_opened = true;
    QPointer<HomeInitiator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                HomeOpening::run(HomeOpening::fromServiceLocator());
        },
        Qt::QueuedConnection);
}

} // namespace zarv
