#pragma once
// Calendar days and local wall-clock date-times held as integers.
//
// A day is numbered as whole days since 30 December 1899 (day 0), the numbering the stored
// files and the other calendar modules use. A local date-time is the number of seconds since
// that day's midnight, local wall clock and without a zone: day * 86400 + second of the day.
// Holding seconds rather than a fractional day count keeps 10:00 at 10:00 through every
// conversion. The zero value is midnight of day 0 and stands for "no date-time".
#include <compare>
#include <cstdint>
#include <string>

using TDayNumber = int32_t;

inline constexpr int64_t SecondsPerDay = 86400;
inline constexpr int32_t MinutesPerDay = 1440;

struct TCivilDate {
    int32_t Year = 0;
    int32_t Month = 0; // 1..12
    int32_t Day = 0;   // 1..31
};

struct TLocalDateTime {
    int64_t Seconds = 0;

    static constexpr TLocalDateTime FromDay(TDayNumber Day, int64_t SecondOfDay = 0)
    {
        return TLocalDateTime{static_cast<int64_t>(Day) * SecondsPerDay + SecondOfDay};
    }
    static constexpr TLocalDateTime FromDayMinute(TDayNumber Day, int64_t MinuteOfDay)
    {
        return FromDay(Day, MinuteOfDay * 60);
    }

    // The day this moment falls on (rounding down, also before day 0).
    constexpr TDayNumber Day() const
    {
        int64_t D = Seconds / SecondsPerDay;
        if (Seconds % SecondsPerDay < 0)
            --D;
        return static_cast<TDayNumber>(D);
    }
    // 0..86399.
    constexpr int32_t SecondOfDay() const
    {
        return static_cast<int32_t>(Seconds - static_cast<int64_t>(Day()) * SecondsPerDay);
    }
    // 0..1439; seconds within the minute are dropped.
    constexpr int32_t MinuteOfDay() const { return SecondOfDay() / 60; }
    constexpr bool IsZero() const { return Seconds == 0; }

    constexpr auto operator<=>(const TLocalDateTime&) const = default;
};

// Day numbers of 0001-01-01 and 9999-12-31, the range the stored text forms can hold.
inline constexpr TDayNumber FirstCalendarDay = -693593;
inline constexpr TDayNumber LastCalendarDay = 2958465;

// True when the date-time falls within the years 1 to 9999.
constexpr bool InCalendarRange(TLocalDateTime Value)
{
    return Value.Seconds >= FirstCalendarDay * SecondsPerDay &&
           Value.Seconds < (LastCalendarDay + 1) * SecondsPerDay;
}

// Days of Month (1..12) in Year.
int32_t DaysInMonth(int32_t Year, int32_t Month);

// True for a real date of the years 1 to 9999.
bool IsValidCivilDate(int32_t Year, int32_t Month, int32_t Day);

// The day number of a date; raises ELumivaneError "Invalid date." for anything that
// IsValidCivilDate refuses.
TDayNumber EncodeDayNumber(int32_t Year, int32_t Month, int32_t Day);
// As EncodeDayNumber, but false instead of raising.
bool TryEncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, TDayNumber& Result);

TCivilDate DecodeDayNumber(TDayNumber Day);

// 0 = Sunday .. 6 = Saturday.
int32_t DayOfWeek(TDayNumber Day);

// Hour, minute and second as a date-time; raises "Invalid date." like EncodeDayNumber and
// "Invalid time." for a time outside 00:00:00..23:59:59.
TLocalDateTime EncodeLocalDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour,
                                   int32_t Minute, int32_t Second);

// A date-time holding UTC wall-clock time, as Unix seconds, and back. UTCDateTimeOfUnix raises
// "Invalid date." for a value so far out that the day count would overflow.
int64_t UnixSecondsOfUTC(TLocalDateTime UTC);
TLocalDateTime UTCDateTimeOfUnix(int64_t UnixSeconds);

// "yyyy-mm-dd"; raises "Invalid date." outside the years 1 to 9999, whose text would not keep
// the fixed width the stored forms need.
std::string FormatDayText(TDayNumber Day);

// 'yyyy-mm-dd"T"hh:nn:ss', local and without a zone (19 characters); raises like
// FormatDayText.
std::string FormatLocalDateTimeText(TLocalDateTime Value);
