/*
 * Declares two matching sets of five writes: save, save a series, delete, move and respond. The
 * routing picks the set from the calendar's id and supplies ids, times and the expected state from
 * the loaded event. Both sets end in the same options type, so a caller need not know which
 * connection a client uses. The Microsoft set adds a work-account flag and takes recurrence as
 * JSON with a converted time zone, where the Google set takes a rule line and an IANA zone.
 */
#pragma once
// The Google Calendar and Microsoft Graph writes as the routing calls them, in the argument
// order of their clients, handed on to the clients with the options' connection.
#include "uCalendarDateTime.h"
#include "uComboCalendarWrites.h"

#include <cstdint>
#include <string>
#include <vector>


namespace cloudwrites {

// Google: each takes the account's refresh token, read by the routing.
void GoogleSaveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                     bool IsNew, const std::vector<std::string>& Guests, const std::string& RecurrenceRule,
                     const std::string& RecurrenceTimeZone, const std::string& ExpectedSeriesId,
                     TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, bool CreateConference,
                     const std::string& ExtraDescription, const TRemoteWriteOptions& Options);
// For changing the hours of a whole series. EventId names the occurrence that was opened and
// SeriesId the series it belongs to, and the original times are those of that occurrence.
void GoogleSaveSeriesEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                           const std::string& SeriesId, const std::string& Title, TLocalDateTime OriginalStart,
                           TLocalDateTime OriginalEnd, int32_t NewStart, int32_t NewEnd,
                           const std::string& LocalTimeZone, const TRemoteWriteOptions& Options);
// The expected times are those of the occurrence as loaded. They are passed for a series delete
// too, so both kinds of delete go through one signature.
void GoogleDeleteEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                       const std::string& ExpectedSeriesId, bool DeleteSeries, TLocalDateTime ExpectedStart,
                       TLocalDateTime ExpectedEnd, const TRemoteWriteOptions& Options);
// OriginalStart, OriginalEnd and NewStart count minutes from midnight of their day: a move from
// 09:00 to 14:00 has 540 and 840 as its starts.
void GoogleMoveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd, TDayNumber NewDate,
                     int32_t NewStart, const std::string& ExpectedSeriesId, const TRemoteWriteOptions& Options);
// Takes the series id but no times, so the occurrence is named by EventId alone.
void GoogleRespondToEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                          const std::string& Response, const std::string& ExpectedSeriesId,
                          const TRemoteWriteOptions& Options);

// Microsoft: each takes the account id and reads and refreshes its own token.
void MicrosoftSaveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        const std::string& Title, bool WorkAccount, TDayNumber EventDate, int32_t StartMinute,
                        int32_t EndMinute, bool IsNew, const std::vector<std::string>& Guests,
                        const std::string& RecurrenceJSON, const std::string& RecurrenceTimeZone,
                        const std::string& ExpectedSeriesId, TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd,
                        bool CreateConference, const std::string& ExtraDescription,
                        const TRemoteWriteOptions& Options);
// LocalTimeZone must already be in the form MicrosoftTimeZone returns; the wrapper does not
// convert an IANA name.
void MicrosoftSaveSeriesEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                              const std::string& SeriesId, const std::string& Title, bool WorkAccount,
                              TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd, int32_t NewStart,
                              int32_t NewEnd, const std::string& LocalTimeZone, const TRemoteWriteOptions& Options);
// WorkAccount is derived from the calendar's id by the routing, not chosen by the user.
void MicrosoftDeleteEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                          bool WorkAccount, const std::string& ExpectedSeriesId, bool DeleteSeries,
                          TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, const TRemoteWriteOptions& Options);
// As in the Google move, the new end is not an argument and follows from the original length.
void MicrosoftMoveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        bool WorkAccount, TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                        TDayNumber NewDate, int32_t NewStart, const std::string& ExpectedSeriesId,
                        const TRemoteWriteOptions& Options);
// Response is the same text the Google call receives; only the account arguments differ.
void MicrosoftRespondToEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                             const std::string& Response, bool WorkAccount, const std::string& ExpectedSeriesId,
                             const TRemoteWriteOptions& Options);

} // namespace cloudwrites
