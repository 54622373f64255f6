/*
 * Converts between Unix seconds and local time by copying TCTm to and from the platform's std::tm,
 * so callers don't depend on that structure's layout. The conversions write to the caller's record
 * only once the run time has succeeded. LocalDateTimeNow builds on them and falls back to UTC.
 */
#include "uPortableTime.h"

#include <algorithm>
#include <ctime>
#include <limits>

// The casts between int64_t and time_t below rely on this to lose no bits.
static_assert(sizeof(time_t) == sizeof(int64_t), "64-bit time_t expected");

namespace {

void ToCTm(const std::tm& From, TCTm& To)
{
    To.Sec = From.tm_sec;
    To.Min = From.tm_min;
    To.Hour = From.tm_hour;
    To.MDay = From.tm_mday;
    To.Mon = From.tm_mon;
    To.Year = From.tm_year;
    To.WDay = From.tm_wday;
    To.YDay = From.tm_yday;
    To.IsDST = From.tm_isdst;
}

std::tm FromCTm(const TCTm& From)
{
    std::tm To{};
    To.tm_sec = From.Sec;
    To.tm_min = From.Min;
    To.tm_hour = From.Hour;
    To.tm_mday = From.MDay;
    To.tm_mon = From.Mon;
    To.tm_year = From.Year;
    To.tm_wday = From.WDay;
    To.tm_yday = From.YDay;
    To.tm_isdst = From.IsDST;
    return To;
}

} // namespace

TCTm* LumivaneLocalTime(const int64_t* Timer, TCTm* Value)
{
    if (Timer == nullptr || Value == nullptr)
        return nullptr;
    const time_t T = static_cast<time_t>(*Timer);
    std::tm Result{};
    if (localtime_r(&T, &Result) == nullptr)
        return nullptr;
    ToCTm(Result, *Value);
    return Value;
}

int64_t LumivaneMakeTime(TCTm* Value)
{
    if (Value == nullptr)
        return -1;
    std::tm Local = FromCTm(*Value);
    // mktime normalises the copy, so a failed conversion leaves Value as the caller filled it.
    const time_t Result = mktime(&Local);
    if (Result == static_cast<time_t>(-1))
        return -1;
    ToCTm(Local, *Value);
    return static_cast<int64_t>(Result);
}

int64_t LumivaneCurrentTime()
{
    return static_cast<int64_t>(time(nullptr));
}

TLocalDateTime LocalDateTimeNow()
{
    const int64_t Now = LumivaneCurrentTime();
    TCTm Tm;
    if (!LumivaneLocalTime(&Now, &Tm))
        return UTCDateTimeOfUnix(Now);
    // The C fields count years from 1900 and months from 0, so 124 and 0 become 2024 and 1. A leap
    // second, 60, is stored as 59.
    return EncodeLocalDateTime(Tm.Year + 1900, Tm.Mon + 1, Tm.MDay, Tm.Hour, Tm.Min, std::min(Tm.Sec, 59));
}
