#pragma once

#include "foundation/notifiers/lifetime.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace zarv {

class ClockTimer;

/// The application's updater: it reads an appcast feed (an RSS document whose items name a
/// release and its package) and, from the first interval set on, checks it on a schedule.
/// These three operations are all that the application asks of it.
class AutoUpdater {
public:
    virtual ~AutoUpdater() = default;

    /// The appcast to read from now on.
    virtual QCoro::Task<> setFeedURL(QString url) = 0;
    /// Reads the feed now. `inBackground` false: the cashier asked, so what is found is
    /// reported as well as logged.
    virtual QCoro::Task<> checkForUpdates(bool inBackground) = 0;
    /// Checks the feed again every `interval` from now on (0 stops the schedule).
    virtual QCoro::Task<> setScheduledCheckInterval(std::chrono::seconds interval) = 0;
};

/// The newest release an appcast offers.
struct AppcastRelease {
    QString title;
    /// The item's "sparkle:version" (attribute of its enclosure or element of its own).
    QString version;
    QString packageUrl;
    /// Whether the package carries a signature ("sparkle:edSignature" or
    /// "sparkle:dsaSignature").
    bool signedPackage = false;
};

/// The updater of this build: it fetches the feed (30 s) and logs the newest release it
/// offers. It never downloads or runs a package: installing needs a package whose signature
/// the platform's updater verifies, and there is none on this build. Failures are logged,
/// never raised. UI thread only.
class FeedAutoUpdater : public QObject, public AutoUpdater {
    Q_OBJECT
public:
    explicit FeedAutoUpdater(QObject* parent = nullptr);
    ~FeedAutoUpdater() override;

    QCoro::Task<> setFeedURL(QString url) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;
    QCoro::Task<> setScheduledCheckInterval(std::chrono::seconds interval) override;

    QString feedUrl() const { return m_feedUrl; }
    std::chrono::seconds scheduledCheckInterval() const { return m_interval; }
    /// What the last finished check found; nothing before one, or when it failed.
    std::optional<AppcastRelease> lastFound() const { return m_lastFound; }

    /// The last item of `feed` that names a package (appcasts list the newest last or
    /// alone); nothing when the document is not XML or names none.
    static std::optional<AppcastRelease> newestRelease(const QByteArray& feed);

Q_SIGNALS:
    /// A check finished; lastFound() tells what it found.
    void checked();

private:
    QNetworkAccessManager m_client;
    Lifetime m_lifetime; ///< ended first in the destructor
    QString m_feedUrl;
    std::chrono::seconds m_interval{0};
    QPointer<ClockTimer> m_schedule;
    std::optional<AppcastRelease> m_lastFound;
};

} // namespace zarv
