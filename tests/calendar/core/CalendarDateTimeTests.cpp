/*
 * Fixes the calendar arithmetic that stored data depends on: day numbers counted from 30 December
 * 1899, and local times held as whole seconds from the same origin. Dates are encoded, decoded and
 * formatted, with years 1 to 9999 as the limits. The Try form reports a bad date through its
 * result, while the other encoders and the formatters raise ELumivaneError.
 */
#include "uCalendarDateTime.h"

#include <gtest/gtest.h>

#include "uLumivaneError.h"

TEST(CalendarDateTime, DayNumbersMatchTheStoredNumbering)
{
    struct Case {
        int32_t Year, Month, Day;
        TDayNumber Number;
        int32_t Weekday;
    };
    // Weekdays run from 0 for Sunday to 6 for Saturday. Negative day numbers need a remainder that
    // stays positive: day -1 is a Friday, 5, and not a negative weekday.
    const Case Cases[] = {
        {1899, 12, 30, 0, 6},       // day 0 was a Saturday
        {1899, 12, 29, -1, 5},
        {1900, 1, 1, 2, 1},
        {1900, 3, 1, 61, 4},        // 1900 was no leap year
        {1970, 1, 1, 25569, 4},
        {2000, 2, 29, 36585, 2},
        {2026, 3, 29, 46110, 0},
        {1, 1, 1, -693593, 1},
        {9999, 12, 31, 2958465, 5},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(EncodeDayNumber(C.Year, C.Month, C.Day), C.Number) << C.Year << "-" << C.Month;
        const TCivilDate Back = DecodeDayNumber(C.Number);
        EXPECT_EQ(Back.Year, C.Year);
        EXPECT_EQ(Back.Month, C.Month);
        EXPECT_EQ(Back.Day, C.Day);
        EXPECT_EQ(DayOfWeek(C.Number), C.Weekday) << C.Number;
    }
}

TEST(CalendarDateTime, InvalidDatesAreRefused)
{
    // 2100 is divisible by 100 but not by 400, so it has no 29 February. Years 0 and 10000 lie
    // just outside the range.
    const TCivilDate Bad[] = {{2026, 2, 29}, {2026, 2, 30}, {2100, 2, 29}, {2026, 4, 31},
                              {2026, 13, 1}, {2026, 0, 1},  {0, 1, 1},     {10000, 1, 1},
                              {2026, 1, 0}};
    for (const TCivilDate& D : Bad) {
        // A marker: the refused call must not touch its output.
        TDayNumber N = 123;
        EXPECT_FALSE(TryEncodeDayNumber(D.Year, D.Month, D.Day, N)) << D.Year << "-" << D.Month;
        EXPECT_EQ(N, 123);
        EXPECT_THROW(EncodeDayNumber(D.Year, D.Month, D.Day), ELumivaneError);
    }
    EXPECT_TRUE(IsValidCivilDate(2024, 2, 29));
    // Hour 24 is refused here, whereas FromDayMinute takes minute 1440 as midnight of the next
    // day.
    EXPECT_THROW(EncodeLocalDateTime(2026, 1, 1, 24, 0, 0), ELumivaneError);
    EXPECT_THROW(EncodeLocalDateTime(2026, 1, 1, 10, 60, 0), ELumivaneError);
}

TEST(CalendarDateTime, TextFormsKeepTheirFixedWidth)
{
    EXPECT_EQ(FormatDayText(EncodeDayNumber(2026, 5, 7)), "2026-05-07");
    EXPECT_EQ(FormatDayText(EncodeDayNumber(1, 1, 1)), "0001-01-01");
    EXPECT_EQ(FormatLocalDateTimeText(EncodeLocalDateTime(2026, 3, 29, 10, 0, 0)),
              "2026-03-29T10:00:00");
    EXPECT_EQ(FormatLocalDateTimeText(EncodeLocalDateTime(9999, 12, 31, 23, 59, 59)),
              "9999-12-31T23:59:59");
    // A default value is second 0, which is midnight of day 0.
    EXPECT_EQ(FormatLocalDateTimeText(TLocalDateTime{}), "1899-12-30T00:00:00");
    // Values that no stored text can hold raise instead of writing a malformed text.
    EXPECT_THROW(FormatDayText(EncodeDayNumber(1, 1, 1) - 1), ELumivaneError);
    EXPECT_THROW(FormatDayText(EncodeDayNumber(9999, 12, 31) + 1), ELumivaneError);
    // The extremes must fail the range check without overflowing on the way to a date.
    EXPECT_THROW(FormatLocalDateTimeText(TLocalDateTime{INT64_MAX}), ELumivaneError);
    EXPECT_THROW(FormatLocalDateTimeText(TLocalDateTime{INT64_MIN}), ELumivaneError);
}

TEST(CalendarDateTime, PartsOfADateTime)
{
    // Whole seconds throughout: ten o'clock stays ten o'clock, also before day 0.
    const TLocalDateTime Ten = TLocalDateTime::FromDayMinute(46110, 600);
    EXPECT_EQ(Ten.Day(), 46110);
    EXPECT_EQ(Ten.MinuteOfDay(), 600);
    EXPECT_EQ(Ten.SecondOfDay(), 36000);
    // This is -86400 + 36000 = -50400 seconds. Division that cuts toward zero would give day 0 and
    // minute -840; rounding down gives day -1 and minute 600.
    const TLocalDateTime BeforeZero = TLocalDateTime::FromDayMinute(-1, 600);
    EXPECT_EQ(BeforeZero.Day(), -1);
    EXPECT_EQ(BeforeZero.MinuteOfDay(), 600);
    EXPECT_EQ(FormatLocalDateTimeText(BeforeZero), "1899-12-29T10:00:00");
    EXPECT_EQ(TLocalDateTime::FromDay(46111), TLocalDateTime::FromDayMinute(46110, 1440));
    EXPECT_LT(Ten, TLocalDateTime::FromDay(46111));
    EXPECT_TRUE(TLocalDateTime{}.IsZero());
}
