/*
 * Converts between civil dates, day numbers, local date-times and Unix seconds, and formats the
 * first two kinds of value as text. Dates pass through a count of days from 1970, which
 * DayZeroFromUnixEpoch shifts to the day numbering used elsewhere. Encoding validates its input
 * before the arithmetic, whereas decoding accepts any day number and leaves the year check to the
 * formatting functions.
 */
#include "uCalendarDateTime.h"

#include <cstdio>

#include "uLumivaneError.h"

namespace {

// Days from 1 January 1970 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D)
{
    // Years are counted from March here, which puts the leap day at the end of the year, so
    // January and February belong to the year before.
    Y -= M <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // YearOfEra then stays within 0..399.
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    // March counts as month 0 and January as month 10: 1 January gives (153 * 10 + 2) / 5 = day
    // 306.
    const int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and DayOfEra is 135080, so
    // 584388 + 135080 - 719468 = 0.
    return Era * 146097 + DayOfEra - 719468;
}

// Day 0 (30 December 1899) counted from 1 January 1970.
constexpr int64_t DayZeroFromUnixEpoch = -25569;

bool IsLeapYear(int32_t Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

TCivilDate CheckedDate(const TCivilDate& Date)
{
    if (Date.Year < 1 || Date.Year > 9999)
        throw ELumivaneError("Invalid date.");
    return Date;
}

} // namespace

int32_t DaysInMonth(int32_t Year, int32_t Month)
{
    static constexpr int32_t Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month indexes the table unchecked, so callers must pass 1..12; IsValidCivilDate tests the
    // month before it calls this.
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool IsValidCivilDate(int32_t Year, int32_t Month, int32_t Day)
{
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
           Day <= DaysInMonth(Year, Month);
}

bool TryEncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, TDayNumber& Result)
{
    if (!IsValidCivilDate(Year, Month, Day))
        return false;
    Result = static_cast<TDayNumber>(DaysFromCivil(Year, Month, Day) - DayZeroFromUnixEpoch);
    return true;
}

TDayNumber EncodeDayNumber(int32_t Year, int32_t Month, int32_t Day)
{
    TDayNumber Result = 0;
    if (!TryEncodeDayNumber(Year, Month, Day, Result))
        throw ELumivaneError("Invalid date.");
    return Result;
}

TCivilDate DecodeDayNumber(TDayNumber Day)
{
    // Inverse of DaysFromCivil.
    const int64_t Z = static_cast<int64_t>(Day) + DayZeroFromUnixEpoch + 719468;
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t DayOfEra = Z - Era * 146097;
    // The leap days passed so far are taken out before dividing by 365; the last term keeps day
    // 146096, the final day of an era, in year 399.
    const int64_t YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const int64_t MonthPart = (5 * DayOfYear + 2) / 153;
    const int64_t D = DayOfYear - (153 * MonthPart + 2) / 5 + 1;
    const int64_t M = MonthPart < 10 ? MonthPart + 3 : MonthPart - 9;
    const int64_t Y = YearOfEra + Era * 400 + (M <= 2 ? 1 : 0);
    return TCivilDate{static_cast<int32_t>(Y), static_cast<int32_t>(M), static_cast<int32_t>(D)};
}

int32_t DayOfWeek(TDayNumber Day)
{
    // Day 0 was a Saturday.
    const int64_t W = (static_cast<int64_t>(Day) + 6) % 7;
    // The remainder is negative for days before -6: day -7 gives -1, which becomes 6, a Saturday
    // like day 0.
    return static_cast<int32_t>(W < 0 ? W + 7 : W);
}

TLocalDateTime EncodeLocalDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour,
                                   int32_t Minute, int32_t Second)
{
    // The date is checked first, so input with both parts wrong reports "Invalid date."
    const TDayNumber D = EncodeDayNumber(Year, Month, Day);
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
        throw ELumivaneError("Invalid time.");
    return TLocalDateTime::FromDay(D, Hour * 3600 + Minute * 60 + Second);
}

int64_t UnixSecondsOfUTC(TLocalDateTime UTC)
{
    int64_t Result = 0;
    // Signed overflow would be undefined behaviour, so the builtin detects it and the function
    // raises instead.
    if (__builtin_add_overflow(UTC.Seconds, DayZeroFromUnixEpoch * SecondsPerDay, &Result))
        throw ELumivaneError("Invalid date.");
    return Result;
}

TLocalDateTime UTCDateTimeOfUnix(int64_t UnixSeconds)
{
    int64_t Result = 0;
    if (__builtin_sub_overflow(UnixSeconds, DayZeroFromUnixEpoch * SecondsPerDay, &Result))
        throw ELumivaneError("Invalid date.");
    return TLocalDateTime{Result};
}

std::string FormatDayText(TDayNumber Day)
{
    const TCivilDate Date = CheckedDate(DecodeDayNumber(Day));
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d", Date.Year, Date.Month, Date.Day);
    return Buffer;
}

std::string FormatLocalDateTimeText(TLocalDateTime Value)
{
    // Day() narrows to 32 bits: keep far-out values from wrapping into a plausible day.
    if (!InCalendarRange(Value))
        throw ELumivaneError("Invalid date.");
    const int32_t Second = Value.SecondOfDay();
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "T%02d:%02d:%02d", Second / 3600, Second / 60 % 60,
                  Second % 60);
    return FormatDayText(Value.Day()) + Buffer;
}
