#pragma once

#include "backend/network/http_exchange.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace zarv {

/// What became of a request whose answer decides a payment. A payment client reports it
/// beside its own failure text, so that its caller can tell a refusal ("declined") from an
/// answer that never came ("no answer": the card may have been charged all the same).
enum class Delivery {
    /// The peer answered and the answer was read: an approval, a refusal or an HTTP error.
    answered,
    /// The request never reached the peer: the connection was refused, or the request was
    /// refused here before anything was sent.
    notSent,
    /// The request went out and no usable answer came back: a time-out, a connection reset
    /// after the request was written, or a reply that could not be read. The peer may have
    /// carried the request out.
    outcomeUnknown,
};

/// "answered", "notSent", "outcomeUnknown".
QString toString(Delivery delivery);

/// The delivery of an exchange that ended without a reply: notSent when the connection was
/// refused (nothing reached the peer), outcomeUnknown for any other failure.
Delivery failedExchangeDelivery(const HttpExchange& exchange);

/// True when the exchange ended without a reply because the peer could not be reached at
/// all (the program is not running, the port is closed).
bool connectionRefused(const HttpExchange& exchange);

/// "http://127.0.0.1:<port><path>": a program on this machine, reached on the loopback
/// address only, never through a name that could resolve elsewhere. `pathAndQuery` starts
/// with "/" and is taken as already encoded.
QUrl loopbackUrl(quint16 port, const QString& pathAndQuery);

/// The network client of the payment connectors. Made on first use and owned by the
/// application object; UI thread only.
QNetworkAccessManager& connectorNetwork();

} // namespace zarv
