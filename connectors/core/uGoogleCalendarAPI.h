#pragma once
// The client of the Google Calendar API v3: a stored refresh token turned into an access token,
// an account's calendars, the events of a calendar in a date range as occurrence records, and
// the writes of the event editor (create, change, move, delete, answer, and a whole series'
// time) with an optimistic-concurrency check on the event's ETag: every write reads the event
// first and sends "If-Match" with the version it read, so a change made on Google in between
// fails with "The event changed on Google. Refresh the calendar and try again.".
//
// Every request goes through GoogleHTTPRequest; every path segment and query value taken from
// data is percent-encoded. No state is shared: the sync thread, the sign-in thread and the UI
// thread each make their own calls. Failures raise ELumivaneError with the user's sentence, and
// no sentence quotes a reply or a token.
#include "uCalendarOccurrence.h"
#include "uComboCalendarRecords.h"
#include "uGoogleCalendarOAuth.h"
#include "uGoogleHTTP.h"
#include "uLumivaneError.h"
#include "uProviderJSON.h"

#include <cstdint>
#include <string>
#include <vector>

// As whom and where the client talks to Google: the build's client id, the secret stored for
// it (an empty ClientSecret) and Google's own addresses, unless a test names its own.
struct TGoogleConnection {
    std::string ClientId = LumivaneGoogleClientId;
    std::string ClientSecret; // empty: the desktop client secret stored in the keyring
    TProviderService Service = GoogleService();
};

// Most pages one listing follows, most events one calendar may give for one range.
inline constexpr int MaxGooglePages = 100;
inline constexpr size_t MaxGoogleEvents = 50000;

// The refresh-token grant: an access token for the account. An empty `ClientSecret` means the
// secret stored for the connection's client id.
std::string GoogleAccessToken(const std::string& RefreshToken, const std::string& ClientSecret,
                              const TGoogleConnection& Connection = {});

// The account's calendars in Google's order, each with a new "google-" id and its Google
// calendar id as URL; `AccountEmail` receives the id of the primary calendar.
TNewRemoteCalendars GoogleListCalendars(const std::string& AccessToken, std::string& AccountEmail,
                                        const TGoogleConnection& Connection = {});

// The events of a calendar overlapping the local range, recurring events expanded by Google.
// Cancelled items are left out, and so is an event whose dates cannot be kept (an end before
// its start, a day outside the years 1 to 9999): the calendar's other events are still listed.
TCalendarOccurrences GoogleListEvents(const std::string& AccessToken, const std::string& CalendarId,
                                      TLocalDateTime RangeStart, TLocalDateTime RangeEnd,
                                      const TGoogleConnection& Connection = {});

// The writes. Each takes the account's refresh token and obtains its own access token first.
// `EventDate`, `OriginalDate` and `NewDate` are local days; minutes count from their midnight,
// 1440 being the next midnight; a zero ExpectedStart means no occurrence check.
void GoogleSaveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                     bool IsNew, const std::vector<std::string>& Guests, const std::string& RecurrenceRule,
                     const std::string& RecurrenceTimeZone, const std::string& ExpectedSeriesId,
                     TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, bool CreateConference,
                     const std::string& ExtraDescription, const TGoogleConnection& Connection = {});
void GoogleDeleteEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                       const std::string& ExpectedSeriesId, bool DeleteSeries, TLocalDateTime ExpectedStart,
                       TLocalDateTime ExpectedEnd, const TGoogleConnection& Connection = {});
// A whole series' new time (and its title), chosen from one of its unchanged occurrences.
void GoogleSaveSeriesEvent(const std::string& RefreshToken, const std::string& CalendarId,
                           const std::string& EventId, const std::string& SeriesId, const std::string& Title,
                           TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd, int32_t NewStart,
                           int32_t NewEnd, const std::string& LocalTimeZone,
                           const TGoogleConnection& Connection = {});
// A timed event moved to another day and start; it keeps its duration and its own title.
void GoogleMoveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd, TDayNumber NewDate,
                     int32_t NewStart, const std::string& ExpectedSeriesId,
                     const TGoogleConnection& Connection = {});
// The user's answer ("ACCEPTED", "TENTATIVE" or "DECLINED", any case).
void GoogleRespondToEvent(const std::string& RefreshToken, const std::string& CalendarId,
                          const std::string& EventId, const std::string& Response,
                          const std::string& ExpectedSeriesId, const TGoogleConnection& Connection = {});

// --- The reading of one event, for the listing and the writes -----------------------------------

// The occurrence record of one Google event object; `Defaults` is the calendar's
// "defaultReminders" array of the listing, or nullptr. Raises the event-parsing sentences;
// dates that cannot be kept raise EGoogleEventDates.
TCalendarOccurrence ParseGoogleEventObject(const TProviderJson& Event, const TProviderJson* Defaults);

// The Reminders JSON of an event: empty text without a "reminders" object.
std::string GoogleReminderJSON(const TProviderJson& Event, const TProviderJson* Defaults);

// The local date-time of an event's "start" or "end" object; `IsAllDay` for a "date" value.
TLocalDateTime EventDate(const TProviderJson* Obj, bool& IsAllDay);

// An event whose dates are well formed but cannot be kept: an all-day day that is no real date
// of the years 1 to 9999, a time outside those years, or an all-day end before its start.
class EGoogleEventDates : public ELumivaneError {
public:
    using ELumivaneError::ELumivaneError;
};

// The UTC text ("2026-03-29T00:30:00Z") of a local day and minute, 1440 being the next
// midnight; raises "Invalid event time." and, for a time the clock skips, "That local time does
// not exist. Choose another time.".
std::string LocalRFC3339(TDayNumber EventDate, int32_t Minute);
