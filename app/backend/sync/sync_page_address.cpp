/*
 * Builds the request path for one page of a sync download and decides which last-download time to
 * go on with. A path is built only from a server-relative address, with the page number appended
 * and the time put in for "ldd". A received time that is unreadable or too far ahead of the local
 * clock gives way to the local time.
 */
#include "backend/sync/sync_page_address.h"

#include <QUrl>

#include <cmath>

namespace zarv {

namespace {

// Five minutes: a time exactly 300000 ms ahead is still accepted, one 300001 ms ahead is replaced.
constexpr qint64 kFutureToleranceMs = 300 * 1000;

std::optional<double> secondsOf(const nlohmann::ordered_json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QString receivedText(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

bool isRelativeSyncPath(const QString& path)
{
    // A leading "//" would name another host.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//")))
        return false;
    for (const QChar c : path)
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    const QString beforeQuery = path.section(QLatin1Char('?'), 0, 0);
    for (const QString& segment : beforeQuery.split(QLatin1Char('/')))
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return false;
    return true;
}

std::optional<QString> syncPageRequestPath(const QString& syncUrl, int page, const QString& lastDownload)
{
    if (!isRelativeSyncPath(syncUrl))
        return std::nullopt;
    QString path = syncUrl + QString::number(page);
    // Only the first "ldd" is replaced. With "/x?since=ldd&page=", page 2 and "10:00" the result
    // is "/x?since=10%3A00&page=2".
    const qsizetype at = path.indexOf(QStringLiteral("ldd"));
    if (at >= 0)
        path.replace(at, 3, QString::fromLatin1(QUrl::toPercentEncoding(lastDownload)));
    return path;
}

QString secondsWithMilliseconds(const DateTime& time)
{
    const qint64 ms = time.millisecondsSinceEpoch();
    const qint64 whole = ms / 1000;
    const qint64 rest = ms % 1000;
    // The rest is padded to three digits: 12005 ms gives "12.005", not "12.5".
    return QStringLiteral("%1.%2").arg(whole).arg(rest, 3, 10, QLatin1Char('0'));
}

LastDownloadDecision decideLastDownload(const nlohmann::ordered_json& received, const DateTime& now)
{
    const std::optional<double> seconds = secondsOf(received);
    if (!seconds)
        return {secondsWithMilliseconds(now), LastDownloadDecision::Kind::unreadable, std::nullopt};
    const qint64 ms = qint64(std::trunc(*seconds * 1000.0));
    const DateTime server = DateTime::fromMillisecondsSinceEpoch(ms);
    if (ms > now.millisecondsSinceEpoch() + kFutureToleranceMs)
        return {secondsWithMilliseconds(now), LastDownloadDecision::Kind::futureReplaced, server};
    // Passes on the text as received, so digits finer than a millisecond are not lost.
    return {receivedText(received), LastDownloadDecision::Kind::received, server};
}

} // namespace zarv
