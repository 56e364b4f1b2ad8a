#pragma once

#include "foundation/notifiers/lifetime.h"

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zarv {

class ImageCache;

/// The one loader of the item pictures of the sale screens, over the application's image
/// cache: a picture is fetched once and every row and tile that shows it reads the cache.
///
/// Only http and https addresses are fetched. A reply may redirect at most three times,
/// and only to an address of the same scheme (never from https to http, never to a file or
/// another scheme). A picture larger than kMaxImageBytes, or one that would decode to more
/// than kMaxImageSide pixels a side, is refused as it arrives. Failures are remembered, so a
/// broken address is not asked again and again while scrolling. UI thread only.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;
    static constexpr int kMaxRedirects = 3;

    enum class Status { absent, loading, loaded, failed };

    /// Over `cache` (the service locator's image cache when not given, else one of its own).
    explicit NetworkImageLoader(std::shared_ptr<ImageCache> cache = nullptr);
    ~NetworkImageLoader() override;

    /// The loader of the process: the service locator's, else one made on first use.
    static NetworkImageLoader& shared();

    /// Whether `address` may be fetched: an http or https address with a host.
    static bool isFetchable(const QUrl& address);

    Status status(const QString& address) const;
    /// The held picture of `address`.
    std::optional<QImage> image(const QString& address) const;
    /// Starts fetching `address` unless it is held, failed or on its way; finished() tells
    /// the outcome. An address that may not be fetched fails at once (finished() is still
    /// emitted, from the event loop).
    void request(const QString& address);
    /// Forgets the failures, so that they are asked again.
    void forgetFailures() { m_failed.clear(); }

Q_SIGNALS:
    void finished(const QString& address, bool loaded);

private:
    void fail(const QString& address, const QString& why);

    std::shared_ptr<ImageCache> m_cache;
    QNetworkAccessManager m_client;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    Lifetime m_lifetime; ///< ended first in the destructor
};

} // namespace zarv
