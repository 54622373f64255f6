#include "uMicrosoftCalendarAddDialog.h"

#include "uUserErrors.h"

// Microsoft sign-in is not part of this build yet: the cards say so and register nothing.
bool AddMicrosoftCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store, bool Work)
{
    (void)Store;
    (void)Work;
    ShowUserMessage(AOwner, QStringLiteral("Lumivane"),
                    QStringLiteral("Microsoft calendars are not available in this build of Lumivane."));
    return false;
}
