/*
 * Checks the conversions between calendar fields and Unix seconds under named time zones. The
 * table test turns fields into seconds and the seconds back into fields, so both directions must
 * agree on the zone's rules. A ScopedTimeZone is set up before those conversions and lives to the
 * end of its block. The other tests cover out-of-range fields, failure returns and the clock.
 */
#include "uPortableTime.h"

#include <climits>
#include <cstdint>
#include <ctime>

#include <gtest/gtest.h>

#include "CalendarTestZone.h"

namespace {

TCTm Local(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute)
{
    TCTm T{};
    T.Year = Year - 1900;
    T.Mon = Month - 1;
    T.MDay = Day;
    T.Hour = Hour;
    T.Min = Minute;
    // Minus one leaves summer time undecided, so LumivaneMakeTime has to work it out and write 0
    // or 1 back.
    T.IsDST = -1;
    return T;
}

} // namespace

TEST(PortableTime, LocalTimeAndMakeTimeFollowTheZoneRules)
{
    struct Case {
        const char* Zone;
        int32_t Year, Month, Day, Hour, Minute;
        int64_t Unix;
        int32_t IsDST;
    };
    // The two noons around each spring change lie 82800 seconds apart, 23 hours and not 24. The
    // 1969 row needs a negative result.
    const Case Cases[] = {
        {"UTC", 2026, 3, 29, 10, 0, 1774778400, 0},
        {"Europe/Berlin", 2026, 3, 28, 12, 0, 1774695600, 0},  // CET, UTC+1
        {"Europe/Berlin", 2026, 3, 29, 12, 0, 1774778400, 1},  // CEST, UTC+2
        {"Europe/Berlin", 2026, 10, 25, 1, 30, 1792884600, 1}, // before the fall-back hour
        {"America/New_York", 2026, 3, 7, 12, 0, 1772902800, 0},
        {"America/New_York", 2026, 3, 8, 12, 0, 1772985600, 1},
        {"America/New_York", 1969, 7, 20, 16, 17, -14182980, 1},
    };
    for (const Case& C : Cases) {
        ScopedTimeZone Zone(C.Zone);
        TCTm T = Local(C.Year, C.Month, C.Day, C.Hour, C.Minute);
        EXPECT_EQ(LumivaneMakeTime(&T), C.Unix) << C.Zone << " " << C.Month << "-" << C.Day;
        EXPECT_EQ(T.IsDST, C.IsDST);

        TCTm Back{};
        ASSERT_EQ(LumivaneLocalTime(&C.Unix, &Back), &Back);
        EXPECT_EQ(Back.Year, C.Year - 1900);
        EXPECT_EQ(Back.Mon, C.Month - 1);
        EXPECT_EQ(Back.MDay, C.Day);
        EXPECT_EQ(Back.Hour, C.Hour);
        EXPECT_EQ(Back.Min, C.Minute);
        EXPECT_EQ(Back.IsDST, C.IsDST);
    }
}

TEST(PortableTime, MakeTimeNormalisesAndFillsTheWeekday)
{
    ScopedTimeZone Zone("Europe/Berlin");
    TCTm T = Local(2026, 1, 31, 10, 0);
    T.MDay += 1; // 32 January
    const int64_t Unix = LumivaneMakeTime(&T);
    EXPECT_NE(Unix, -1);
    EXPECT_EQ(T.Mon, 1);
    EXPECT_EQ(T.MDay, 1);
    EXPECT_EQ(T.WDay, 0); // 1 February 2026 is a Sunday
    EXPECT_EQ(T.YDay, 31);

    // Inside the spring-forward gap the run time normalises; the result is a real time.
    TCTm Gap = Local(2026, 3, 29, 2, 30);
    const int64_t InGap = LumivaneMakeTime(&Gap);
    EXPECT_NE(InGap, -1);
    // 1774744200 is 00:30 UTC, which is 02:30 read as UTC+2 and shows as 01:30 CET. Read as UTC+1
    // it is 3600 seconds later, 03:30 CEST. The range admits either reading.
    EXPECT_GE(InGap, 1774744200 - 3600);
    EXPECT_LE(InGap, 1774744200 + 3600);
}

TEST(PortableTime, FailuresKeepTheirMeaning)
{
    // This many seconds leads to a year far beyond what a 32-bit field holds.
    const int64_t Huge = INT64_MAX;
    TCTm T{};
    EXPECT_EQ(LumivaneLocalTime(&Huge, &T), nullptr);
    EXPECT_EQ(LumivaneLocalTime(nullptr, &T), nullptr);
    EXPECT_EQ(LumivaneLocalTime(&Huge, nullptr), nullptr);
    EXPECT_EQ(LumivaneMakeTime(nullptr), -1);
}

TEST(PortableTime, CurrentTimeIsTheSystemClock)
{
    const int64_t Before = static_cast<int64_t>(time(nullptr));
    const int64_t Now = LumivaneCurrentTime();
    EXPECT_GE(Now, Before);
    EXPECT_LE(Now, Before + 5);
}
