#include "uComboCalendarCloudWrites.h"

#include "uLumivaneError.h"

namespace cloudwrites {

namespace {

// The Microsoft client is not in this build yet: its writes refuse before anything is sent.
[[noreturn]] void MicrosoftUnavailable()
{
    throw ELumivaneError(MicrosoftWritesUnavailableMessage);
}

} // namespace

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

void GoogleSaveSeriesEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                           const std::string& SeriesId, const std::string& Title, TLocalDateTime OriginalStart,
                           TLocalDateTime OriginalEnd, int32_t NewStart, int32_t NewEnd,
                           const std::string& LocalTimeZone, const TRemoteWriteOptions& Options)
{
    ::GoogleSaveSeriesEvent(RefreshToken, CalendarId, EventId, SeriesId, Title, OriginalStart, OriginalEnd, NewStart,
                            NewEnd, LocalTimeZone, Options.Google);
}

void GoogleDeleteEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                       const std::string& ExpectedSeriesId, bool DeleteSeries, TLocalDateTime ExpectedStart,
                       TLocalDateTime ExpectedEnd, const TRemoteWriteOptions& Options)
{
    ::GoogleDeleteEvent(RefreshToken, CalendarId, EventId, ExpectedSeriesId, DeleteSeries, ExpectedStart, ExpectedEnd,
                        Options.Google);
}

void GoogleMoveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd, TDayNumber NewDate,
                     int32_t NewStart, const std::string& ExpectedSeriesId, const TRemoteWriteOptions& Options)
{
    ::GoogleMoveEvent(RefreshToken, CalendarId, EventId, OriginalDate, OriginalStart, OriginalEnd, NewDate, NewStart,
                      ExpectedSeriesId, Options.Google);
}

void GoogleRespondToEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                          const std::string& Response, const std::string& ExpectedSeriesId,
                          const TRemoteWriteOptions& Options)
{
    ::GoogleRespondToEvent(RefreshToken, CalendarId, EventId, Response, ExpectedSeriesId, Options.Google);
}

void MicrosoftSaveEvent(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                        TDayNumber, int32_t, int32_t, bool, const std::vector<std::string>&, const std::string&,
                        const std::string&, const std::string&, TLocalDateTime, TLocalDateTime, bool,
                        const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftSaveSeriesEvent(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, bool, TLocalDateTime, TLocalDateTime, int32_t, int32_t,
                              const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftDeleteEvent(const std::string&, const std::string&, const std::string&, bool, const std::string&, bool,
                          TLocalDateTime, TLocalDateTime, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftMoveEvent(const std::string&, const std::string&, const std::string&, bool, TDayNumber, int32_t,
                        int32_t, TDayNumber, int32_t, const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftRespondToEvent(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                             const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

} // namespace cloudwrites
