/*
 * Sorts a payment exchange that ended without a reply into not sent or outcome unknown, and
 * supplies the loopback address and the one network client.
 */
#include "backend/network/connector_exchange.h"

#include <QCoreApplication>
#include <QPointer>

namespace zarv {

QString toString(Delivery delivery)
{
    switch (delivery) {
    case Delivery::answered: return QStringLiteral("answered");
    case Delivery::notSent: return QStringLiteral("notSent");
    case Delivery::outcomeUnknown: return QStringLiteral("outcomeUnknown");
    }
    return QString();
}

bool connectionRefused(const HttpExchange& exchange)
{
    // Only these two errors prove that nothing reached the peer; a "RemoteHostClosedError", for
    // one, stays outcomeUnknown.
    return !exchange.isResponse() && !exchange.timedOut
        && (exchange.errorType == QLatin1String("ConnectionRefusedError")
            || exchange.errorType == QLatin1String("HostNotFoundError"));
}

Delivery failedExchangeDelivery(const HttpExchange& exchange)
{
    return connectionRefused(exchange) ? Delivery::notSent : Delivery::outcomeUnknown;
}

QUrl loopbackUrl(quint16 port, const QString& pathAndQuery)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + pathAndQuery, QUrl::StrictMode);
}

QNetworkAccessManager& connectorNetwork()
{
    static QPointer<QNetworkAccessManager> client;
    // The QPointer turns null when the application object deletes the client, so no later call
    // uses a dangling pointer.
    if (!client)
        client = new QNetworkAccessManager(QCoreApplication::instance());
    return *client;
}

} // namespace zarv
