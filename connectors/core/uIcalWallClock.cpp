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

TIcalZoneCache::TResource::TResource(TIcalZoneCache* Cache, icalcomponent* Root) : FCache(Cache)
{
    if (!FCache)
        return;
    FCache->FCurrent.clear();
    const TIcalLibrary& Lib = FCache->FLib;
    for (icalcomponent* Z = Lib.FirstComponent(Root, ICAL_VTIMEZONE_COMPONENT); Z;
         Z = Lib.NextComponent(Root, ICAL_VTIMEZONE_COMPONENT)) {
        // The zone libical gives times of this TZID (the first VTIMEZONE of that name).
        icalproperty* Id = Lib.FirstProperty(Z, ICAL_TZID_PROPERTY);
        const char* Name = Id ? Lib.GetTZIDProperty(Id) : nullptr;
        icaltimezone* Zone = Name ? Lib.FindTimezone(Root, Name) : nullptr;
        icalcomponent* Definition = Zone ? Lib.TimezoneComponent(Zone) : nullptr;
        if (!Definition || Definition != Z)
            continue;
        char* Buffer = Lib.ComponentAsStringR(Definition);
        if (!Buffer)
            continue;
        std::string Text(Buffer);
        Lib.FreeBuffer(Buffer);
        auto Found = FCache->FZones.find(Text);
        if (Found == FCache->FZones.end()) {
            if (FCache->FZones.size() >= MaxZones)
                continue;
            // The zone owns the copy once it has taken it.
            TIcalComponentTree Copy(Lib.CloneComponent(Definition), TIcalComponentFree{&Lib});
            TIcalZonePtr Own(Copy ? Lib.NewTimezone() : nullptr, TIcalZoneFree{&Lib});
            if (!Own || !Lib.SetTimezoneComponent(Own.get(), Copy.get()))
                continue;
            Copy.release();
            Found = FCache->FZones.emplace(std::move(Text), std::move(Own)).first;
        }
        FCache->FCurrent.emplace_back(Zone, Found->second.get());
    }
}

TIcalZoneCache::TResource::~TResource()
{
    // The resource's zones go with its tree; a later one may reuse their addresses.
    if (FCache)
        FCache->FCurrent.clear();
}

const icaltimezone* TIcalZoneCache::Equivalent(const icaltimezone* Zone) const
{
    for (const auto& [Mine, Shared] : FCurrent)
        if (Mine == Zone)
            return Shared;
    return Zone;
}

TIcalWallClock::TIcalWallClock(const TIcalLibrary& Lib, const icaltimezone* Zone, const TIcalZoneCache* Zones)
    : FLib(Lib)
{
    if (Zones)
        Zone = Zones->Equivalent(Zone);
    FZone = Zone == Lib.GetUTC() ? nullptr : const_cast<icaltimezone*>(Zone);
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

std::optional<int64_t> IcalInstantOf(const TIcalLibrary& Lib, const TIcalTime& Value, const TIcalZoneCache* Zones)
{
    const std::optional<int64_t> wall = WallSecondsOf(Value);
    if (!wall)
        return std::nullopt;
    return TIcalWallClock(Lib, Value.is_date ? nullptr : Value.zone, Zones).InstantOf(*wall);
}
