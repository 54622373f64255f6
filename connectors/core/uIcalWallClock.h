#pragma once
// Wall-clock readings of an iCalendar time zone and the instants they stand for, on libical's
// zone data (its built-in zones and the VTIMEZONE components of a resource).
//
// A wall-clock reading is held as "wall seconds": the seconds since 1970-01-01 00:00 of that
// reading taken as if it were UTC. Recurrence rules are iterated in wall seconds; only the
// result is turned into an instant, so a clock change never shifts the instances that follow it.
#include "uLibIcal.h"

#include <cstdint>
#include <optional>

// The wall seconds of a libical time's fields (a date counts as its midnight); its zone is not
// looked at. Empty for a null time or one outside the years 1 to 9999.
std::optional<int64_t> WallSecondsOf(const TIcalTime& Value);

// A floating libical time (no zone) with the fields of `Wall`; a date when IsDate. A null time
// for a reading outside the years 1 to 9999.
TIcalTime FloatingTimeOf(int64_t Wall, bool IsDate);

class TIcalWallClock {
public:
    // Zone: a libical zone; null (floating) or libical's UTC zone read every wall time as UTC.
    TIcalWallClock(const TIcalLibrary& Lib, const icaltimezone* Zone);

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
std::optional<int64_t> IcalInstantOf(const TIcalLibrary& Lib, const TIcalTime& Value);
