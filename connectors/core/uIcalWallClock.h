#pragma once
// Wall-clock readings of an iCalendar time zone and the instants they stand for, on libical's
// zone data (its built-in zones and the VTIMEZONE components of a resource).
//
// A wall-clock reading is held as "wall seconds": the seconds since 1970-01-01 00:00 of that
// reading taken as if it were UTC. Recurrence rules are iterated in wall seconds; only the
// result is turned into an instant, so a clock change never shifts the instances that follow it.
#include "uLibIcal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A zone of the binding's own (icaltimezone_new), freed with its VTIMEZONE.
struct TIcalZoneFree {
    const TIcalLibrary* Lib;
    void operator()(icaltimezone* Zone) const { Lib->FreeTimezone(Zone, 1); }
};
using TIcalZonePtr = std::unique_ptr<icaltimezone, TIcalZoneFree>;

// The zones of the resources of one fetch, shared between resources that carry the same
// VTIMEZONE. libical works out a zone's clock changes from its observances' first years (often
// decades back) on first use, which costs far more than reading the resource; since every resource of a
// CalDAV calendar carries its own copy of the zones it uses, the same changes were worked out
// again for each of them. A resource's zone whose definition (the whole VTIMEZONE text) was seen
// before in the fetch stands in for the cache's own zone of that definition, whose changes are
// worked out once. A zone of a different definition under the same TZID is a zone of its own.
//
// One cache serves one thread; the resource being read is announced with TResource.
class TIcalZoneCache {
public:
    explicit TIcalZoneCache(const TIcalLibrary& Lib) : FLib(Lib) {}
    TIcalZoneCache(const TIcalZoneCache&) = delete;
    TIcalZoneCache& operator=(const TIcalZoneCache&) = delete;

    // While it exists, the zones of `Root` (a parsed VCALENDAR) are read through the cache.
    class TResource {
    public:
        TResource(TIcalZoneCache* Cache, icalcomponent* Root);
        ~TResource();
        TResource(const TResource&) = delete;
        TResource& operator=(const TResource&) = delete;

    private:
        TIcalZoneCache* FCache;
    };

    // The shared zone standing for `Zone` of the current resource, else `Zone` itself.
    const icaltimezone* Equivalent(const icaltimezone* Zone) const;

    // Most definitions one cache keeps; zones of further ones are read as they are.
    static constexpr size_t MaxZones = 64;

private:
    const TIcalLibrary& FLib;
    std::map<std::string, TIcalZonePtr> FZones; // definition text -> the cache's own zone
    std::vector<std::pair<const icaltimezone*, const icaltimezone*>> FCurrent; // the resource's
};

// The wall seconds of a libical time's fields (a date counts as its midnight); its zone is not
// looked at. Empty for a null time or one outside the years 1 to 9999.
std::optional<int64_t> WallSecondsOf(const TIcalTime& Value);

// A floating libical time (no zone) with the fields of `Wall`; a date when IsDate. A null time
// for a reading outside the years 1 to 9999.
TIcalTime FloatingTimeOf(int64_t Wall, bool IsDate);

class TIcalWallClock {
public:
    // Zone: a libical zone; null (floating) or libical's UTC zone read every wall time as UTC.
    // With `Zones`, a zone of the current resource is read through its shared equivalent.
    TIcalWallClock(const TIcalLibrary& Lib, const icaltimezone* Zone, const TIcalZoneCache* Zones = nullptr);

    // True when wall seconds and Unix seconds are the same (UTC or no zone).
    bool IsIdentity() const { return FZone == nullptr; }

    // The instant (Unix seconds) of a wall time, as RFC 5545 3.3.5 reads local times: one that
    // falls into a gap (the clock jumped over it) is read with the offset before the gap, so it
    // moves forward by the gap's length; one that occurs twice (the clock was set back) is the
    // first of the two.
    int64_t InstantOf(int64_t Wall) const;

    // The wall seconds the zone's clock shows at an instant.
    int64_t WallOf(int64_t Instant) const;

private:
    // UTC offset in seconds at an instant.
    int64_t OffsetAt(int64_t Instant) const;

    const TIcalLibrary& FLib;
    icaltimezone* FZone; // null for the identity clock
};

// The instant of a libical time in its own zone (floating and dates as if UTC). Empty when the
// time is null or out of range.
std::optional<int64_t> IcalInstantOf(const TIcalLibrary& Lib, const TIcalTime& Value,
                                     const TIcalZoneCache* Zones = nullptr);
