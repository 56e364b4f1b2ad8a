#pragma once

#include "foundation/notifiers/lifetime.h"

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {

/// Network images kept in memory at scale 1 once fetched, so that a screen shows them at
/// once. UI thread only.
class ImageCache {
public:
    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    /// Fetches `url` (30 s) and keeps its image, unless it is held already. False when the
    /// image could not be fetched or decoded (logged); nothing is kept then.
    QCoro::Task<bool> precache(QString url);
    /// The held image of `url`.
    std::optional<QImage> image(const QString& url) const;
    bool contains(const QString& url) const { return m_images.contains(url); }
    /// Keeps `image` as the image of `url`, replacing a held one.
    void insert(const QString& url, QImage image) { m_images.insert(url, std::move(image)); }
    /// The number of held images.
    qsizetype size() const { return m_images.size(); }
    /// Forgets every held image.
    void clear() { m_images.clear(); }

private:
    QNetworkAccessManager m_client;
    QHash<QString, QImage> m_images;
    /// Last, so that it expires first: the client aborts its replies as it goes.
    Lifetime m_lifetime;
};

} // namespace zarv
