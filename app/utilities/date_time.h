#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <functional>
#include <iosfwd>
#include <optional>

namespace zarv {

/// A point in time with microsecond resolution and a local/UTC flag. Records, JSON and the
/// store carry this value; the flag only changes how the time is shown, never the instant.
class DateTime {
public:
    using Microseconds = std::chrono::microseconds;

    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool utc = false) { return DateTime(us, utc); }
    static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool utc = false) { return DateTime(ms * 1000, utc); }

    /// Local calendar time; month 1-12, day 1-31. Out-of-range parts roll over.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    qint64 microsecondsSinceEpoch() const { return m_us; }
    /// Milliseconds since the epoch, rounded towards minus infinity.
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toLocal() const { return DateTime(m_us, false); }
    DateTime toUtc() const { return DateTime(m_us, true); }

    struct Parts {
        int year, month, day, hour, minute, second, millisecond, microsecond;
    };
    /// Calendar parts in this value's own zone (local time or UTC).
    Parts parts() const;

    enum class Separator { T, Blank };
    /// "2025-03-07T09:05:01.250": milliseconds always, three more digits only when the
    /// microsecond part is not zero, "Z" for UTC values (never for local ones).
    QString toIso8601(Separator separator = Separator::T) const;

    /// Reads an ISO 8601 date-time: a date ("2025-03-07" or "20250307", a year of four to six
    /// digits with an optional sign), optionally followed by "T" or a blank and a time
    /// ("09:05", "09:05:01", "090501", a fraction after "." or "," of which digits beyond the
    /// microseconds are dropped) and a zone ("Z", "+05:30", "-0500", "+05"). A text with a zone
    /// gives a UTC value at that instant; one without gives local time. Nothing when the text
    /// has another form or names no calendar time (month 13, 30 February, 24:00, 12:60).
    static std::optional<DateTime> parse(QStringView text);

    DateTime operator+(Microseconds d) const { return DateTime(m_us + d.count(), m_utc); }
    DateTime operator-(Microseconds d) const { return DateTime(m_us - d.count(), m_utc); }
    Microseconds operator-(const DateTime& other) const { return Microseconds(m_us - other.m_us); }

    /// Equal when the instant and the flag agree.
    bool operator==(const DateTime&) const = default;
    /// Orders by instant alone.
    std::strong_ordering operator<=>(const DateTime& other) const { return m_us <=> other.m_us; }
    bool isBefore(const DateTime& o) const { return m_us < o.m_us; }
    bool isAfter(const DateTime& o) const { return m_us > o.m_us; }

    /// Agrees with operator==: the instant and the flag.
    friend size_t qHash(const DateTime& value, size_t seed = 0) noexcept
    {
        return seed ^ (std::hash<qint64>{}(value.m_us) * 31 + (value.m_utc ? 1 : 0));
    }

private:
    DateTime(qint64 us, bool utc) : m_us(us), m_utc(utc) {}
    static DateTime fromParts(bool utc, int year, int month, int day, int hour, int minute, int second,
                              int millisecond, int microsecond);

    qint64 m_us = 0;
    bool m_utc = false;
};

/// The ISO 8601 text, for test output.
std::ostream& operator<<(std::ostream& out, const DateTime& value);

} // namespace zarv
