#pragma once

#include "foundation/store/value.h"

#include <QList>
#include <QObject>

#include <functional>

namespace zarv {

class QirTemplateController;

/// One event of the sale module's bus: a map with the keys "template" (the addressee:
/// "core", "sale" or "restaurant"), "section", "command", "event", "ret" (the payload, a
/// record carried as it is) and "isMobile", in the order the publisher wrote them.
using QirTemplateEvent = ValueMap;
using QirTemplateEventHandler = std::function<void(const QirTemplateEvent&)>;

/// The sale module's bus as the screens see it: they publish command maps and never learn
/// whether or how a command was handled.
class QirTemplatePlatform {
public:
    virtual ~QirTemplatePlatform() = default;

    /// Queues `event` for the subscriber and returns at once.
    virtual void addEvent(QirTemplateEvent event) = 0;
    /// Makes `handler` the one subscriber. False (and nothing changes) when a subscriber
    /// exists already: the bus admits one for the life of the process.
    virtual bool onEvent(QirTemplateEventHandler handler) = 0;

    /// The process-wide bus (a MethodChannelQirTemplate), made on first use.
    static QirTemplatePlatform& instance();
};

/// The in-process bus: a single-subscription queue of event maps. Every event reaches the
/// subscriber in a later turn of the event loop, in publication order; events published
/// before the subscription are held and delivered after it. A subscriber that throws loses
/// that event only. Talks to no native code, whatever its name says. UI thread only.
class MethodChannelQirTemplate : public QObject, public QirTemplatePlatform {
    Q_OBJECT
public:
    MethodChannelQirTemplate();
    ~MethodChannelQirTemplate() override;

    void addEvent(QirTemplateEvent event) override;
    bool onEvent(QirTemplateEventHandler handler) override;

    bool hasSubscriber() const { return static_cast<bool>(m_handler); }
    /// Events waiting for their turn (or for a subscriber).
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    void scheduleDelivery();
    void deliver();

    QirTemplateEventHandler m_handler;
    QList<QirTemplateEvent> m_pending;
    bool m_deliveryScheduled = false;
};

/// The entry object that the domain services hold to talk to the sale module.
class QirTemplate {
public:
    /// The controllers of the sale module; the bus exists once this returns.
    QirTemplateController& controller() const;
    /// Subscribes `handler` to the bus (see QirTemplatePlatform::onEvent).
    bool onEvent(QirTemplateEventHandler handler) const;
};

} // namespace zarv
