#include "uIcalWallClock.h"

#include "uCalendarDateTime.h"

namespace {

// Unix day 0 (1970-01-01) in the calendar's day numbering.
constexpr int64_t UnixEpochDay = 25569;

// How far from a wall time the offsets before and after a possible clock change are read: more
// than any zone's distance from UTC, less than the time between two changes of a real zone.
constexpr int64_t ChangeWindow = SecondsPerDay;

} // namespace

std::optional<int64_t> WallSecondsOf(const TIcalTime& Value)
{
    TDayNumber day = 0;
    if (Value.year == 0 || !TryEncodeDayNumber(Value.year, Value.month, Value.day, day))
        return std::nullopt;
    const int64_t seconds = Value.is_date ? 0 : Value.hour * 3600 + Value.minute * 60 + Value.second;
    return (day - UnixEpochDay) * SecondsPerDay + seconds;
}

TIcalTime FloatingTimeOf(int64_t Wall, bool IsDate)
{
    TIcalTime t{};
    const TLocalDateTime local{Wall + UnixEpochDay * SecondsPerDay};
    if (!InCalendarRange(local))
        return t;
    const TCivilDate date = DecodeDayNumber(local.Day());
    const int32_t second = IsDate ? 0 : local.SecondOfDay();
    t.year = date.Year;
    t.month = date.Month;
    t.day = date.Day;
    t.hour = second / 3600;
    t.minute = second / 60 % 60;
    t.second = second % 60;
    t.is_date = IsDate ? 1 : 0;
    return t;
}

TIcalWallClock::TIcalWallClock(const TIcalLibrary& Lib, const icaltimezone* Zone)
    : FLib(Lib), FZone(Zone == Lib.GetUTC() ? nullptr : const_cast<icaltimezone*>(Zone))
{
}

int64_t TIcalWallClock::OffsetAt(int64_t Instant) const
{
    TIcalTime utc = FLib.TimeFromUnix(static_cast<time_t>(Instant), 0, FLib.GetUTC());
    int isDaylight = 0;
    return FLib.UTCOffsetOfUTCTime(FZone, &utc, &isDaylight);
}

int64_t TIcalWallClock::InstantOf(int64_t Wall) const
{
    if (!FZone)
        return Wall;
    const int64_t before = OffsetAt(Wall - ChangeWindow);
    const int64_t after = OffsetAt(Wall + ChangeWindow);
    if (before == after)
        return Wall - before;
    // A change near this wall time: each offset gives a candidate, valid when the zone really
    // has that offset at the candidate instant.
    const int64_t early = Wall - before, late = Wall - after;
    const bool earlyValid = OffsetAt(early) == before, lateValid = OffsetAt(late) == after;
    if (earlyValid && lateValid)
        return std::min(early, late); // shown twice: the first
    if (lateValid)
        return late;
    return early; // valid alone, or the wall time is in a gap: the offset before it
}

int64_t TIcalWallClock::WallOf(int64_t Instant) const
{
    return FZone ? Instant + OffsetAt(Instant) : Instant;
}

std::optional<int64_t> IcalInstantOf(const TIcalLibrary& Lib, const TIcalTime& Value)
{
    const std::optional<int64_t> wall = WallSecondsOf(Value);
    if (!wall)
        return std::nullopt;
    return TIcalWallClock(Lib, Value.is_date ? nullptr : Value.zone).InstantOf(*wall);
}
