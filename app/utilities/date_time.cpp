#include "utilities/date_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ostream>
#include <string>
#include <unordered_map>

namespace zarv {

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

/// The instant of local midnight `days` days after `first` (the first of a month), as the C
/// library's local time has it (a midnight in a gap resolved as it resolves it). Asking the C
/// library costs more than the rest of a conversion, and lists of records hold few distinct
/// days, so each thread remembers the days it asked for while the process's zone (TZ) stays
/// the same. A change of the system's zone file without TZ shows at the next start.
qint64 localMidnightMs(const QDate& first, int days)
{
    struct Remembered {
        bool zoneSet = false;
        std::string zone;
        std::unordered_map<qint64, qint64> midnights;
    };
    thread_local Remembered remembered;
    const char* zone = std::getenv("TZ");
    if (remembered.zoneSet != (zone != nullptr) || (zone && remembered.zone != zone)) {
        remembered.zoneSet = zone != nullptr;
        remembered.zone = zone ? zone : "";
        remembered.midnights.clear();
    }
    constexpr std::size_t kMostDays = 4096;
    if (remembered.midnights.size() >= kMostDays)
        remembered.midnights.clear();
    const qint64 key = (first.toJulianDay() << 32) ^ qint64(quint32(days));
    const auto [at, added] = remembered.midnights.try_emplace(key, 0);
    if (added)
        at->second = QDateTime(first, QTime(0, 0), Qt::LocalTime).addDays(days).toMSecsSinceEpoch();
    return at->second;
}

} // namespace

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_us, 1000);
}

DateTime DateTime::fromParts(bool utc, int year, int month, int day, int hour, int minute, int second,
                             int millisecond, int microsecond)
{
    // Roll months over first so that month 13 is January of the next year, then add the
    // remaining parts as a plain offset from midnight of the first of that month.
    int m0 = month - 1;
    year += static_cast<int>(floorDiv(m0, 12));
    m0 = static_cast<int>(m0 - floorDiv(m0, 12) * 12);
    const QDate first(year, m0 + 1, 1);
    const qint64 offsetMs = (((qint64(day) - 1) * 24 + hour) * 60 + minute) * 60'000LL
        + qint64(second) * 1000 + millisecond;
    if (utc) {
        const QDateTime midnight(first, QTime(0, 0), QTimeZone::utc());
        return DateTime((midnight.toMSecsSinceEpoch() + offsetMs) * 1000 + microsecond, true);
    }
    // For local time the days go on the wall clock, so that a day across a DST change stays a
    // day; the time of day is then added to that midnight's instant.
    const qint64 wallMs = localMidnightMs(first, day - 1) + offsetMs - (qint64(day) - 1) * 86'400'000LL;
    return DateTime(wallMs * 1000 + microsecond, false);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond)
{
    return fromParts(false, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond)
{
    return fromParts(true, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime::Parts DateTime::parts() const
{
    const qint64 ms = millisecondsSinceEpoch();
    const int micro = static_cast<int>(m_us - ms * 1000);
    const QDateTime dt = m_utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                               : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = dt.date();
    const QTime t = dt.time();
    return Parts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), micro};
}

QString DateTime::toIso8601(Separator separator) const
{
    const Parts p = parts();
    QString year;
    if (p.year >= 0 && p.year <= 9999)
        year = pad(p.year, 4);
    else
        year = (p.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::abs(p.year), 6);
    QString text = year + QLatin1Char('-') + pad(p.month, 2) + QLatin1Char('-') + pad(p.day, 2)
        + (separator == Separator::T ? QLatin1Char('T') : QLatin1Char(' ')) + pad(p.hour, 2)
        + QLatin1Char(':') + pad(p.minute, 2) + QLatin1Char(':') + pad(p.second, 2) + QLatin1Char('.')
        + pad(p.millisecond, 3);
    if (p.microsecond != 0)
        text += pad(p.microsecond, 3);
    if (m_utc)
        text += QLatin1Char('Z');
    return text;
}

namespace {

/// Captures: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction, 8 zone,
/// 9 offset sign, 10 offset hours, 11 offset minutes.
/// One per thread: lists of records are parsed on worker threads too.
const QRegularExpression& isoPattern()
{
    thread_local const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ Tt](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    return pattern;
}

int capturedInt(const QRegularExpressionMatch& match, int group)
{
    const QStringView text = match.capturedView(group);
    return text.isEmpty() ? 0 : text.toInt();
}

} // namespace

std::optional<DateTime> DateTime::parse(QStringView text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = capturedInt(match, 1);
    const int month = capturedInt(match, 2);
    const int day = capturedInt(match, 3);
    const int hour = capturedInt(match, 4);
    const int minute = capturedInt(match, 5);
    const int second = capturedInt(match, 6);
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int microseconds = 0;
    const QStringView fraction = match.capturedView(7);
    for (int i = 0; i < 6; ++i)
        microseconds = microseconds * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);

    if (match.capturedView(8).isEmpty())
        return local(year, month, day, hour, minute, second, microseconds / 1000, microseconds % 1000);
    DateTime value = utc(year, month, day, hour, minute, second, microseconds / 1000, microseconds % 1000);
    if (!match.capturedView(9).isEmpty()) {
        const int offsetHours = capturedInt(match, 10);
        const int offsetMinutes = capturedInt(match, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const qint64 offset = (qint64(offsetHours) * 60 + offsetMinutes) * 60 * 1'000'000;
        // "+05:30" is five and a half hours ahead of UTC: the UTC instant is that much earlier.
        value.m_us += match.capturedView(9) == QLatin1String("+") ? -offset : offset;
    }
    return value;
}

std::ostream& operator<<(std::ostream& out, const DateTime& value)
{
    return out << value.toIso8601().toStdString();
}

} // namespace zarv
