#pragma once
// The Microsoft Graph calendar connector, for work or school accounts (calendar ids beginning
// "mswork-") and personal accounts ("mspersonal-"): an account's stored refresh token turned
// into an access token (the rotated refresh token stored back), the account's identity and
// calendars, the events of a calendar in a date range as occurrence records, and the five
// writes of the event editor. Every write first checks that the account may change the
// calendar, reads the event's current version and checks that it is still the event the user
// saw, then writes with "If-Match" on that version, so a change made elsewhere in between fails
// with "The event changed on Microsoft. Refresh the calendar and try again.".
//
// Every request goes through MicrosoftHTTPRequest; every path segment and query value taken
// from data is percent-encoded. Nothing is cached and no state is shared: the sync thread, the
// sign-in thread and the UI thread each make their own calls. Failures raise ELumivaneError with
// the user's sentence; no sentence quotes a reply or a token.
#include "uCalendarOccurrence.h"
#include "uComboCalendarRecords.h"
#include "uMicrosoftHTTP.h"
#include "uProviderJSON.h"

#include <cstdint>
#include <string>
#include <vector>

// The client id the program is registered with at the Microsoft identity platform (a public
// client: no secret exists): a setting of the build (LUMIVANE_MICROSOFT_CLIENT_ID), empty when
// the build has none.
extern const std::string MicrosoftClientId;

// As whom and where the connector talks to Microsoft: the build's client id and Microsoft's own
// addresses, unless a test names its own.
struct TMicrosoftConnection {
    std::string ClientId = MicrosoftClientId;
    TMicrosoftEndpoints Endpoints;
};

// Which calendars are Microsoft's: IsMicrosoftCalendar and IsMicrosoftWorkCalendar of the
// calendar records (the id prefixes "mswork-" and "mspersonal-").

// "openid offline_access User.Read Calendars.ReadWrite " followed by
// "Calendars.ReadWrite.Shared" for a work account or "Calendars.Read.Shared" for a personal one.
std::string MicrosoftScopes(bool WorkAccount);

// Most pages and events one listing follows.
inline constexpr int MaxMicrosoftCalendarPages = 100;
inline constexpr int MaxMicrosoftEventPages = 500;
inline constexpr size_t MaxMicrosoftEvents = 50000;

// The refresh-token grant for the account whose refresh token is stored under `AccountId`: an
// access token. A new refresh token in the reply replaces the stored one before this returns,
// but only while the account still has one stored: an account removed while the request ran
// gets nothing written back.
std::string MicrosoftAccessToken(const std::string& AccountId, bool WorkAccount,
                                 const TMicrosoftConnection& Connection = {});

// The signed-in user's e-mail address ("mail", else "userPrincipalName") when the user is the
// Graph user `ExpectedAccountId` (letter case ignored) and the address is one plain address;
// else empty. Request failures raise.
std::string MicrosoftAccountEmail(const std::string& Token, const std::string& ExpectedAccountId,
                                  const TMicrosoftConnection& Connection = {});

// The account's calendars in Graph's order, each with a new "mswork-" or "mspersonal-" id and
// its Graph calendar id as URL; a calendar the account may not change is named with
// " (read-only)" after it. `AccountId` receives the Graph user id.
TNewRemoteCalendars MicrosoftListCalendars(const std::string& Token, bool WorkAccount, std::string& AccountId,
                                           const TMicrosoftConnection& Connection = {});

// Every event instance Graph lists for the calendar (its Graph id) over the local range
// widened by a day on each side; cancelled instances are left out.
TCalendarOccurrences MicrosoftListEvents(const std::string& Token, const std::string& CalendarId,
                                         TLocalDateTime RangeStart, TLocalDateTime RangeEnd,
                                         const TMicrosoftConnection& Connection = {});

// --- The writes of the event editor --------------------------------------------------------------
// Each takes its own access token for `AccountId`. `CalendarId` is the Graph calendar id (the
// registration's URL) and `EventId` the Graph event id (the occurrence's ResourceURL).
// `EventDate`, `OriginalDate` and `NewDate` are local days; minutes count from their midnight,
// 1440 being the next midnight. `ExpectedSeriesId` is the cached occurrence's series (empty for
// a single event); a zero `ExpectedStart` means no check of the occurrence's times.

// Creates (`IsNew`) or changes one event or occurrence. `RecurrenceJSON` (made by
// RecurrenceMicrosoftJSON) and `RecurrenceTimeZone` (a Windows zone name) only for a new
// repeating event; `CreateConference` asks for a Teams meeting and `ExtraDescription` is a
// plain-text description, both only for a new event. Guests are only ever added.
void MicrosoftSaveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        const std::string& Title, bool WorkAccount, TDayNumber EventDate, int32_t StartMinute,
                        int32_t EndMinute, bool IsNew, const std::vector<std::string>& Guests,
                        const std::string& RecurrenceJSON, const std::string& RecurrenceTimeZone,
                        const std::string& ExpectedSeriesId, TLocalDateTime ExpectedStart,
                        TLocalDateTime ExpectedEnd, bool CreateConference, const std::string& ExtraDescription,
                        const TMicrosoftConnection& Connection = {});
// Deletes one event or occurrence, or with `DeleteSeries` the whole series of the occurrence.
void MicrosoftDeleteEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                          bool WorkAccount, const std::string& ExpectedSeriesId, bool DeleteSeries,
                          TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd,
                          const TMicrosoftConnection& Connection = {});
// A whole series' new title and time of day, chosen from one of its unchanged occurrences;
// `LocalTimeZone` is the Windows name of the computer's zone, which the series must use.
void MicrosoftSaveSeriesEvent(const std::string& AccountId, const std::string& CalendarId,
                              const std::string& EventId, const std::string& SeriesId, const std::string& Title,
                              bool WorkAccount, TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd,
                              int32_t NewStart, int32_t NewEnd, const std::string& LocalTimeZone,
                              const TMicrosoftConnection& Connection = {});
// A timed event or occurrence moved to another day and start; it keeps its length and the
// title stored on Microsoft.
void MicrosoftMoveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        bool WorkAccount, TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                        TDayNumber NewDate, int32_t NewStart, const std::string& ExpectedSeriesId,
                        const TMicrosoftConnection& Connection = {});
// The user's answer to an invitation: "ACCEPTED", "TENTATIVE" or "DECLINED" (any letter case).
void MicrosoftRespondToEvent(const std::string& AccountId, const std::string& CalendarId,
                             const std::string& EventId, const std::string& Response, bool WorkAccount,
                             const std::string& ExpectedSeriesId, const TMicrosoftConnection& Connection = {});

// --- The reading of one event, shared by the listing and the writes -------------------------------
namespace microsoft {

// The Graph base followed by a relative path.
std::string GraphPath(const TMicrosoftConnection& Connection, const std::string& Path);

// A reply that must be a JSON object ("Microsoft returned invalid calendar data." otherwise).
TProviderJson ReadObject(const std::string& S);
// GET of a full Graph address with the access token, read by ReadObject.
TProviderJson APIGet(const TMicrosoftConnection& Connection, const std::string& Token, const std::string& URL);

// A Graph date-time object ({"dateTime", "timeZone"}, UTC only) as local wall-clock time.
TLocalDateTime GraphDate(const TProviderJson* Obj);

// A Graph answer word as a participation word: "accepted" -> "ACCEPTED", "tentativelyAccepted"
// -> "TENTATIVE", "declined" -> "DECLINED", "organizer" -> empty (the user organises the event
// and has nothing to answer), anything else -> "NEEDS-ACTION". Letter case is ignored.
std::string ResponseStatus(const std::string& S);

// One Graph event as an occurrence record.
TCalendarOccurrence ParseEvent(const TProviderJson& Event);

// A local day and minute (1440 = the next midnight) as UTC text "2025-03-01T13:00:00"; raises
// "Invalid event time." outside 0..1440 and "That local time does not exist. Choose another
// time." for a time the clock skips.
std::string LocalUTC(TDayNumber EventDate, int32_t Minute);

} // namespace microsoft
