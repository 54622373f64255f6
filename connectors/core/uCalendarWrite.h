#pragma once
// The iCalendar text of CalDAV event resources for the calendar's remote writes: new events
// (single and recurring, with description), guests, and edits of single events and of recurring
// series (one occurrence as a detached exception, answers, the whole series). Every operation is
// a pure function from text to text: the caller fetches the resource, passes its text here and
// stores what comes back. Texts written here use CRLF and the product identifier below; edited
// resources come back in libical's serialisation of the whole tree.
//
// Every edit keeps what it does not change. A resource that libical could not read whole (a
// property it replaced by X-LIC-ERROR, a component or parameter value it dropped) is refused
// rather than written back with that part missing.
//
// Errors are ELumivaneError with the user's sentence; nothing is returned on failure, and every
// libical tree is freed on every path.
#include "uCalendarDateTime.h"
#include "uLibIcal.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* CalendarProductId = "-//Lumivane//ComboCalendar//EN";

// The clock of DTSTAMP and LAST-MODIFIED (Unix seconds); LumivaneCurrentTime unless a test set
// another. Returns the clock that was in use.
using TCalendarWriteClock = int64_t (*)();
TCalendarWriteClock SetCalendarWriteClock(TCalendarWriteClock Clock);

// --- Shared helpers ---------------------------------------------------------------------------

// The UTC text ("20261201T080000Z") of a local day (the day of EventDate) and minute of the day,
// 1440 being the next midnight. Raises "Invalid event time." outside 0..1440 and "That local
// time does not exist. Choose another time." inside a daylight-saving gap.
std::string UTCValue(TLocalDateTime EventDate, int32_t Minute);
// The Unix seconds of that moment, after the same checks.
int64_t LocalEventUnix(TLocalDateTime EventDate, int32_t Minute);
// The same moment as floating local text ("20261201T090000"), after the same checks.
std::string LocalValue(TLocalDateTime EventDate, int32_t Minute);
// RFC 5545 TEXT escaping: backslash, ";", ",", then line breaks (CRLF, LF, CR) as "\n".
std::string EscapeICal(const std::string& S);

// Local wall-clock time of a libical time: zoned values converted to the computer's zone,
// floating values and dates as written. Raises "The event has no end time." for the null time.
TLocalDateTime CalendarLocalTime(const TIcalLibrary& LibraryInstance, const TIcalTime& Value);
// As CalendarLocalTime, after giving a timed value that libical left without a zone the built-in
// zone its property (Kind) names by TZID.
TLocalDateTime EventLocalTime(const TIcalLibrary& LibraryInstance, icalcomponent* Component,
                              icalproperty_kind Kind, TIcalTime Value);

// The only VEVENT of the tree.
icalcomponent* SingleEventComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root);
// The only VEVENT of the tree, which must not recur (no RRULE, RDATE, EXRULE, EXDATE or
// RECURRENCE-ID).
icalcomponent* SimpleComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root);

// --- New events and guests --------------------------------------------------------------------

std::string NewCalendarEvent(const std::string& UID, const std::string& Title, TLocalDateTime EventDate,
                             int32_t StartMinute, int32_t EndMinute);
// Data as NewCalendarEvent or NewRecurringCalendarEvent wrote it, with a folded DESCRIPTION.
std::string AddNewEventDescription(const std::string& Data, const std::string& Description);
// The UNTIL value of a repeat rule ending on the day of EndDate: local 23:59:59, in UTC.
std::string RecurrenceUntilUTC(TLocalDateTime EndDate);
// RuleLine: "RRULE:..." (one line). TimeZone: the computer's IANA zone name; its VTIMEZONE is
// copied from AssetDirectory/libical-zoneinfo/<zone>.ics.
std::string NewRecurringCalendarEvent(const std::string& UID, const std::string& Title, TLocalDateTime EventDate,
                                      int32_t StartMinute, int32_t EndMinute, const std::string& RuleLine,
                                      const std::string& TimeZone, const std::string& AssetDirectory);
// Adds the organizer (chosen from the server's SchedulingAddresses, preferring Username) and the
// Guests (plain e-mail addresses) as attendees; SEQUENCE is raised for an existing event that
// gained attendees.
std::string AddCalendarGuests(const TIcalLibrary& LibraryInstance, const std::string& Data, const std::string& Username,
                              const std::vector<std::string>& SchedulingAddresses,
                              const std::vector<std::string>& Guests, bool IsNew);

// --- Single events ----------------------------------------------------------------------------

// Raises unless Data holds one plain, non-recurring event (before it is deleted).
void CheckSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data);
// The event that may be edited (timed, within one local day), with its local start and end; an
// event given with DURATION ends at its start plus that duration.
icalcomponent* EditableTimedComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root,
                                      TLocalDateTime& OriginalStart, TLocalDateTime& OriginalEnd);
std::string UpdateSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                      const std::string& Title, TLocalDateTime EventDate, int32_t StartMinute,
                                      int32_t EndMinute);
// A drag: refused when the stored time no longer is the one displayed (OriginalDate and minutes).
std::string MoveSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                    TLocalDateTime OriginalDate, int32_t OriginalStartMinute,
                                    int32_t OriginalEndMinute, TLocalDateTime NewDate, int32_t NewStartMinute);
// Response: "ACCEPTED", "TENTATIVE" or "DECLINED", set on every attendee entry of UserAddress.
std::string SetCalendarResponse(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                const std::string& UserAddress, const std::string& Response);

// --- Recurring events -------------------------------------------------------------------------
// An occurrence is named by SeriesId (the series UID) and RecurrenceId (decimal Unix seconds of
// the instance's start as the series defines it), as the expansion reports them, and by the day
// and minutes it was displayed at.

// Raises unless the occurrence is found exactly once, at the displayed time, in a resource that
// holds only that series with one master.
void CheckRecurringOccurrence(const TIcalLibrary& LibraryInstance, const std::string& Data, const std::string& SeriesId,
                              const std::string& RecurrenceId, TLocalDateTime OriginalDate, int32_t OriginalStart,
                              int32_t OriginalEnd);
// Writes (or replaces) the occurrence's detached exception: moved and retitled, or cancelled at
// its original time.
std::string ChangeRecurringOccurrence(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                      const std::string& SeriesId, const std::string& RecurrenceId,
                                      TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                      const std::string& Title, TLocalDateTime NewDate, int32_t NewStart,
                                      int32_t NewEnd, bool Cancelled, bool AdvanceSequence);
// Answers one occurrence: PARTSTAT in that occurrence's exception only.
std::string SetRecurringCalendarResponse(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                         const std::string& SeriesId, const std::string& RecurrenceId,
                                         TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                         const std::string& Title, const std::string& UserAddress,
                                         const std::string& Response);
// Title and daily time of a simple series in the computer's zone (LocalTimeZone), keeping its
// first day and its rule.
std::string UpdateRecurringCalendarSeries(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                          const std::string& SeriesId, const std::string& RecurrenceId,
                                          TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                          const std::string& Title, int32_t NewStart, int32_t NewEnd,
                                          const std::string& LocalTimeZone);
// Fresh DTSTAMP and LAST-MODIFIED; with AdvanceSequence, SEQUENCE one higher.
void TouchCalendarComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Component, bool AdvanceSequence);
