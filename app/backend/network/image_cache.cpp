/*
 * Downloads images and keeps them decoded in memory, keyed by the exact URL text, so that later
 * lookups need no network.
 */
#include "backend/network/image_cache.h"

#include "backend/network/http_exchange.h"
#include "foundation/log/log_service.h"

#include <QNetworkRequest>
#include <QUrl>

namespace zarv {

using namespace std::chrono_literals;

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

QCoro::Task<bool> ImageCache::precache(QString url)
{
    if (m_images.contains(url))
        co_return true;
    // Taken before the wait, because the cache may be destroyed while the exchange runs; after
    // that no member may be touched, hence the check right after co_await.
    const Alive alive(m_lifetime);
    QNetworkRequest request{QUrl(url)};
    auto fetching = sendExchange(m_client, QByteArrayLiteral("GET"), request, std::nullopt, 30s, ReplyLimit::large);
    const HttpExchange answer = co_await fetching;
    if (!alive)
        co_return false;
    // An absent status also differs from 200; the reason is then the exchange's error text instead
    // of a status.
    if (answer.status != 200) {
        QString why = answer.errorText;
        if (answer.status)
            why = QStringLiteral("status %1").arg(*answer.status);
        logWarning(QStringLiteral("⚠️ [ImageCache] ") + url + QStringLiteral(" could not be fetched: ") + why);
        co_return false;
    }
    // fromData detects the format from the bytes and gives a null image when it cannot decode
    // them.
    QImage image = QImage::fromData(answer.body);
    if (image.isNull()) {
        logWarning(QStringLiteral("⚠️ [ImageCache] ") + url + QStringLiteral(" is not an image"));
        co_return false;
    }
    image.setDevicePixelRatio(1.0);
    m_images.insert(url, std::move(image));
    co_return true;
}

std::optional<QImage> ImageCache::image(const QString& url) const
{
    const auto it = m_images.constFind(url);
    if (it == m_images.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace zarv
