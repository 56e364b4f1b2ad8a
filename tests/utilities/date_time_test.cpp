/*
 * Checks how DateTime writes, compares and parses ISO 8601 text, and how it turns local calendar
 * fields into instants. A value carries microseconds since the epoch and whether it is UTC or
 * local, and the tests follow both through each conversion. Tables cover accepted and refused
 * texts, and a round trip ties the writer to the parser. The last test changes the process's time
 * zone repeatedly and compares local times with those of QDateTime.
 */
#include "utilities/date_time.h"

#include "support/scoped_time_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zarv;

TEST(DateTime, Iso8601Forms)
{
    struct Case {
        const char* name;
        DateTime value;
        DateTime::Separator separator;
        const char* text;
    };
    // The fraction has three digits, or six when there are microseconds below the millisecond.
    // Minus 500 µs falls in the second before the epoch, hence .999500, and month 13 of 2025
    // becomes January 2026.
    const Case cases[] = {
        {"local T form", DateTime::local(2025, 3, 7, 9, 5, 1, 250), DateTime::Separator::T, "2025-03-07T09:05:01.250"},
        {"local blank form", DateTime::local(2025, 3, 7, 9, 5, 1, 250), DateTime::Separator::Blank,
         "2025-03-07 09:05:01.250"},
        {"microseconds when present", DateTime::local(2025, 3, 7, 9, 5, 1, 250, 7), DateTime::Separator::T,
         "2025-03-07T09:05:01.250007"},
        {"utc gets Z", DateTime::utc(2025, 12, 31, 23, 59, 59, 999), DateTime::Separator::T,
         "2025-12-31T23:59:59.999Z"},
        {"month rolls over", DateTime::utc(2025, 13, 1), DateTime::Separator::T, "2026-01-01T00:00:00.000Z"},
        {"before the epoch", DateTime::fromMicrosecondsSinceEpoch(-500, true), DateTime::Separator::T,
         "1969-12-31T23:59:59.999500Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toIso8601(c.separator).toStdString(), c.text);
    }
}

TEST(DateTime, EqualityNeedsTheSameInstantAndZoneOrderingOnlyTheInstant)
{
    const DateTime utc = DateTime::utc(2025, 3, 7, 9);
    // Equality includes the UTC or local flag, so these differ although <=> calls them equivalent.
    // Code that needs "same moment" must compare with <=> or convert both sides first.
    EXPECT_NE(utc, utc.toLocal());
    EXPECT_TRUE((utc <=> utc.toLocal()) == 0);
    EXPECT_EQ(utc.toLocal().toUtc(), utc);
    // Milliseconds round down, not towards zero: -1 µs belongs to millisecond -1, not 0.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
}

TEST(DateTime, ParsesIso8601Forms)
{
    struct Case {
        const char* text;
        DateTime expected;
    };
    // Text without a zone is read as local time; Z or an offset gives a UTC value. The offset is
    // subtracted: 14:35:01+05:30 is 09:05:01 UTC, and 04:05:01-0500 is the same. A fraction is cut
    // after six digits, so .1234567 keeps 123 ms and 456 µs.
    const Case cases[] = {
        {"2025-03-07T09:05:01.250", DateTime::local(2025, 3, 7, 9, 5, 1, 250)},
        {"2025-03-07 09:05:01.250007", DateTime::local(2025, 3, 7, 9, 5, 1, 250, 7)},
        {"2025-03-07", DateTime::local(2025, 3, 7)},
        {"2025-03-07T09:05", DateTime::local(2025, 3, 7, 9, 5)},
        {"20250307T090501", DateTime::local(2025, 3, 7, 9, 5, 1)},
        {"2025-03-07T09:05:01,5", DateTime::local(2025, 3, 7, 9, 5, 1, 500)},
        {"2025-03-07T09:05:01.1234567", DateTime::local(2025, 3, 7, 9, 5, 1, 123, 456)},
        {"2025-12-31T23:59:59.999Z", DateTime::utc(2025, 12, 31, 23, 59, 59, 999)},
        {"2025-03-07T09:05:01z", DateTime::utc(2025, 3, 7, 9, 5, 1)},
        {"2025-03-07T14:35:01+05:30", DateTime::utc(2025, 3, 7, 9, 5, 1)},
        {"2025-03-07T04:05:01-0500", DateTime::utc(2025, 3, 7, 9, 5, 1)},
        {"2025-03-07T11:05:01+02", DateTime::utc(2025, 3, 7, 9, 5, 1)},
        {"+2025-03-07T09:05:01Z", DateTime::utc(2025, 3, 7, 9, 5, 1)},
        {"2024-02-29T00:00:00Z", DateTime::utc(2024, 2, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DateTime> parsed = DateTime::parse(QString::fromLatin1(c.text));
        // The assertion ends the test here, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(DateTime, RefusesTextsThatAreNoCalendarTime)
{
    // Out-of-range fields are refused here and not rolled over as DateTime::utc(2025, 13, 1) does.
    // A leading blank, trailing text, hour 24, second 60 and a zone after a bare date are refused
    // as well.
    const char* const texts[] = {
        "", "12", "2025-3-7", "2025-13-01", "2025-02-30", "2023-02-29", "2025-03-07T24:00:00", "2025-03-07T12:60",
        "2025-03-07T12:00:60", "2025-03-07T12:00:00+25:00", "2025-03-07T12:00:00Zjunk", " 2025-03-07", "07.03.2025",
        "2025-03-07Z",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value());
    }
}

TEST(DateTime, WrittenTextReadsBackToTheSameValue)
{
    const DateTime values[] = {
        DateTime::local(2025, 3, 7, 9, 5, 1, 250),
        DateTime::local(2025, 3, 7, 9, 5, 1, 250, 7),
        DateTime::utc(1999, 12, 31, 23, 59, 59, 999, 999),
        DateTime::fromMicrosecondsSinceEpoch(-500, true),
    };
    for (const DateTime& value : values) {
        SCOPED_TRACE(value.toIso8601().toStdString());
        // An empty optional never equals a value, so a failed parse fails here without being
        // dereferenced. Equality also checks that the zone survived the trip.
        EXPECT_EQ(DateTime::parse(value.toIso8601()), value);
    }
}

namespace {

/// Local calendar time as the C library converts it: midnight of the first of the month, the
/// days on the wall clock, then the time of day.
qint64 cLibraryLocalMs(int year, int month, int day, int hour, int minute)
{
    // addDays keeps the wall-clock time, while addMSecs adds elapsed time. On 30 March 2025 in
    // Berlin, when clocks skip from 02:00 to 03:00, hour 3 minute 30 therefore means 3.5 hours
    // after midnight, shown as 04:30.
    const QDateTime midnight(QDate(year, month, 1), QTime(0, 0), Qt::LocalTime);
    return midnight.addDays(day - 1).addMSecs((qint64(hour) * 60 + minute) * 60'000).toMSecsSinceEpoch();
}

} // namespace

// Days of DST changes (midnights in a gap too), days that roll into the next month, and the
// zone changed back and forth while the process runs.
TEST(DateTime, LocalTimeIsTheCLibrarysInEveryZone)
{
    test::ScopedTimeZone zone("UTC");
    int compared = 0;
    // The second round returns to each zone after others were in force, so an offset remembered
    // from an earlier zone would show up as a mismatch.
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"UTC", "Asia/Ulaanbaatar", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
            zone.set(name);
            for (int year : {1985, 2010, 2016, 2025, 2040}) {
                for (int month = 1; month <= 12; ++month) {
                    // Day 33 always lands in the next month, such as 33 January on 2 February;
                    // days 30 and 31 do so in the shorter months.
                    for (int day : {1, 2, 15, 26, 27, 28, 30, 31, 33}) {
                        for (int hour : {0, 1, 2, 3, 12, 23}) {
                            const DateTime value = DateTime::local(year, month, day, hour, 30);
                            ASSERT_EQ(value.millisecondsSinceEpoch(), cLibraryLocalMs(year, month, day, hour, 30))
                                << name << " " << year << "-" << month << "-" << day << " " << hour << ":30";
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // Rounds, zones, years, months, days and hours multiply to 32,400 comparisons, which proves
    // that no loop was skipped.
    EXPECT_EQ(compared, 2 * 5 * 5 * 12 * 9 * 6);
    zone.set("Asia/Ulaanbaatar");
    // The same text yields two instants because the zone in force at the parse decides: UTC+8
    // gives 07:30, Berlin's winter UTC+1 gives 14:30.
    EXPECT_EQ(DateTime::parse(u"2025-03-07 15:30:00")->toUtc(), DateTime::utc(2025, 3, 7, 7, 30));
    zone.set("Europe/Berlin");
    EXPECT_EQ(DateTime::parse(u"2025-03-07 15:30:00")->toUtc(), DateTime::utc(2025, 3, 7, 14, 30));
}
