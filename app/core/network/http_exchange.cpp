/*
 * Runs one HTTP request and reduces its end to either a reply with a status or a transport
 * failure. sendExchange starts the request, arms a deadline that aborts it, waits for the end and
 * hands the reply to readExchange with a flag telling whether the deadline fired. That flag is
 * needed because an abort alone doesn't say who caused it.
 */
#include "core/network/http_exchange.h"

#include "core/utilities/clock.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>

#include <memory>

namespace zarv {

namespace {

// Deletion goes through the event loop because the coroutine may resume from inside the reply's
// own finished() signal, where deleting it directly would pull the object from under its caller.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const QMetaEnum names = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* name = names.valueToKey(error);
    return name ? QString::fromLatin1(name) : QStringLiteral("NetworkError(%1)").arg(int(error));
}

QNetworkReply* startSending(QNetworkAccessManager& client, const QByteArray& verb, const QNetworkRequest& request,
                            const std::optional<QByteArray>& body)
{
    if (body)
        return client.sendCustomRequest(request, verb, *body);
    return client.sendCustomRequest(request, verb);
}

} // namespace

HttpExchange readExchange(QNetworkReply& reply, bool timedOut)
{
    HttpExchange out;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status with a network-layer error means the body broke off: no usable reply.
    const QNetworkReply::NetworkError error = reply.error();
    // Qt numbers network-layer errors below the proxy errors, and HTTP status errors above them. A
    // 200 whose connection closed early (RemoteHostClosedError, 2) counts as broken off, while a
    // 404 (ContentNotFoundError, 203) stays a reply with its body.
    const bool brokeOff = error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    // The time-out is tested too, since the status may have arrived before the deadline cut off
    // the body.
    if (!timedOut && status.isValid() && !brokeOff) {
        out.status = status.toInt();
        out.body = reply.readAll();
        out.headers = reply.rawHeaderPairs();
        return out;
    }
    out.timedOut = timedOut;
    if (timedOut) {
        out.errorText = timeoutErrorText();
        out.errorType = QStringLiteral("TimeoutError");
    } else {
        out.errorText = reply.errorString();
        out.errorType = networkErrorName(reply.error());
    }
    return out;
}

QString HttpExchange::headersText() const
{
    QStringList parts;
    for (const auto& [name, value] : headers)
        parts << QString::fromLatin1(name.toLower()) + QStringLiteral(": ") + QString::fromUtf8(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString timeoutErrorText()
{
    return QStringLiteral("Сервер хариу өгсөнгүй");
}

QCoro::Task<HttpExchange> sendExchange(QNetworkAccessManager& client, QByteArray verb, QNetworkRequest request,
                                       std::optional<QByteArray> body, std::chrono::milliseconds timeout)
{
    // The client's own transfer time-out restarts on every byte; the clock timer below
    // bounds the whole exchange instead.
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startSending(client, verb, request, body));

    auto timedOut = std::make_shared<bool>(false);
    ClockTimer* deadline = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, reply.get());
    QObject::connect(deadline, &ClockTimer::timeout, reply.get(), [timedOut, raw = reply.get()] {
        *timedOut = true;
        // The flag must be set before this call: abort() emits finished() synchronously, so the
        // waiting coroutine can resume and read the flag before abort() returns.
        raw->abort();
    });
    deadline->start(timeout);

    QNetworkReply* waiting = reply.get();
    if (!waiting->isFinished())
        co_await waiting;
    // The timer belongs to the reply, which lives on until its deferred deletion, so it is stopped
    // here rather than left to fire on a finished exchange.
    deadline->stop();

    HttpExchange out = readExchange(*reply, *timedOut);
    co_return out;
}

} // namespace zarv
