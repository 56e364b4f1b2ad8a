/*
 * Fetches an appcast over HTTP, picks one release out of its XML, then logs and keeps what it
 * found. A check takes the stored feed address, sends a GET, hands a 200 body to the parser and
 * ends with checked(). The schedule runs the same check as a detached task, so manual and timed
 * checks share m_lastFound, where the one that finishes last stands. The address has to be set
 * beforehand: a check without one returns early and emits nothing.
 */
#include "backend/services/auto_updater.h"

#include "backend/network/http_exchange.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/clock.h"

#include <QNetworkRequest>
#include <QUrl>
#include <QXmlStreamReader>

namespace zarv {

using namespace std::chrono_literals;

namespace {

constexpr auto kFeedTimeout = 30s;
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// Accepts the prefix as well as the namespace address, so a feed that binds "sparkle" to another
// address still matches, and so does one that binds the right address to another prefix.
bool isSparkle(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.name() == name && (xml.namespaceUri() == kSparkleNamespace || xml.prefix() == QLatin1String("sparkle"));
}

} // namespace

FeedAutoUpdater::FeedAutoUpdater(QObject* parent) : QObject(parent) {}

FeedAutoUpdater::~FeedAutoUpdater()
{
    // A check still out ends now, as an aborted request, and finds its updater gone.
    m_lifetime.end();
    // Must follow the end of the lifetime: aborting may resume the waiting check at once, and that
    // check must already see `alive` as false.
    abortOutstanding(m_client);
}

QCoro::Task<> FeedAutoUpdater::setFeedURL(QString url)
{
    m_feedUrl = std::move(url);
    logInfo(QStringLiteral("[AutoUpdater] Feed: ") + m_feedUrl);
    co_return;
}

QCoro::Task<> FeedAutoUpdater::checkForUpdates(bool inBackground)
{
    const Alive alive(m_lifetime);
    // Copied before the wait, so the log lines below name the address that was really asked even
    // if setFeedURL() changes the member meanwhile.
    const QString feed = m_feedUrl;
    if (feed.isEmpty()) {
        logWarning(QStringLiteral("⚠️ [AutoUpdater] No feed is set; nothing to check"));
        co_return;
    }
    QNetworkRequest request{QUrl(feed)};
    auto fetching =
        sendExchange(m_client, QByteArrayLiteral("GET"), request, std::nullopt, kFeedTimeout, ReplyLimit::standard);
    const HttpExchange answer = co_await fetching;
    if (!alive)
        co_return;
    // Cleared before the outcome is looked at, so a failed check leaves nothing rather than the
    // release of an earlier one.
    m_lastFound.reset();
    // A request that got no status at all also differs from 200 and lands here; it is reported by
    // its error text, an answer such as 404 by its number.
    if (answer.status != 200) {
        QString why = answer.errorText;
        if (answer.status)
            why = QStringLiteral("status %1").arg(*answer.status);
        logError(QStringLiteral("❌ [AutoUpdater] The feed could not be read (") + feed + QStringLiteral("): ") + why);
    } else if (const std::optional<AppcastRelease> found = newestRelease(answer.body)) {
        m_lastFound = found;
        QString how = QStringLiteral("check");
        if (inBackground)
            how = QStringLiteral("scheduled check");
        QString signature = QStringLiteral("unsigned");
        if (found->signedPackage)
            signature = QStringLiteral("signed");
        logInfo(QStringLiteral("[AutoUpdater] The %1 found \"%2\" (version %3), %4 package %5; installing updates is not "
                               "available on this build, so nothing is downloaded")
                    .arg(how, found->title, found->version, signature, found->packageUrl));
    } else {
        logWarning(QStringLiteral("⚠️ [AutoUpdater] The feed names no package: ") + feed);
    }
    Q_EMIT checked();
}

QCoro::Task<> FeedAutoUpdater::setScheduledCheckInterval(std::chrono::seconds interval)
{
    m_interval = interval;
    // The timer is made and connected once and only restarted afterwards, so setting a new
    // interval does not double the checks.
    if (!m_schedule) {
        m_schedule = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
        connect(m_schedule, &ClockTimer::timeout, this,
                [this] { startDetached(checkForUpdates(true), QStringLiteral("[AutoUpdater] the scheduled check")); });
    }
    if (interval.count() > 0)
        m_schedule->start(interval);
    else
        m_schedule->stop();
    co_return;
}

// Walks the document once, filling `item` between an item's start and end tags and keeping it at
// the end tag if it has a package address. Position decides, not the version: items 1.0, 2.0 and a
// last one without an enclosure give 2.0.
std::optional<AppcastRelease> FeedAutoUpdater::newestRelease(const QByteArray& feed)
{
    QXmlStreamReader xml(feed);
    std::optional<AppcastRelease> newest;
    std::optional<AppcastRelease> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("item")) {
                item = AppcastRelease{};
            } else if (item && xml.name() == QLatin1String("title") && xml.prefix().isEmpty()) {
                // Requiring an open item keeps out the channel's own title, and the empty prefix
                // keeps out titles from other namespaces.
                item->title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && isSparkle(xml, QLatin1StringView("version"))) {
                item->version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && xml.name() == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                item->packageUrl = attributes.value(QLatin1String("url")).toString();
                for (const QXmlStreamAttribute& attribute : attributes) {
                    const QStringView name = attribute.name();
                    const bool sparkle = attribute.namespaceUri() == kSparkleNamespace || attribute.prefix() == QLatin1String("sparkle");
                    // The item's own version element has priority: one read earlier blocks this
                    // attribute, and one that follows the enclosure overwrites it.
                    if (sparkle && name == QLatin1String("version") && item->version.isEmpty())
                        item->version = attribute.value().toString();
                    if (sparkle && (name == QLatin1String("edSignature") || name == QLatin1String("dsaSignature"))
                        && !attribute.value().isEmpty())
                        item->signedPackage = true;
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            if (item && !item->packageUrl.isEmpty())
                newest = item;
            item.reset();
        }
    }
    // A syntax error anywhere, a document cut short included, discards the items read before it
    // too.
    if (xml.hasError())
        return std::nullopt;
    return newest;
}

} // namespace zarv
