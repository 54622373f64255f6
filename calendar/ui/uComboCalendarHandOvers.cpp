// Where the event details, the event editor and the writes to connected calendars join the
// Calendar page. Until those parts are in the build each says so instead of doing anything.
#include "uComboCalendarView.h"

#include "uLumivaneError.h"
#include "uUserErrors.h"

void TComboCalendarView::OpenEventDetails(const TComboEvent&)
{
    ShowUserMessage(this, QStringLiteral("Combo Calendar"),
                    QStringLiteral("Event details are not available in this build yet."));
}

void TComboCalendarView::ShowEventEditor(const TComboEvent&, bool, bool, bool)
{
    ShowUserMessage(this, QStringLiteral("Combo Calendar"),
                    QStringLiteral("Creating and editing events is not available in this build yet."));
}

void TComboCalendarView::MoveRemoteEvent(const TComboEvent&, TDayNumber, int32_t)
{
    throw ELumivaneError("Moving events of connected calendars is not available in this build yet.");
}
