#pragma once
// The instances of one iCalendar event (RFC 5545 3.8.5): DTSTART, the RRULE instances and the
// RDATEs, without the EXDATEs and EXRULE instances. Rules are iterated by libical's recurrence
// iterator in the event's own wall-clock time; each wall time then becomes an instant with the
// zone's gap and repeated-hour rule (uIcalWallClock), so a clock change moves only the instance
// that falls into it. The work of the iteration is estimated first and bounded.
#include "uIcalWallClock.h"
#include "uLibIcal.h"

#include <cstdint>
#include <functional>

// One instance: start and end as Unix seconds; for a floating or all-day event, the wall-clock
// readings taken as UTC.
struct TIcalInstance {
    int64_t Start = 0;
    int64_t End = 0;
};

// Upper bound of the recurrence iterator's work for one event, in iterator steps (about a
// second of libical's time).
inline constexpr double MaxRecurrenceWork = 500000;

// Calls Found for every instance of Event (a VEVENT of Root) that belongs to the range
// [RangeFrom, RangeTo) of Unix seconds: one that overlaps it, or one of no length that starts in
// it. Order: DTSTART, each RRULE's instances, then the RDATEs; an instant comes once. Start is the
// event's DTSTART with its zone attached. The end is the start plus the event's length: DTEND
// (in its own zone) minus DTSTART as exact time, or DURATION, whose days and weeks are counted on
// the wall clock and the rest as exact time; an all-day event lasts whole days, at least one.
// Raises ECalendarData "A recurring event repeats too often to be shown." before iterating a rule
// that would take too long. With `Zones`, Root's zones are read through the zone cache.
void ForEachEventInstance(const TIcalLibrary& Lib, icalcomponent* Root, icalcomponent* Event, const TIcalTime& Start,
                          int64_t RangeFrom, int64_t RangeTo, const std::function<void(const TIcalInstance&)>& Found,
                          const TIcalZoneCache* Zones = nullptr);

// Whether libical can work out the clock changes of a VTIMEZONE up to HorizonYear in a fraction of
// a second: every observance rule repeats yearly, and all of them together give a bounded number
// of changes. libical expands a zone's rules from each observance's DTSTART when the zone is first
// used; a rule such as FREQ=SECONDLY would take minutes and gigabytes.
bool ZoneRulesBounded(const TIcalLibrary& Lib, icalcomponent* Timezone, int HorizonYear);
