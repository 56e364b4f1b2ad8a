#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarv {

/// The outcome of one HTTP exchange: a reply of any status, or a transport failure.
struct HttpExchange {
    /// The HTTP status; absent when no reply was read (time-out, refused, dropped).
    std::optional<int> status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The exchange was cut off by its time-out.
    bool timedOut = false;
    /// For a transport failure: what went wrong, and the kind of error
    /// ("TimeoutError", "ConnectionRefusedError", …).
    QString errorText;
    QString errorType;

    bool isResponse() const { return status.has_value(); }
    /// The reply headers as "{name: value, …}", for log lines.
    QString headersText() const;
};

/// The text of a transport failure by time-out; the cashier sees it.
QString timeoutErrorText();

/// The outcome of the finished `reply`: its status, body and headers, or the transport
/// failure (`timedOut`: the caller aborted it for its time-out). A status whose body broke
/// off counts as a transport failure.
HttpExchange readExchange(QNetworkReply& reply, bool timedOut);

/// Sets what every request to the back-office carries: redirects are never followed, so a
/// 3xx reaches the caller as its own status and no header or body (credentials included)
/// is sent on to the address a reply names.
void applyRequestPolicy(QNetworkRequest& request);

/// Sends one request and waits for the whole reply. `timeout` bounds the whole exchange,
/// from the connection to the last byte of the body, on the process clock: a server that
/// keeps sending bytes slowly is cut off all the same. `body` is sent when given (also
/// with GET or DELETE, if a caller asks for that). The request policy applies. Never throws.
QCoro::Task<HttpExchange> sendExchange(QNetworkAccessManager& client, QByteArray verb, QNetworkRequest request,
                                       std::optional<QByteArray> body, std::chrono::milliseconds timeout);

} // namespace zarv
