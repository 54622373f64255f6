/*
 * Ten thin wrappers hand calendar writes on to the Google and Microsoft clients. The routing
 * passes each one the full write options, and the wrapper takes out the part its client needs,
 * Options.Google or Options.Microsoft, leaving the other arguments as they came. Nothing is
 * checked, converted or caught here, so an exception from a client reaches the routing unchanged.
 * The leading :: on the inner calls names the client's global function rather than the wrapper of
 * the same name in this namespace.
 */
#include "uComboCalendarCloudWrites.h"

#include "uMicrosoftCalendarAPI.h"

namespace cloudwrites {

// One call serves both creating and changing, told apart by IsNew. The routing leaves
// RecurrenceRule empty for an event that does not repeat, and fills the expected series and times
// from the event as it was loaded, not from the new input.
void GoogleSaveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                     bool IsNew, const std::vector<std::string>& Guests, const std::string& RecurrenceRule,
                     const std::string& RecurrenceTimeZone, const std::string& ExpectedSeriesId,
                     TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, bool CreateConference,
                     const std::string& ExtraDescription, const TRemoteWriteOptions& Options)
{
    ::GoogleSaveEvent(RefreshToken, CalendarId, EventId, Title, EventDate, StartMinute, EndMinute, IsNew, Guests,
                      RecurrenceRule, RecurrenceTimeZone, ExpectedSeriesId, ExpectedStart, ExpectedEnd,
                      CreateConference, ExtraDescription, Options.Google);
}

// There is no date or guest argument because the routing refuses a series edit that changes
// either. NewStart and NewEnd are minutes of the day, so 09:00 to 10:30 arrives as 540 and 630.
void GoogleSaveSeriesEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                           const std::string& SeriesId, const std::string& Title, TLocalDateTime OriginalStart,
                           TLocalDateTime OriginalEnd, int32_t NewStart, int32_t NewEnd,
                           const std::string& LocalTimeZone, const TRemoteWriteOptions& Options)
{
    ::GoogleSaveSeriesEvent(RefreshToken, CalendarId, EventId, SeriesId, Title, OriginalStart, OriginalEnd, NewStart,
                            NewEnd, LocalTimeZone, Options.Google);
}

// DeleteSeries carries the choice between one occurrence and the whole series. ExpectedSeriesId
// cannot, since the routing sends the event's series id in both cases.
void GoogleDeleteEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                       const std::string& ExpectedSeriesId, bool DeleteSeries, TLocalDateTime ExpectedStart,
                       TLocalDateTime ExpectedEnd, const TRemoteWriteOptions& Options)
{
    ::GoogleDeleteEvent(RefreshToken, CalendarId, EventId, ExpectedSeriesId, DeleteSeries, ExpectedStart, ExpectedEnd,
                        Options.Google);
}

// No new end is passed. The original pair holds the length: 540 to 600 is 60 minutes, whatever
// NewStart is.
void GoogleMoveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd, TDayNumber NewDate,
                     int32_t NewStart, const std::string& ExpectedSeriesId, const TRemoteWriteOptions& Options)
{
    ::GoogleMoveEvent(RefreshToken, CalendarId, EventId, OriginalDate, OriginalStart, OriginalEnd, NewDate, NewStart,
                      ExpectedSeriesId, Options.Google);
}

// Response is passed through as the routing received it, with no translation into other words
// here.
void GoogleRespondToEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                          const std::string& Response, const std::string& ExpectedSeriesId,
                          const TRemoteWriteOptions& Options)
{
    ::GoogleRespondToEvent(RefreshToken, CalendarId, EventId, Response, ExpectedSeriesId, Options.Google);
}

// RecurrenceJSON takes the place of Google's rule line, and RecurrenceTimeZone is the result of
// MicrosoftTimeZone, not the IANA name the Google call gets. The routing leaves the zone empty
// when the event does not repeat.
void MicrosoftSaveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        const std::string& Title, bool WorkAccount, TDayNumber EventDate, int32_t StartMinute,
                        int32_t EndMinute, bool IsNew, const std::vector<std::string>& Guests,
                        const std::string& RecurrenceJSON, const std::string& RecurrenceTimeZone,
                        const std::string& ExpectedSeriesId, TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd,
                        bool CreateConference, const std::string& ExtraDescription,
                        const TRemoteWriteOptions& Options)
{
    ::MicrosoftSaveEvent(AccountId, CalendarId, EventId, Title, WorkAccount, EventDate, StartMinute, EndMinute, IsNew,
                         Guests, RecurrenceJSON, RecurrenceTimeZone, ExpectedSeriesId, ExpectedStart, ExpectedEnd,
                         CreateConference, ExtraDescription, Options.Microsoft);
}

// The original times are full date-times, while the new ones are only minutes of the day, so a
// series edit can change the hours but has no way to say another date.
void MicrosoftSaveSeriesEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                              const std::string& SeriesId, const std::string& Title, bool WorkAccount,
                              TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd, int32_t NewStart,
                              int32_t NewEnd, const std::string& LocalTimeZone, const TRemoteWriteOptions& Options)
{
    ::MicrosoftSaveSeriesEvent(AccountId, CalendarId, EventId, SeriesId, Title, WorkAccount, OriginalStart,
                               OriginalEnd, NewStart, NewEnd, LocalTimeZone, Options.Microsoft);
}

// WorkAccount and DeleteSeries are both bool, so exchanging them still compiles. Keep the order in
// step with the header and the routing's call.
void MicrosoftDeleteEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                          bool WorkAccount, const std::string& ExpectedSeriesId, bool DeleteSeries,
                          TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, const TRemoteWriteOptions& Options)
{
    ::MicrosoftDeleteEvent(AccountId, CalendarId, EventId, WorkAccount, ExpectedSeriesId, DeleteSeries, ExpectedStart,
                           ExpectedEnd, Options.Microsoft);
}

// The start and end minutes are neighbouring integers that the compiler cannot tell apart. They
// must stay in the order start, then end, followed by the new date and its start.
void MicrosoftMoveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        bool WorkAccount, TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                        TDayNumber NewDate, int32_t NewStart, const std::string& ExpectedSeriesId,
                        const TRemoteWriteOptions& Options)
{
    ::MicrosoftMoveEvent(AccountId, CalendarId, EventId, WorkAccount, OriginalDate, OriginalStart, OriginalEnd,
                         NewDate, NewStart, ExpectedSeriesId, Options.Microsoft);
}

// WorkAccount comes after Response here, whereas the delete and move calls have it straight after
// EventId.
void MicrosoftRespondToEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                             const std::string& Response, bool WorkAccount, const std::string& ExpectedSeriesId,
                             const TRemoteWriteOptions& Options)
{
    ::MicrosoftRespondToEvent(AccountId, CalendarId, EventId, Response, WorkAccount, ExpectedSeriesId,
                              Options.Microsoft);
}

} // namespace cloudwrites
