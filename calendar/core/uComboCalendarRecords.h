#pragma once
// The records that the calendar store exchanges with the rest of the system, the stored text
// forms of days and local date-times, and the identifier forms of the calendar database.
#include "uCalendarCapabilities.h"
#include "uCalendarDateTime.h"

#include <string>
#include <string_view>
#include <vector>

// One displayed event on one day: a local event or one day's row of a cached occurrence.
struct TComboEvent {
    std::string Id;         // "local-" or "remote-" plus a braced GUID
    std::string CalendarId;
    std::string Title;
    std::string Color;      // the calendar's colour, "#" and six hexadecimal digits
    TDayNumber EventDate = 0;
    int32_t StartMinute = 0; // 0..1439
    int32_t EndMinute = 0;   // exclusive, up to 1440
    bool IsRemote = false;
    bool IsAllDay = false;
    std::string Description;
    std::string Location;
    std::string HTMLDescription;
    std::string Participants;  // Participants JSON
    std::string ResponseStatus;
    std::string ResourceURL;
    std::string Reminders;     // Reminders JSON
    std::string WebURL;
    std::string MeetingURL;
    std::string ConferenceDetails;
    std::string EventStatus;
    std::string Attachments;   // Attachments JSON
    std::string OriginalTimeZone;
    std::string SeriesId;
    std::string RecurrenceId;
    bool Recurring = false;
    TLocalDateTime OccurrenceStart; // the whole occurrence, not this day's slice
    TLocalDateTime OccurrenceEnd;
};
using TComboEvents = std::vector<TComboEvent>;

// How many events one calendar has on one day.
struct TCalendarDayCount {
    TDayNumber Day = 0;
    std::string CalendarId;
    int32_t Count = 0;
};
using TCalendarDayCounts = std::vector<TCalendarDayCount>;

struct TComboCalendarInfo {
    std::string Id;
    std::string Name;
    std::string Color;
    bool Visible = false;
    bool IsLocal = false; // events live in the local events table
};
using TComboCalendarInfos = std::vector<TComboCalendarInfo>;

// The registration of one connected calendar.
struct TRemoteCalendar {
    std::string Id;
    std::string AccountId; // braced GUID; the credential-store key of the account
    std::string URL;       // CalDAV collection address, or the provider's own calendar id
    std::string Username;
    TInvitationSupport InvitationSupport = isUnknown;
    TCalDAVProviderKind CalDAVProvider = ckLegacy;
};
using TRemoteCalendars = std::vector<TRemoteCalendar>;

// A provider's calendar about to be registered.
struct TNewRemoteCalendar {
    std::string Id;
    std::string Name;
    std::string URL;
    TInvitationSupport InvitationSupport = isUnknown;
    TCalDAVProviderKind CalDAVProvider = ckLegacy;
};
using TNewRemoteCalendars = std::vector<TNewRemoteCalendar>;

struct TCalendarVisibility {
    std::string Id;
    bool Visible = false;
};
using TCalendarVisibilities = std::vector<TCalendarVisibility>;

// Identifier prefixes. Connected calendar ids are a provider prefix plus a braced upper-case
// GUID; the prefix alone picks the provider a calendar is written to.
inline constexpr std::string_view GoogleCalendarIdPrefix = "google-";
inline constexpr std::string_view MicrosoftWorkCalendarIdPrefix = "mswork-";
inline constexpr std::string_view MicrosoftPersonalCalendarIdPrefix = "mspersonal-";
inline constexpr std::string_view CalDAVCalendarIdPrefix = "caldav-";
inline constexpr std::string_view LocalEventIdPrefix = "local-";
inline constexpr std::string_view RemoteOccurrenceIdPrefix = "remote-";

// The provider of a connected calendar, from its id's prefix.
bool IsGoogleCalendar(std::string_view Id);
bool IsMicrosoftCalendar(std::string_view Id); // "mswork-" or "mspersonal-"
bool IsMicrosoftWorkCalendar(std::string_view Id);

// The colour a newly registered connected calendar gets.
inline constexpr std::string_view DefaultCalendarColor = "#3488d8";

// A stored 'yyyy-mm-dd"T"hh:nn:ss' text: exactly 19 characters with the separators in place
// and a valid date and time; false for anything else (Value is left unchanged then).
bool ParseCachedLocalDateTime(std::string_view Text, TLocalDateTime& Value);

// A stored "yyyy-mm-dd" day; raises ELumivaneError "A cached calendar day is not a valid
// date." for any other text.
TDayNumber ParseStoredDayText(std::string_view Text);

// The occurrence times a row without usable stored ones shows: its day plus its minutes.
void FillDayMinuteOccurrenceTimes(TComboEvent& Event);
