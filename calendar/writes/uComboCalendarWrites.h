#pragma once
// The writes of the user's changes to events of connected calendars: create or change, delete,
// move and answer. Each write finds the calendar's registration in the store, picks the provider
// by the calendar id's prefix, reads the account secret where that provider needs it, and makes
// one provider call, which reads the event's current version and writes conditionally on it. A
// write never touches the local cache: the caller announces a successful write (the view's
// calendar-written signal) and the next fetch brings the change.
//
// Every failure raises ELumivaneError (or a subclass) with the user's sentence, and then nothing
// was changed locally. Runs on the user-interface thread; each call blocks for its requests.
#include "uCalendarRecurrence.h"
#include "uComboCalendar.h"
#include "uCurlRuntime.h"
#include "uEventEditorValues.h"
#include "uGoogleCalendarAPI.h"
#include "uMicrosoftCalendarAPI.h"

#include <cstdint>
#include <functional>
#include <string>

// How the writes reach their providers. The defaults are the production values.
struct TRemoteWriteOptions {
    // The native-library folder of the assets (libical, its zone data); empty: AssetsPath("native/").
    std::string NativeFolder;
    // Trust and time limits of the CalDAV requests.
    THTTPTransport Transport;
    // Google's addresses, its trust and the desktop client (the secret stored in the keyring).
    TGoogleConnection Google;
    // Microsoft's addresses, their trust and the build's client id.
    TMicrosoftConnection Microsoft;
    // Runs between reading a CalDAV event's current version and writing it back: tests change
    // the event elsewhere there, as another program could at that moment. Empty in production.
    std::function<void()> AfterRead;
};

// Creates (IsNew) or changes an event of the calendar CalendarId chosen in the editor. Existing
// is the event as loaded (ignored for a new one); EditSeries changes the title and daily time of
// the whole series Existing belongs to; CreateConference asks the provider for an online meeting
// (Google and Microsoft only); ExtraDescription is the description of a new event.
void SaveRemoteEvent(TComboCalendarStore& Store, const std::string& CalendarId, const TComboEvent& Existing,
                     bool IsNew, const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                     int32_t EndMinute, const TGuestAddresses& Guests, const TRecurrenceSpec& Recurrence,
                     bool EditSeries, bool CreateConference, const std::string& ExtraDescription,
                     const TRemoteWriteOptions& Options = {});
// Deletes the event, or with DeleteSeries the whole series of a recurring occurrence.
void DeleteRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, bool DeleteSeries,
                       const TRemoteWriteOptions& Options = {});
// Moves a timed event to NewDate at NewStart; it keeps its length.
void MoveRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart,
                     const TRemoteWriteOptions& Options = {});
// The user's answer to an invitation: "ACCEPTED", "TENTATIVE" or "DECLINED".
void RespondToRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, const std::string& Response,
                          const TRemoteWriteOptions& Options = {});

// The sentences raised here (besides those of the providers, the keyring and the repeat rules).
inline constexpr const char* ConnectedCalendarNotFoundMessage = "The connected calendar was not found.";
inline constexpr const char* SeriesNotIdentifiedMessage = "The recurring series cannot be identified.";
inline constexpr const char* SeriesDateChangeMessage =
    "Change the date of individual occurrences, or edit the series in its calendar provider.";
inline constexpr const char* SeriesGuestsMessage = "Add guests to this series in its calendar provider.";
inline constexpr const char* RepeatChangeMessage = "Changing the repeat pattern is not supported for this event.";
inline constexpr const char* EventIdentifierMessage = "Unable to create an event identifier.";
inline constexpr const char* RefreshBeforeEditMessage = "Refresh this calendar before editing the event.";
inline constexpr const char* OccurrenceGuestsMessage = "Adding guests to a single CalDAV occurrence is not supported yet.";
inline constexpr const char* RefreshBeforeDeleteMessage = "Refresh this calendar before deleting the event.";
inline constexpr const char* RefreshBeforeMoveMessage = "Refresh this calendar before moving the event.";
inline constexpr const char* RefreshBeforeRespondMessage = "Refresh the calendar before responding.";
// One occurrence of a CalDAV series that lasts into another day: the single-occurrence edit would
// write the displayed day's part of it as the whole occurrence, so it is refused.
inline constexpr const char* MultiDayOccurrenceMessage =
    "Changing a single occurrence of a multi-day CalDAV series is not supported yet.";
