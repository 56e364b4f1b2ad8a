/*
 * Carries events from publishers to a single subscriber through the Qt event loop. addEvent() and
 * onEvent() both end in scheduleDelivery(), so delivery starts whichever of them comes first.
 * deliver() then hands over the queued batch, and nothing arrives unless an event loop is running.
 */
#include "features/sale/domain/method_channel_qir_template.h"

#include "features/sale/domain/qir_template_controller.h"
#include "foundation/log/log_service.h"

#include <QMetaObject>

#include <exception>

namespace zarv {

QirTemplatePlatform& QirTemplatePlatform::instance()
{
    // Lives until the process ends, like the controllers that publish on it.
    static MethodChannelQirTemplate* const bus = new MethodChannelQirTemplate();
    return *bus;
}

MethodChannelQirTemplate::MethodChannelQirTemplate() = default;
MethodChannelQirTemplate::~MethodChannelQirTemplate() = default;

void MethodChannelQirTemplate::addEvent(QirTemplateEvent event)
{
    m_pending.append(std::move(event));
    scheduleDelivery();
}

bool MethodChannelQirTemplate::onEvent(QirTemplateEventHandler handler)
{
    // An empty function is refused too, because an empty m_handler is what marks the bus as having
    // no subscriber.
    if (m_handler || !handler) {
        logError(QStringLiteral("[MethodChannelQirTemplate] the bus already has its subscriber"));
        return false;
    }
    m_handler = std::move(handler);
    scheduleDelivery();
    return true;
}

void MethodChannelQirTemplate::scheduleDelivery()
{
    // One queued call serves a whole burst: three events added in the same turn lead to one
    // deliver().
    if (!m_handler || m_deliveryScheduled || m_pending.isEmpty())
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &MethodChannelQirTemplate::deliver, Qt::QueuedConnection);
}

void MethodChannelQirTemplate::deliver()
{
    // Cleared before the handler runs, so that an event it publishes can schedule the next turn.
    m_deliveryScheduled = false;
    // Events published while these are handled wait for the next turn.
    QList<QirTemplateEvent> batch;
    batch.swap(m_pending);
    for (const QirTemplateEvent& event : std::as_const(batch)) {
        // Caught per event, so that one failure does not drop the rest of the batch.
        try {
            m_handler(event);
        } catch (const std::exception& e) {
            logError(QStringLiteral("[MethodChannelQirTemplate] subscriber failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logError(QStringLiteral("[MethodChannelQirTemplate] subscriber failed"));
        }
    }
    scheduleDelivery();
}

QirTemplateController& QirTemplate::controller() const
{
    // Called only for its effect of creating the bus before the controllers are reached.
    QirTemplatePlatform::instance();
    return QirTemplateController::instance();
}

bool QirTemplate::onEvent(QirTemplateEventHandler handler) const
{
    return QirTemplatePlatform::instance().onEvent(std::move(handler));
}

} // namespace zarv
