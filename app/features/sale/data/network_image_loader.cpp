/*
 * Fetches pictures over http or https into an image cache and announces each result with
 * finished(). request() starts work only for an address that is neither cached, loading nor
 * failed, and marks it in m_loading. The coroutine fetchPicture() then follows redirects, checks
 * size and decodes. Its outcome ends up in the cache or, through fail(), in m_failed, which
 * status() reads back. All of this state is keyed by the address text as requested, even when a
 * redirect led elsewhere.
 */
#include "features/sale/data/network_image_loader.h"

#include "backend/network/http_exchange.h"
#include "backend/network/image_cache.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcorotask.h>

namespace zarv {

using namespace std::chrono_literals;

namespace {

bool isRedirect(int status)
{
    // Other 3xx answers, such as 304, are not followed and end as a failed status in
    // fetchPicture().
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray headerOf(const HttpExchange& exchange, const QByteArray& name)
{
    // Header names are compared without regard to case; the first match wins and a missing header
    // gives an empty array.
    for (const auto& header : exchange.headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return QByteArray();
}

/// The address without its query, for log lines: a picture address may carry a token.
QString loggableAddress(const QUrl& address)
{
    return address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// An empty `image` means failure, with the reason for the log in `why`; on success `why` is empty.
struct FetchOutcome {
    std::optional<QImage> image;
    QString why;
};

QCoro::Task<FetchOutcome> fetchPicture(QNetworkAccessManager& client, QUrl address)
{
    // Taken from the first address and kept for the whole chain, so a redirect from https to http
    // is refused, and so is one from http to https.
    const QString scheme = address.scheme().toLower();
    // The first request is hop 0, so a limit of 2 would allow three requests; a redirect in answer
    // to the third ends the loop as too many.
    for (int hop = 0; hop <= NetworkImageLoader::kMaxRedirects; ++hop) {
        QNetworkRequest request(address);
        const HttpExchange answer = co_await sendExchange(client, QByteArrayLiteral("GET"), request, std::nullopt, 30s,
                                                          NetworkImageLoader::kMaxImageBytes);
        if (answer.tooLarge)
            co_return FetchOutcome{std::nullopt, QStringLiteral("larger than the picture limit")};
        if (!answer.status)
            co_return FetchOutcome{std::nullopt, answer.errorText};
        if (isRedirect(*answer.status)) {
            // Location may be relative, so it is resolved against the current address: "c.png"
            // received for /a/b.png becomes /a/c.png.
            const QUrl next = address.resolved(QUrl(QString::fromUtf8(headerOf(answer, QByteArrayLiteral("Location")))));
            if (!NetworkImageLoader::isFetchable(next) || next.scheme().toLower() != scheme)
                co_return FetchOutcome{std::nullopt, QStringLiteral("redirected to another scheme")};
            address = next;
            continue;
        }
        if (*answer.status != 200)
            co_return FetchOutcome{std::nullopt, QStringLiteral("status %1").arg(*answer.status)};
        QByteArray body = answer.body;
        QBuffer device(&body);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        // The dimensions are read ahead of the full decode, so an oversized picture is refused
        // before memory is spent on its pixels. A side exactly at kMaxImageSide passes; a format
        // that cannot report its size does not.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > NetworkImageLoader::kMaxImageSide
            || size.height() > NetworkImageLoader::kMaxImageSide)
            co_return FetchOutcome{std::nullopt, QStringLiteral("not a picture of an accepted size")};
        QImage image = reader.read();
        if (image.isNull())
            co_return FetchOutcome{std::nullopt, QStringLiteral("not a picture")};
        image.setDevicePixelRatio(1.0);
        co_return FetchOutcome{std::move(image), QString()};
    }
    co_return FetchOutcome{std::nullopt, QStringLiteral("too many redirects")};
}

} // namespace

NetworkImageLoader::NetworkImageLoader(std::shared_ptr<ImageCache> cache) : m_cache(std::move(cache))
{
    // The cache passed in comes first, then the one in the service locator, and failing both, one
    // of this loader's own.
    if (!m_cache)
        m_cache = getIt.find<ImageCache>();
    if (!m_cache)
        m_cache = std::make_shared<ImageCache>();
}

NetworkImageLoader::~NetworkImageLoader()
{
    // The lifetime must end before the abort: a fetch resumed by it then sees `alive` as false and
    // returns without touching the members or emitting.
    m_lifetime.end();
    abortOutstanding(m_client); // a picture still out ends now and finds its loader gone
}

NetworkImageLoader& NetworkImageLoader::shared()
{
    if (const std::shared_ptr<NetworkImageLoader> located = getIt.find<NetworkImageLoader>())
        return *located;
    // Created on first need and never deleted, so no destructor runs for it during static
    // teardown. The locator is asked on every call, so a loader registered later takes over.
    static NetworkImageLoader* const fallback = new NetworkImageLoader();
    return *fallback;
}

bool NetworkImageLoader::isFetchable(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

NetworkImageLoader::Status NetworkImageLoader::status(const QString& address) const
{
    if (m_cache->contains(address))
        return Status::loaded;
    if (m_loading.contains(address))
        return Status::loading;
    if (m_failed.contains(address))
        return Status::failed;
    return Status::absent;
}

std::optional<QImage> NetworkImageLoader::image(const QString& address) const
{
    return m_cache->image(address);
}

void NetworkImageLoader::request(const QString& address)
{
    // A failed address is turned away here too, so asking again does not send another request
    // while it stays in m_failed.
    if (status(address) != Status::absent)
        return;
    const QUrl url(address);
    if (!isFetchable(url)) {
        m_failed.insert(address);
        logWarning(QStringLiteral("⚠️ [NetworkImageLoader] not an http(s) picture address, not fetched"));
        // Emitted from the event loop, after request() has returned, so a caller may connect after
        // asking. With `this` as context, the call is dropped if the loader is destroyed first.
        QTimer::singleShot(0, this, [this, address] { Q_EMIT finished(address, false); });
        return;
    }
    // Marked before the coroutine starts, because it runs at once up to its first suspension and
    // removes the mark when done.
    m_loading.insert(address);
    // Everything is passed as a parameter, which the coroutine frame copies; captures would die
    // with the temporary lambda while the fetch is still waiting.
    auto fetching = [](NetworkImageLoader* self, Alive alive, QString address, QUrl url) -> QCoro::Task<> {
        FetchOutcome outcome = co_await fetchPicture(self->m_client, url);
        if (!alive)
            co_return;
        self->m_loading.remove(address);
        if (!outcome.image) {
            self->fail(address, loggableAddress(url) + QStringLiteral(": ") + outcome.why);
            co_return;
        }
        // Stored before the signal, so a slot that calls image() finds the picture.
        self->m_cache->insert(address, std::move(*outcome.image));
        Q_EMIT self->finished(address, true);
    }(this, Alive(m_lifetime), address, url);
    startDetached(std::move(fetching), QStringLiteral("NetworkImageLoader.request"));
}

void NetworkImageLoader::fail(const QString& address, const QString& why)
{
    // Recorded before the signal, so slots already see Status::failed.
    m_failed.insert(address);
    logWarning(QStringLiteral("⚠️ [NetworkImageLoader] picture not loaded: ") + why);
    Q_EMIT finished(address, false);
}

} // namespace zarv
