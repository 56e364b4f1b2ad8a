#include "backend/network/http_exchange.h"

#include "utilities/clock.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zarv {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const QMetaEnum names = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* name = names.valueToKey(error);
    return name ? QString::fromLatin1(name) : QStringLiteral("NetworkError(%1)").arg(int(error));
}

/// A request body that can be read only once. Qt sends a request a second time by itself
/// when the connection closes before the reply, provided it can rewind the body; this body
/// cannot be rewound, so a POST is never repeated behind the caller's back: the exchange
/// fails instead (ContentReSendError) and the caller decides.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 count = std::min(max, qint64(m_data.size()) - m_read);
        if (count <= 0)
            return -1;
        std::memcpy(out, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

QNetworkReply* startSending(QNetworkAccessManager& client, const QByteArray& verb, QNetworkRequest request,
                            const std::optional<QByteArray>& body)
{
    if (!body)
        return client.sendCustomRequest(request, verb);
    // Sent as it is read, without a copy that Qt could rewind: hence the length up front.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body->size()));
    auto* device = new OneShotBody(*body);
    QNetworkReply* reply = client.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

} // namespace

HttpExchange readExchange(QNetworkReply& reply, ExchangeCut cut)
{
    HttpExchange out;
    const bool timedOut = cut == ExchangeCut::timedOut;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status with a network-layer error means the body broke off: no usable reply.
    const QNetworkReply::NetworkError error = reply.error();
    const bool brokeOff = error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    if (cut == ExchangeCut::none && status.isValid() && !brokeOff) {
        out.status = status.toInt();
        out.body = reply.readAll();
        out.headers = reply.rawHeaderPairs();
        return out;
    }
    out.timedOut = timedOut;
    out.tooLarge = cut == ExchangeCut::tooLarge;
    if (timedOut) {
        out.errorText = timeoutErrorText();
        out.errorType = QStringLiteral("TimeoutError");
    } else if (out.tooLarge) {
        out.errorText = replyTooLargeText();
        out.errorType = QStringLiteral("ReplyTooLargeError");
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

void applyRequestPolicy(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

QString connectionFailedText()
{
    return QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Дахин оролдоно уу.");
}

QString HttpExchange::shownErrorText() const
{
    return timedOut || tooLarge ? errorText : connectionFailedText();
}

QString timeoutErrorText()
{
    return QStringLiteral("Сервер хариу өгсөнгүй");
}

QString replyTooLargeText()
{
    return QStringLiteral("Серверийн хариу хэт том тул хүлээн авсангүй");
}

std::shared_ptr<bool> abortWhenLargerThan(QNetworkReply& reply, qint64 maxBytes)
{
    auto exceeded = std::make_shared<bool>(false);
    // Aborted at once, inside the report: what the network thread already queued for the
    // reply is dropped with it instead of being read first.
    auto refuse = [exceeded, raw = &reply] {
        if (*exceeded)
            return;
        *exceeded = true;
        raw->abort();
    };
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [raw = &reply, maxBytes, refuse] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            refuse();
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &reply, [maxBytes, refuse](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            refuse();
    });
    return exceeded;
}

void abortOutstanding(QNetworkAccessManager& client)
{
    for (QNetworkReply* reply : client.findChildren<QNetworkReply*>())
        reply->abort();
}

QCoro::Task<HttpExchange> sendExchange(QNetworkAccessManager& client, QByteArray verb, QNetworkRequest request,
                                       std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                                       std::optional<qint64> maxBodyBytes)
{
    // The client's own transfer time-out restarts on every byte; the clock timer below
    // bounds the whole exchange instead.
    request.setTransferTimeout(0);
    applyRequestPolicy(request);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startSending(client, verb, request, body));

    auto timedOut = std::make_shared<bool>(false);
    ClockTimer* deadline = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, reply.get());
    QObject::connect(deadline, &ClockTimer::timeout, reply.get(), [timedOut, raw = reply.get()] {
        *timedOut = true;
        raw->abort();
    });
    deadline->start(timeout);
    const std::shared_ptr<bool> tooLarge =
        maxBodyBytes ? abortWhenLargerThan(*reply, *maxBodyBytes) : std::make_shared<bool>(false);

    QNetworkReply* waiting = reply.get();
    if (!waiting->isFinished())
        co_await waiting;
    deadline->stop();

    const ExchangeCut cut = *timedOut ? ExchangeCut::timedOut : *tooLarge ? ExchangeCut::tooLarge : ExchangeCut::none;
    HttpExchange out = readExchange(*reply, cut);
    co_return out;
}

} // namespace zarv
