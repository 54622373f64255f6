// Where the event details and the event editor join the Calendar page. Until those parts are
// in the build each says so instead of doing anything.
#include "uComboCalendarView.h"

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
