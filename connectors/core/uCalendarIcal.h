#pragma once
// Every event instance of one CalDAV resource's iCalendar text that falls into a time range, as
// occurrence records: recurring events expanded through libical, detached exceptions
// (RECURRENCE-ID) in place of the instances they replace, cancelled components left out,
// times converted to local wall clock.
#include "uCalendarOccurrence.h"
#include "uIcalWallClock.h"
#include "uLibIcal.h"
#include "uLumivaneError.h"

#include <string>

// A calendar text that cannot be turned into occurrences; the message is the user's sentence.
class ECalendarData : public ELumivaneError {
public:
    using ELumivaneError::ELumivaneError;
};

// Most instances one call returns.
inline constexpr size_t MaxOccurrences = 20000;
// libical's status number of STATUS:CANCELLED.
inline constexpr int StatusCancelled = 10905;

// Data: one VCALENDAR text. RangeStartUTC and RangeEndUTC are read as UTC date-times.
// CurrentUser: the account's user name (an address, with or without "mailto:"), used to find
// the user's own attendee entry. ResourceURL is left for the caller. Raises ECalendarData;
// a failure yields nothing of the resource. Zones: the cache of the fetch the resource belongs
// to (the same results, its zones' clock changes worked out once for all the fetch's resources).
TCalendarOccurrences ParseCalendarOccurrences(const TIcalLibrary* LibraryInstance, const std::string& Data,
                                              TLocalDateTime RangeStartUTC, TLocalDateTime RangeEndUTC,
                                              const std::string& CurrentUser, TIcalZoneCache* Zones = nullptr);
