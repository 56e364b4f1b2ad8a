/*
 * Turns left-button releases on the widget into counted taps. A release starts a coroutine that
 * nobody waits for; it waits for the counter, shows the message the counter returned, if there is
 * one, and then emits tapHandled.
 */
#include "features/authentication/presentation/dev_mode_switcher.h"

#include "features/authentication/domain/initial_sequence_state.h"
#include "utilities/automation_helper.h"

#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

namespace {

QCoro::Task<> countTap(QPointer<DevModeSwitcher> switcher, DevModeTaps* taps)
{
    auto tapping = taps->tap();
    const std::optional<QString> message = co_await tapping;
    // The widget can be destroyed while the count is awaited, so the pointer is tested before the
    // toast and the signal.
    if (!switcher)
        co_return;
    if (message)
        showPairingInfo(*message);
    Q_EMIT switcher->tapHandled();
}

} // namespace

DevModeSwitcher::DevModeSwitcher(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    AutomationHelper::withAutomationId(this, AutomationHelper::generateAutomationId(QStringLiteral("mode"), QStringLiteral("text"),
                                                                                   QStringLiteral("dev_mode_switcher")));
}

void DevModeSwitcher::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // dragging off before letting go counts no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void DevModeSwitcher::tap()
{
    countTap(QPointer<DevModeSwitcher>(this), &m_taps);
}

} // namespace zarv
