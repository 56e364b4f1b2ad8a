/*
 * Checks the text form, comparison and epoch arithmetic of `DateTime`, which holds an instant
 * together with a UTC or local flag.
 */
#include "core/utilities/date_time.h"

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
    // The fraction has three digits, or six when there are microseconds: -500 µs lies before the
    // epoch and reads .999500 of the previous second. Month 13 of 2025 becomes January 2026.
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
    // The flag counts for equality even where local time is UTC.
    EXPECT_NE(utc, utc.toLocal());
    EXPECT_TRUE((utc <=> utc.toLocal()) == 0);
    EXPECT_EQ(utc.toLocal().toUtc(), utc);
    // Rounds down, not towards zero: -1 µs falls in millisecond -1, where truncation would give 0.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
}
