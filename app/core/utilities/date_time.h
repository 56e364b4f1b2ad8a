#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <compare>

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

    DateTime operator+(Microseconds d) const { return DateTime(m_us + d.count(), m_utc); }
    DateTime operator-(Microseconds d) const { return DateTime(m_us - d.count(), m_utc); }
    Microseconds operator-(const DateTime& other) const { return Microseconds(m_us - other.m_us); }

    /// Equal when the instant and the flag agree.
    bool operator==(const DateTime&) const = default;
    /// Orders by instant alone.
    std::strong_ordering operator<=>(const DateTime& other) const { return m_us <=> other.m_us; }
    bool isBefore(const DateTime& o) const { return m_us < o.m_us; }
    bool isAfter(const DateTime& o) const { return m_us > o.m_us; }

private:
    DateTime(qint64 us, bool utc) : m_us(us), m_utc(utc) {}
    static DateTime fromParts(bool utc, int year, int month, int day, int hour, int minute, int second,
                              int millisecond, int microsecond);

    qint64 m_us = 0;
    bool m_utc = false;
};

} // namespace zarv
