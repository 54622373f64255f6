// The view's writes of events of connected calendars: the routing of uComboCalendarWrites on the
// attached store, followed by the calendar-written signal once the provider took the change.
#include "uComboCalendarView.h"

#include "uLumivaneError.h"

namespace {

TComboCalendarStore& AttachedStore(TComboCalendarStore* Store)
{
    // Without a store no registration can be found.
    if (!Store)
        throw ELumivaneError(ConnectedCalendarNotFoundMessage);
    return *Store;
}

} // namespace

void TComboCalendarView::SaveRemoteEvent(const std::string& CalendarId, const TComboEvent& Existing, bool IsNew,
                                         const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                                         int32_t EndMinute, const TGuestAddresses& Guests,
                                         const TRecurrenceSpec& Recurrence, bool EditSeries, bool CreateConference,
                                         const std::string& ExtraDescription)
{
    ::SaveRemoteEvent(AttachedStore(FStore), CalendarId, Existing, IsNew, Title, EventDate, StartMinute, EndMinute,
                      Guests, Recurrence, EditSeries, CreateConference, ExtraDescription, FRemoteWrites);
    emit OnCalendarWrite();
}

void TComboCalendarView::DeleteRemoteEvent(const TComboEvent& Event, bool DeleteSeries)
{
    ::DeleteRemoteEvent(AttachedStore(FStore), Event, DeleteSeries, FRemoteWrites);
    emit OnCalendarWrite();
}

void TComboCalendarView::MoveRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart)
{
    ::MoveRemoteEvent(AttachedStore(FStore), Event, NewDate, NewStart, FRemoteWrites);
    emit OnCalendarWrite();
}

void TComboCalendarView::RespondToRemoteEvent(const TComboEvent& Event, const std::string& Response)
{
    ::RespondToRemoteEvent(AttachedStore(FStore), Event, Response, FRemoteWrites);
    emit OnCalendarWrite();
}
